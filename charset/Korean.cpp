// Korean.cpp: the two shift walks between ISO-2022-KR and EUC-KR.
#include "charset/Korean.h"

#include "charset/StagedAppender.h"
#include "core/DataBuffer.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;
constexpr unsigned char kDesignator[] = {kEsc, '$', ')', 'C'};

bool isDesignatorAt(const unsigned char* bytes, uint32_t count, uint32_t at) {
    if (count - at < sizeof kDesignator) return false;
    for (uint32_t i = 0; i < sizeof kDesignator; ++i) {
        if (bytes[at + i] != kDesignator[i]) return false;
    }
    return true;
}

// The byte classes of code page 949 text, which the hub hands over: a lead 0x81-0xFE takes a
// trail, and a pair is a KS C 5601 character when both of its bytes lie in 0xA1-0xFE.
bool isUhcLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool isUhcTrail(unsigned char byte) {
    return (byte >= 0x41 && byte <= 0x5A) || (byte >= 0x61 && byte <= 0x7A) || (byte >= 0x81 && byte <= 0xFE);
}

bool isKsPairByte(unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; }

}  // namespace

Korean::~Korean() = default;

bool Korean::iso2022ToEucKr(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    if (bytes == nullptr || count == 0) return true;
    StagedAppender stage(out);
    bool shifted = false;
    bool whole = true;
    uint32_t i = 0;
    while (i < count) {
        const unsigned char byte = bytes[i];
        if (byte == kEsc) {
            // The designator only announces KS C 5601; SO is what switches to it.
            i += isDesignatorAt(bytes, count, i) ? sizeof kDesignator : 1;
        } else if (byte == kShiftOut || byte == kShiftIn) {
            shifted = byte == kShiftOut;
            ++i;
        } else if (shifted) {
            if (count - i < 2) {
                whole = false;  // half a character
                break;
            }
            stage.put(static_cast<unsigned char>(byte + 0x80));
            stage.put(static_cast<unsigned char>(bytes[i + 1] + 0x80));
            i += 2;
        } else {
            stage.put(byte);
            ++i;
        }
    }
    return stage.flush() && whole;
}

bool Korean::eucKrToIso2022(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    if (bytes == nullptr || count == 0) return true;
    StagedAppender stage(out);
    for (unsigned char byte : kDesignator) stage.put(byte);
    bool shifted = false;
    bool whole = true;
    uint32_t i = 0;
    while (i < count) {
        const unsigned char byte = bytes[i];
        if (byte < 0x80) {
            if (shifted) stage.put(kShiftIn);
            shifted = false;
            stage.put(byte);
            ++i;
            continue;
        }
        if (isUhcLead(byte) && count - i < 2) {
            whole = false;
            break;
        }
        if (!isUhcLead(byte) || !isUhcTrail(bytes[i + 1])) {
            ++i;  // 0x80, 0xFF, or a lead without its trail: nothing to carry
            whole = false;
            continue;
        }
        const unsigned char trail = bytes[i + 1];
        i += 2;
        // Only KS C 5601 pairs have a seven-bit form; code page 949's extension pairs would
        // come out as 8-bit bytes, so they are dropped.
        if (!isKsPairByte(byte) || !isKsPairByte(trail)) {
            whole = false;
            continue;
        }
        if (!shifted) stage.put(kShiftOut);
        shifted = true;
        stage.put(static_cast<unsigned char>(byte - 0x80));
        stage.put(static_cast<unsigned char>(trail - 0x80));
    }
    // A reader that takes each line or message by itself must find it back in ASCII.
    if (shifted) stage.put(kShiftIn);
    return stage.flush() && whole;
}
