// UnicodeCodecs.cpp: the UTF-8 legality tests, UTF-8 to and from 32-bit code points and the
// process-wide UTF-8 coder. The UTF-7 pair lives in Utf7Codec.cpp.
#include "charset/UnicodeCodecs.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "charset/EncodingUtf8.h"
#include "charset/StagedAppender.h"
#include "core/DataBuffer.h"

namespace {

// Continuation bytes announced by each lead byte. Leads F8-FF announce the obsolete five- and
// six-byte forms; no such sequence is legal, but the length tells how far the bad one reaches.
constexpr std::array<uint8_t, 256> kContinuationCount = [] {
    std::array<uint8_t, 256> counts{};
    for (int byte = 0; byte < 256; ++byte) {
        counts[byte] = byte < 0xC0 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : byte < 0xF8 ? 3 : byte < 0xFC ? 4 : 5;
    }
    return counts;
}();

// What the lead and continuation marker bits add up to in a sequence of 1 to 6 bytes when the
// bytes are summed with six-bit shifts; subtracting it leaves the code point.
constexpr uint32_t kSequenceOffset[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};

constexpr uint32_t kReplacementChar = 0xFFFD;

uint32_t sequenceValue(const unsigned char* bytes, uint32_t length) {
    uint32_t value = 0;
    for (uint32_t i = 0; i + 1 < length; ++i) value = (value + bytes[i]) << 6;
    return value + bytes[length - 1] - kSequenceOffset[length - 1];
}

void putUtf32(StagedAppender& out, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.put(static_cast<unsigned char>(value >> shift));
    }
}

bool utf8ToUtf32(const DataBuffer& in, DataBuffer& out, bool bigEndian) {
    const unsigned char* bytes = in.getData();
    const uint32_t size = in.getSize();
    if (bytes == nullptr || size == 0) return true;
    StagedAppender staged(out);
    uint32_t at = 0;
    while (at < size) {
        const uint32_t length = 1u + kContinuationCount[bytes[at]];
        if (length > size - at || !isLegalUtf8(bytes + at, static_cast<int32_t>(length))) {
            staged.flush();
            return false;
        }
        putUtf32(staged, sequenceValue(bytes + at, length), bigEndian);
        at += length;
    }
    return staged.flush();
}

void putUtf8(StagedAppender& out, uint32_t value) {
    // Surrogates and values past U+10FFFF have no UTF-8 form; writing their bit patterns would
    // hand the next reader malformed text.
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = kReplacementChar;
    if (value < 0x80) {
        out.put(static_cast<unsigned char>(value));
        return;
    }
    int continuations;
    if (value < 0x800) {
        out.put(static_cast<unsigned char>(0xC0 | value >> 6));
        continuations = 1;
    } else if (value < 0x10000) {
        out.put(static_cast<unsigned char>(0xE0 | value >> 12));
        continuations = 2;
    } else {
        out.put(static_cast<unsigned char>(0xF0 | value >> 18));
        continuations = 3;
    }
    for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
        out.put(static_cast<unsigned char>(0x80 | ((value >> shift) & 0x3F)));
    }
}

}  // namespace

bool isLegalUtf8(const unsigned char* bytes, int32_t length) {
    if (bytes == nullptr || length < 1 || length > 4) return false;
    if (length == 4 && (bytes[3] < 0x80 || bytes[3] > 0xBF)) return false;
    if (length >= 3 && (bytes[2] < 0x80 || bytes[2] > 0xBF)) return false;
    const unsigned char lead = bytes[0];
    if (length >= 2) {
        const unsigned char second = bytes[1];
        if (second > 0xBF) return false;
        switch (lead) {
            case 0xE0: if (second < 0xA0) return false; break;  // overlong three-byte form
            case 0xF0: if (second < 0x90) return false; break;  // overlong four-byte form
            // Beyond U+10FFFF above 8F; below 80 the byte is no continuation at all, and
            // taking it would swallow an ASCII character into a bogus code point.
            case 0xF4: if (second < 0x80 || second > 0x8F) return false; break;
            default: if (second < 0x80) return false; break;
        }
    }
    return !(lead >= 0x80 && lead < 0xC2) && lead <= 0xF4;
}

namespace {

bool areEightAscii(const unsigned char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

bool isWellFormedUtf8(const unsigned char* bytes, uint32_t count) {
    if (bytes == nullptr) return count == 0;
    uint32_t at = 0;
    while (at < count) {
        // Whole pages are checked, and most of a page is ASCII: eight such bytes at a time.
        if (count - at >= 8 && areEightAscii(bytes + at)) {
            at += 8;
            continue;
        }
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const uint32_t length = kContinuationCount[bytes[at]] + 1u;
        if (length > 4 || length > count - at || !isLegalUtf8(bytes + at, static_cast<int32_t>(length))) return false;
        if (bytes[at] == 0xED && bytes[at + 1] >= 0xA0) return false;  // U+D800 to U+DFFF
        at += length;
    }
    return true;
}

bool utf8ToUtf32LE(const DataBuffer& in, DataBuffer& out) { return utf8ToUtf32(in, out, false); }

bool utf8ToUtf32BE(const DataBuffer& in, DataBuffer& out) { return utf8ToUtf32(in, out, true); }

bool utf32ToUtf8(const DataBuffer& in, DataBuffer& out) {
    const unsigned char* bytes = in.getData();
    const uint32_t size = in.getSize();
    if (bytes == nullptr || size == 0) return true;
    if (size < 4) return false;
    StagedAppender staged(out);
    for (uint32_t at = 0; size - at >= 4; at += 4) {
        const uint32_t value = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                               uint32_t(bytes[at + 3]) << 24;
        putUtf8(staged, value);
    }
    return staged.flush();
}

EncodingUtf8& globalUtf8Coder() {
    // Built on first use (thread-safe) and destroyed at exit; the coder has no state to race on.
    static EncodingUtf8 coder;
    return coder;
}

void initGlobalUtf8Coder() { globalUtf8Coder(); }

namespace {

// Brings the coder into being while the library is loaded, as the conversion legs expect.
[[maybe_unused]] const bool kUtf8CoderReady = (initGlobalUtf8Coder(), true);

}  // namespace
