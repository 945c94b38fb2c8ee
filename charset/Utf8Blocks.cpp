// Utf8Blocks.cpp: the block loops between UTF-8 and UTF-16LE.
//
// Decoding takes runs: the next character's length decides which run is tried (ASCII sixteen
// bytes at a time, two- and three-byte characters four at a time), and a run keeps the valid
// characters at its start; what no run takes is read alone, without branches on the length
// class. Encoding moves ASCII eight units at a time and selects the one- to three-byte forms
// arithmetically. Both read the characters exactly as the UTF-8 coder does, and add the
// characters above U+FFFF, which the coder cannot hold in one unit.
#include "charset/Utf8Blocks.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "charset/UnicodeCodecs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace utf8blocks {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte ^ 0x80) < 0x40; }
bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
uint16_t unitAt(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Writes a code point as one unit or, above U+FFFF, as a surrogate pair.
void putUnits(unsigned char*& to, uint32_t c) {
    if (c < 0x10000) {
        to = storeUnit(to, c);
        return;
    }
    to = storeUnit(to, 0xD800 + ((c - 0x10000) >> 10));
    to = storeUnit(to, 0xDC00 + ((c - 0x10000) & 0x3FF));
}

}  // namespace

Utf8Char readChar(const unsigned char* at, const unsigned char* end) {
    const unsigned char lead = at[0];
    const ptrdiff_t left = end - at;
    if (lead < 0x80) return {lead, 1};
    if (lead < 0xC2) return {0, 0};
    if (lead < 0xE0) {
        if (left < 2 || !isContinuation(at[1])) return {0, 0};
        return {uint32_t(lead & 0x1F) << 6 | (at[1] ^ 0x80), 2};
    }
    if (lead < 0xF0) {
        if (left < 3 || !isContinuation(at[1]) || !isContinuation(at[2])) return {0, 0};
        if (lead == 0xE0 && at[1] < 0xA0) return {0, 0};
        return {uint32_t(lead & 0x0F) << 12 | uint32_t(at[1] ^ 0x80) << 6 | (at[2] ^ 0x80), 3};
    }
    if (left < 4 || !isLegalUtf8(at, 4)) return {0, 0};
    return {uint32_t(lead & 0x07) << 18 | uint32_t(at[1] ^ 0x80) << 12 | uint32_t(at[2] ^ 0x80) << 6 | (at[3] ^ 0x80),
            4};
}

unsigned char* storeChar(unsigned char* at, uint32_t c) {
    if (c < 0x80) {
        *at++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *at++ = static_cast<unsigned char>(0xC0 | c >> 6);
        *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *at++ = static_cast<unsigned char>(0xE0 | c >> 12);
        *at++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *at++ = static_cast<unsigned char>(0xF0 | c >> 18);
        *at++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *at++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return at;
}

namespace {

// Runs of ASCII are the bulk of most text: this moves them 8 units at a time, stopping at the
// first block that holds another character.
void narrowAscii(const unsigned char*& at, const unsigned char* end, unsigned char*& to) {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - at >= 16) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
        at += 16;
        to += 8;
    }
#else
    while (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        if (word & 0xFF80FF80FF80FF80ull) break;
        for (int i = 0; i < 4; ++i) to[i] = at[2 * i];
        at += 8;
        to += 4;
    }
#endif
}

// Selects without a branch: in mixed text the branch would go either way at random.
inline uint32_t choose(bool condition, uint32_t ifTrue, uint32_t ifFalse) {
    return ifFalse ^ ((ifTrue ^ ifFalse) & (0u - static_cast<uint32_t>(condition)));
}

// A unit that is no surrogate as one to three bytes of UTF-8, the form selected arithmetically;
// three bytes are always written, so the caller's room must allow for them.
inline unsigned char* storeBmpUtf8(unsigned char* to, uint32_t c) {
    const bool wide = c >= 0x80, wider = c >= 0x800;
    const uint32_t two = (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8;
    const uint32_t three = (0xE0 | c >> 12) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
    const uint32_t bytes = choose(wider, three, choose(wide, two, c));
    to[0] = static_cast<unsigned char>(bytes);
    to[1] = static_cast<unsigned char>(bytes >> 8);
    to[2] = static_cast<unsigned char>(bytes >> 16);
    return to + 1 + static_cast<uint32_t>(wide) + static_cast<uint32_t>(wider);
}

// What a UTF-8 lead byte announces: the sequence length (0: it starts none) and the range of
// the second byte, which carries the coder's overlong and U+10FFFF limits.
struct LeadInfo {
    uint8_t length;
    uint8_t minSecond;
    uint8_t maxSecond;
};

constexpr std::array<LeadInfo, 256> makeLeadTable() {
    std::array<LeadInfo, 256> table{};
    for (int lead = 0; lead < 256; ++lead) {
        LeadInfo info = {0, 0x80, 0xBF};
        if (lead < 0x80) info = {1, 0x00, 0xFF};
        else if (lead >= 0xC2 && lead < 0xE0) info.length = 2;
        else if (lead >= 0xE0 && lead < 0xF0) info.length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4) info.length = 4;
        if (lead == 0xE0) info.minSecond = 0xA0;
        if (lead == 0xF0) info.minSecond = 0x90;
        if (lead == 0xF4) info.maxSecond = 0x8F;
        table[lead] = info;
    }
    return table;
}

constexpr std::array<LeadInfo, 256> kLeads = makeLeadTable();

// The character at `at` with at least four bytes readable, exactly as readChar reads it but
// without a branch per length class: in a random mix of scripts the class changes at nearly
// every character, and such branches would be mispredicted all the time.
inline Utf8Char readWide(const unsigned char* at) {
    const uint32_t b0 = at[0], b1 = at[1], b2 = at[2], b3 = at[3];
    // The length comes from the lead by arithmetic rather than from the table, so that the next
    // character's position does not wait for a load; the table only decides validity, which is
    // almost always predicted right.
    const int length = 1 + (b0 >= 0xC0) + (b0 >= 0xE0) + (b0 >= 0xF0);
    const LeadInfo info = kLeads[b0];
    const bool secondOk = (b1 >= info.minSecond) & (b1 <= info.maxSecond);
    const bool thirdOk = (length < 3) | ((b2 & 0xC0) == 0x80);
    const bool fourthOk = (length < 4) | ((b3 & 0xC0) == 0x80);
    if (!((info.length != 0) & secondOk & thirdOk & fourthOk)) return {0, 0};
    // All four bytes are assembled as for a four-byte sequence and the surplus shifted out.
    const uint32_t payload = 0xFFu >> (length + (length > 1));
    const uint32_t assembled = (b0 & payload) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
    return {assembled >> (6 * (4 - length)), length};
}

// Text in one script repeats one sequence length. So rather than decoding character by
// character, the loop takes the longest run (up to a block) of characters of the length that
// the next one has: all of them are decoded and stored at once, and the position moves past the
// valid ones only. Characters decoded this way are exactly those the single-character steps
// would decode, so runs and steps mix freely.
inline uint64_t load64(const unsigned char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// The ASCII bytes at the start of the next 16: all 16 are widened (32 bytes written), the count
// of ASCII ones before the first other byte returned.
inline int asciiPrefix(const unsigned char* at, unsigned char* to) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(bytes, zero));
    const int mask = _mm_movemask_epi8(bytes);
    return mask == 0 ? 16 : std::countr_zero(static_cast<unsigned>(mask));
#else
    int count = 0;
    while (count < 16 && at[count] < 0x80) {
        storeUnit(to + 2 * count, at[count]);
        ++count;
    }
    return count;
#endif
}

// The two-byte characters (leads C2-DF) at the start of the next 8 bytes: four are decoded and
// stored (8 bytes written), the count of valid ones before the first other returned.
inline int twoBytePrefix(const unsigned char* at, unsigned char* to) {
    const uint64_t word = load64(at);
    constexpr uint64_t kHigh = 0x8000800080008000ull, kLow = 0x7FFF7FFF7FFF7FFFull;
    // A lane is bad when its pattern is not lead 110xxxxx + continuation 10xxxxxx, or when the
    // lead lacks every bit of 0x1E (the overlong C0 and C1).
    const uint64_t pattern = (word & 0xC0E0C0E0C0E0C0E0ull) ^ 0x80C080C080C080C0ull;
    const uint64_t patternBad = (((pattern & kLow) + kLow) | pattern) & kHigh;
    const uint64_t leadBits = word & 0x001E001E001E001Eull;
    const uint64_t overlong = ~(leadBits + kLow) & kHigh;
    const uint64_t bad = patternBad | overlong;
    uint64_t units = (word & 0x001F001F001F001Full) << 6 | ((word >> 8) & 0x003F003F003F003Full);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &units, 8);
    } else {
        for (int i = 0; i < 4; ++i, units >>= 16) storeUnit(to + 2 * i, static_cast<uint32_t>(units & 0xFFFF));
    }
    return bad == 0 ? 4 : std::countr_zero(bad) / 16;
}

// The same for three-byte characters (leads E0-EF, no overlong form after E0) in 12 bytes.
inline int threeBytePrefix(const unsigned char* at, unsigned char* to) {
    int count = 0;
    bool valid = true;
    for (int i = 0; i < 12; i += 3) {
        valid = valid & ((at[i] & 0xF0) == 0xE0) & ((at[i + 1] & 0xC0) == 0x80) & ((at[i + 2] & 0xC0) == 0x80) &
                ((at[i] != 0xE0) | (at[i + 1] >= 0xA0));
        count += valid;
        storeUnit(to + 2 * (i / 3),
                  uint32_t(at[i] & 0x0F) << 12 | uint32_t(at[i + 1] & 0x3F) << 6 | (at[i + 2] & 0x3F));
    }
    return count;
}

}  // namespace

Span decode(const unsigned char* at, const unsigned char* stop, const unsigned char* end, unsigned char* to) {
    while (at < stop) {
        // Runs stay within the span (`stop`), as the single steps would; each writes at most
        // 32 bytes, which 16 more input bytes leave room for.
        if (stop - at >= 16) {
            const unsigned char lead = *at;
            int count = 0, length = 0;
            if (lead < 0x80) {
                count = asciiPrefix(at, to);
                length = 1;
            } else if (lead >= 0xC2 && lead < 0xE0) {
                count = twoBytePrefix(at, to);
                length = 2;
            } else if (lead >= 0xE0 && lead < 0xF0) {
                count = threeBytePrefix(at, to);
                length = 3;
            }
            if (count > 0) {
                at += count * length;
                to += 2 * count;
                continue;
            }
        }
        const Utf8Char next = end - at >= 4 ? readWide(at) : readChar(at, end);
        if (next.length == 0) {
            ++at;
            continue;
        }
        putUnits(to, next.codePoint);
        at += next.length;
    }
    return {at, to, true};
}

bool encode(const unsigned char* at, uint32_t count, LegOutput& out) {
    constexpr ptrdiff_t kBlockBytes = 8192;
    const unsigned char* end = at + 2 * uint64_t(count);
    while (at < end) {
        const unsigned char* blockEnd = end - at > kBlockBytes ? at + kBlockBytes : end;
        // Three bytes per unit, and a pair that straddles the block end needs one more.
        if (!out.ensure(3 * uint64_t(blockEnd - at) / 2 + 4)) return false;
        unsigned char* to = out.cursor();
        while (at < blockEnd) {
            narrowAscii(at, blockEnd, to);
            if (at >= blockEnd) break;
            uint32_t c = unitAt(at);
            at += 2;
            if ((c & 0xF800) == 0xD800) {
                // Surrogates are rare: join a pair, replace a lone one.
                if (isHighSurrogate(c) && end - at >= 2 && isLowSurrogate(unitAt(at))) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(at) - 0xDC00);
                    at += 2;
                } else {
                    c = kReplacement;
                }
                to = storeChar(to, c);
                continue;
            }
            to = storeBmpUtf8(to, c);
        }
        out.advanceTo(to);
    }
    return true;
}

}  // namespace utf8blocks
