// EncodingUtf8.cpp: one UTF-8 character to or from one UTF-16 unit.
#include "charset/EncodingUtf8.h"

#include "core/DataBuffer.h"

namespace {

bool isContinuation(unsigned char byte) { return (byte ^ 0x80) < 0x40; }

}  // namespace

EncodingUtf8::~EncodingUtf8() = default;

int32_t EncodingUtf8::decodeChar(ConvertState&, const unsigned char* bytes, int32_t count, uint16_t& unit) const {
    // With nothing available there is no lead byte to look at: the character is still to come.
    if (count < 1) return kIncompleteSequence;
    if (bytes == nullptr) return kInvalidSequence;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        unit = lead;
        return 1;
    }
    // Continuation bytes and the overlong leads C0 and C1 start nothing.
    if (lead < 0xC2) return kInvalidSequence;
    if (lead < 0xE0) {
        if (count < 2) return kIncompleteSequence;
        if (!isContinuation(bytes[1])) return kInvalidSequence;
        unit = static_cast<uint16_t>((lead & 0x1F) << 6 | (bytes[1] ^ 0x80));
        return 2;
    }
    if (lead < 0xF0) {
        if (count < 3) return kIncompleteSequence;
        if (!isContinuation(bytes[1]) || !isContinuation(bytes[2])) return kInvalidSequence;
        if (lead == 0xE0 && bytes[1] < 0xA0) return kInvalidSequence;  // overlong
        unit = static_cast<uint16_t>((lead & 0x0F) << 12 | (bytes[1] ^ 0x80) << 6 | (bytes[2] ^ 0x80));
        return 3;
    }
    return kInvalidSequence;
}

int32_t EncodingUtf8::encodeChar(ConvertState&, uint16_t unit, DataBuffer& out) const {
    unsigned char bytes[3];
    uint32_t count;
    if (unit < 0x80) {
        bytes[0] = static_cast<unsigned char>(unit);
        count = 1;
    } else if (unit < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | unit >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        count = 2;
    } else {
        bytes[0] = static_cast<unsigned char>(0xE0 | unit >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        count = 3;
    }
    // A unit that could not be stored is as lost as one without a form: the caller must hear of it.
    if (!out.append(bytes, count)) return kUnrepresentable;
    return static_cast<int32_t>(count);
}

bool EncodingUtf8::isMultiByte() const { return true; }
