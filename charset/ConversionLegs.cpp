// ConversionLegs.cpp: the legs on either side of the UTF-16LE pivot.
//
// Table legs convert the 103 table pages with the tables of MappingTables.cpp; coder legs run a
// one-character coder over a whole buffer. Every leg appends through a LegOutput that reserves
// room once, so a large conversion does not regrow its output piece by piece.
//
// The UTF-8 coder decodes and encodes single UTF-16 units, which cannot hold a character above
// U+FFFF. The coder legs therefore treat a four-byte UTF-8 sequence and a surrogate pair
// themselves when the coder is the UTF-8 one, so such characters survive the pivot; a surrogate
// without its partner has no UTF-8 form and becomes U+FFFD. With the UTF-8 coder the legs also
// inline the coder's rules (checked against the coder itself by the tests), since a virtual call
// and an append per character would dominate the time of a long text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "charset/ConvertState.h"
#include "charset/EncodingBase.h"
#include "charset/EncodingConvert.h"
#include "charset/EncodingUtf8.h"
#include "charset/HashConvert.h"
#include "charset/LeadByteIndex.h"
#include "charset/LegOutput.h"
#include "charset/UnicodeCodecs.h"
#include "charset/UnicodeLookup.h"
#include "core/DataBuffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint16_t kReplacement = 0xFFFD;
// Input bytes per round through the pivot of a two-leg conversion: small enough that the pivot
// stays in the cache between its two legs.
constexpr ptrdiff_t kPivotChunk = 16384;

bool isUtf8Coder(const EncodingBase& coder) { return dynamic_cast<const EncodingUtf8*>(&coder) != nullptr; }
bool isContinuation(unsigned char byte) { return (byte ^ 0x80) < 0x40; }
bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
uint16_t unitAt(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Writes a unit little-endian at `at` and returns the position after it.
unsigned char* storeUnit(unsigned char* at, uint32_t unit) {
    at[0] = static_cast<unsigned char>(unit);
    at[1] = static_cast<unsigned char>(unit >> 8);
    return at + 2;
}

// Writes a code point as one unit or, above U+FFFF, as a surrogate pair.
inline void putUnits(unsigned char*& to, uint32_t c) {
    if (c < 0x10000) {
        to = storeUnit(to, c);
        return;
    }
    to = storeUnit(to, 0xD800 + ((c - 0x10000) >> 10));
    to = storeUnit(to, 0xDC00 + ((c - 0x10000) & 0x3FF));
}

// Runs of ASCII are the bulk of most text; these move them 16 bytes or 8 units at a time.
// Each stops at the first non-ASCII block, leaving the rest to the per-character loop.
void widenAscii(const unsigned char*& at, const unsigned char* stop, unsigned char*& to) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (stop - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(bytes, zero));
        at += 16;
        to += 32;
    }
#else
    while (stop - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        if (word & 0x8080808080808080ull) break;
        for (int i = 0; i < 8; ++i) to = storeUnit(to, at[i]);
        at += 8;
    }
#endif
}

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

// The next UTF-8 character at `at` as the UTF-8 coder reads it, plus four-byte sequences: its
// code point and length, or length 0 when the byte at `at` starts no character (it is skipped).
struct Utf8Char {
    uint32_t codePoint;
    int length;
};

inline Utf8Char readUtf8(const unsigned char* at, const unsigned char* end) {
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

// Appends a code point (a unit, or a character above U+FFFF) as UTF-8. Room for 4 bytes is
// ensured by the caller.
inline unsigned char* storeUtf8(unsigned char* at, uint32_t c) {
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

// Receives decoded units one by one and writes them as UTF-8, joining surrogate pairs.
class Utf8UnitSink {
public:
    explicit Utf8UnitSink(LegOutput& out) : m_out(out) {}

    void put(uint32_t unit) {
        if (m_pendingHigh != 0) {
            const uint32_t high = m_pendingHigh;
            m_pendingHigh = 0;
            if (isLowSurrogate(unit)) {
                write(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
            write(kReplacement);
        }
        if (isHighSurrogate(unit)) {
            m_pendingHigh = unit;
            return;
        }
        write(isLowSurrogate(unit) ? kReplacement : unit);
    }
    void finish() {
        if (m_pendingHigh != 0) write(kReplacement);
        m_pendingHigh = 0;
    }

private:
    void write(uint32_t c) {
        if (m_out.ensure(4)) m_out.advanceTo(storeUtf8(m_out.cursor(), c));
    }

    LegOutput& m_out;
    uint32_t m_pendingHigh = 0;
};

// Receives decoded units and hands them to another coder, which appends to the buffer itself.
class CoderUnitSink {
public:
    CoderUnitSink(const EncodingBase& coder, DataBuffer& out) : m_coder(coder), m_out(out) {}
    void put(uint32_t unit) {
        if (m_coder.encodeChar(m_state, static_cast<uint16_t>(unit), m_out) < 0) m_dropped = true;
    }
    void finish() {}
    bool dropped() const { return m_dropped; }

private:
    const EncodingBase& m_coder;
    DataBuffer& m_out;
    ConvertState m_state;
    bool m_dropped = false;
};

// Splits a code point above U+FFFF into its surrogate pair for a unit sink.
template <class Sink>
void putCodePoint(Sink& sink, uint32_t c) {
    if (c < 0x10000) {
        sink.put(c);
        return;
    }
    sink.put(0xD800 + ((c - 0x10000) >> 10));
    sink.put(0xDC00 + ((c - 0x10000) & 0x3FF));
}

template <class Sink>
void decodeUtf8Into(const unsigned char* at, const unsigned char* end, Sink& sink) {
    while (at < end) {
        const Utf8Char next = readUtf8(at, end);
        if (next.length == 0) {
            ++at;
            continue;
        }
        putCodePoint(sink, next.codePoint);
        at += next.length;
    }
}

// Any other coder: one decodeChar per character; a byte that starts no character is skipped.
template <class Sink>
void decodeCoderInto(const EncodingBase& coder, const unsigned char* at, const unsigned char* end, Sink& sink) {
    ConvertState state;
    while (at < end) {
        uint16_t unit = 0;
        const int32_t used = coder.decodeChar(state, at, static_cast<int32_t>(std::min<ptrdiff_t>(end - at, INT32_MAX)), unit);
        if (used < 1 || used > end - at) {
            ++at;
            continue;
        }
        sink.put(unit);
        at += used;
    }
}

template <class Sink>
void decodeInto(const EncodingBase& decoder, const unsigned char* at, const unsigned char* end, Sink& sink) {
    if (isUtf8Coder(decoder))
        decodeUtf8Into(at, end, sink);
    else
        decodeCoderInto(decoder, at, end, sink);
}

// The decode loops below run their steps from `at` while a step starts before `stop`, reading
// ahead up to `end`, and write units at `to`, where the caller has made room for 2 bytes per
// input byte (a step never writes more units than it reads bytes). Stopping at a step boundary
// lets a long conversion run in chunks that give exactly the result of one whole pass.
struct Span {
    const unsigned char* next;  // where the next step starts
    unsigned char* to;          // the end of what was written
    bool complete;              // no byte was dropped
};

// Mixed text changes between one-, two- and three-byte characters at nearly every character, so
// a branch per length class would be mispredicted all the time. The hot loops below select
// with masks instead; `choose` is that selection.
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

// What a UTF-8 lead byte announces: the sequence length (0: it starts none), the range of the
// second byte (which carries the coder's overlong and U+10FFFF limits), the lead's payload bits
// and how far the four-byte assembly is shifted down for this length.
struct LeadInfo {
    uint8_t length;
    uint8_t minSecond;
    uint8_t maxSecond;
    uint8_t payload;
    uint8_t shift;
};

constexpr std::array<LeadInfo, 256> makeLeadTable() {
    std::array<LeadInfo, 256> table{};
    for (int lead = 0; lead < 256; ++lead) {
        LeadInfo info = {0, 0x80, 0xBF, 0, 0};
        if (lead < 0x80) info = {1, 0x00, 0xFF, 0x7F, 18};
        else if (lead >= 0xC2 && lead < 0xE0) info = {2, 0x80, 0xBF, 0x1F, 12};
        else if (lead >= 0xE0 && lead < 0xF0) info = {3, 0x80, 0xBF, 0x0F, 6};
        else if (lead >= 0xF0 && lead <= 0xF4) info = {4, 0x80, 0xBF, 0x07, 0};
        if (lead == 0xE0) info.minSecond = 0xA0;
        if (lead == 0xF0) info.minSecond = 0x90;
        if (lead == 0xF4) info.maxSecond = 0x8F;
        table[lead] = info;
    }
    return table;
}

constexpr std::array<LeadInfo, 256> kLeads = makeLeadTable();

// The character at `at` with at least four bytes readable, exactly as readUtf8 reads it.
inline Utf8Char readUtf8Wide(const unsigned char* at) {
    const uint32_t b0 = at[0], b1 = at[1], b2 = at[2], b3 = at[3];
    const LeadInfo info = kLeads[b0];
    const bool secondOk = (b1 >= info.minSecond) & (b1 <= info.maxSecond);
    const bool thirdOk = (info.length < 3) | ((b2 & 0xC0) == 0x80);
    const bool fourthOk = (info.length < 4) | ((b3 & 0xC0) == 0x80);
    if (!((info.length != 0) & secondOk & thirdOk & fourthOk)) return {0, 0};
    const uint32_t assembled = (b0 & info.payload) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
    return {assembled >> info.shift, info.length};
}

Span decodeUtf8Span(const unsigned char* at, const unsigned char* stop, const unsigned char* end, unsigned char* to) {
    while (at < stop) {
        widenAscii(at, stop, to);
        if (at >= stop) break;
        if (end - at < 4) {
            const Utf8Char next = readUtf8(at, end);
            if (next.length == 0) {
                ++at;
                continue;
            }
            putUnits(to, next.codePoint);
            at += next.length;
            continue;
        }
        const Utf8Char next = readUtf8Wide(at);
        if (next.length == 0) {
            ++at;
            continue;
        }
        // Both units are written; the second counts only for a character above U+FFFF. With
        // four bytes left to read there is room for it.
        const uint32_t c = next.codePoint;
        const bool above = c >= 0x10000;
        storeUnit(to, choose(above, 0xD800 + ((c - 0x10000) >> 10), c));
        storeUnit(to + 2, 0xDC00 + (c & 0x3FF));
        to += above ? 4 : 2;
        at += next.length;
    }
    return {at, to, true};
}

Span decodeSingleByteSpan(const UnicodeLookup& lookup, const unsigned char* at, const unsigned char* stop,
                          unsigned char* to) {
    bool complete = true;
    for (; at < stop; ++at) {
        const uint16_t unit = lookup.units[*at];
        if (unit == 0 && *at != 0) {
            complete = false;
            continue;
        }
        to = storeUnit(to, unit);
    }
    return {at, to, complete};
}

// The same reasoning as for UTF-8: whether a byte starts a two-byte code is data, not a
// pattern, so the pair and the single-byte reading are both looked up and one is selected.
// Unlike the UTF-8 length classes, whether a code is a pair is well predicted in running text
// (it follows the text's script), and a branch lets the next lookup start before this one ends.
Span decodeIndexSpan(const LeadByteIndex& index, const unsigned char* at, const unsigned char* stop,
                     const unsigned char* end, unsigned char* to) {
    bool complete = true;
    while (at < stop) {
        const unsigned char lead = *at;
        const uint16_t pair = end - at >= 2 ? index.pair(lead, at[1]) : 0;
        if (pair != 0) {
            to = storeUnit(to, pair);
            at += 2;
            continue;
        }
        const int32_t single = index.single(lead);
        if (single == LeadByteIndex::kNoMapping)
            complete = false;
        else
            to = storeUnit(to, static_cast<uint32_t>(single));
        ++at;
    }
    return {at, to, complete};
}

// UTF-16LE units (`count` of them) to UTF-8, a block of units at a time with room for the
// longest form of the block made first.
bool encodeUnitsToUtf8(const unsigned char* at, uint32_t count, LegOutput& out) {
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
                to = storeUtf8(to, c);
                continue;
            }
            to = storeBmpUtf8(to, c);
        }
        out.advanceTo(to);
    }
    return true;
}

// A single-byte page straight to UTF-8, with each byte's UTF-8 form looked up: the two legs in
// one pass, with the same result as long as no byte of the page decodes to a surrogate (two of
// them could form a pair across bytes). Nothing for such a page; else the legs' result.
std::optional<bool> singleByteToUtf8(const UnicodeLookup& lookup, const unsigned char* at, uint32_t count,
                                     DataBuffer& out) {
    uint32_t forms[256];  // the UTF-8 bytes in the low 24 bits, their count above
    forms[0] = 1u << 24;
    for (int byte = 1; byte < 256; ++byte) {
        const uint32_t unit = lookup.units[byte];
        if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
        unsigned char bytes[4] = {};
        const uint32_t length = unit == 0 ? 0 : static_cast<uint32_t>(storeUtf8(bytes, unit) - bytes);
        forms[byte] = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | length << 24;
    }
    constexpr uint32_t kBlock = 8192;
    LegOutput writer(out, uint64_t(count) + 4);
    bool complete = true;
    const unsigned char* end = at + count;
    while (at < end) {
        const unsigned char* blockEnd = end - at > kBlock ? at + kBlock : end;
        if (!writer.ensure(3 * uint64_t(blockEnd - at))) return false;
        unsigned char* to = writer.cursor();
        for (; at < blockEnd; ++at) {
            const uint32_t form = forms[*at];
            to[0] = static_cast<unsigned char>(form);
            to[1] = static_cast<unsigned char>(form >> 8);
            to[2] = static_cast<unsigned char>(form >> 16);
            to += form >> 24;
            complete = complete && form != 0;
        }
        writer.advanceTo(to);
    }
    return writer.finish() && complete;
}

// A double-byte page straight to UTF-8 through its flat index, the two legs in one pass (the
// same result, since the index holds no surrogates to pair up across codes).
bool indexToUtf8(const LeadByteIndex& index, const unsigned char* at, uint32_t count, DataBuffer& out) {
    constexpr ptrdiff_t kBlock = 8192;
    LegOutput writer(out, uint64_t(count) + 4);
    bool complete = true;
    const unsigned char* end = at + count;
    while (at < end) {
        const unsigned char* blockEnd = end - at > kBlock ? at + kBlock : end;
        // Three bytes per input byte: a code of one byte writes at most three, one of two as well.
        if (!writer.ensure(3 * uint64_t(blockEnd - at))) return false;
        unsigned char* to = writer.cursor();
        while (at < blockEnd) {
            const unsigned char lead = *at;
            const uint16_t pair = end - at >= 2 ? index.pair(lead, at[1]) : 0;
            if (pair != 0) {
                to = storeBmpUtf8(to, pair);
                at += 2;
                continue;
            }
            const int32_t single = index.single(lead);
            ++at;
            if (single == LeadByteIndex::kNoMapping) {
                complete = false;
                continue;
            }
            to = storeBmpUtf8(to, static_cast<uint32_t>(single));
        }
        writer.advanceTo(to);
    }
    return writer.finish() && complete;
}

// The unit that the encode legs of 28596 and 1256 write for an Arabic-Indic digit: its ASCII digit.
uint32_t foldArabicDigit(uint32_t unit) {
    if (unit >= 0x0660 && unit <= 0x0669) return unit - 0x0660 + '0';
    if (unit >= 0x06F0 && unit <= 0x06F9) return unit - 0x06F0 + '0';
    return unit;
}

}  // namespace

bool EncodingConvert::decodeToUtf16(int codePage, const unsigned char* bytes, int64_t count, DataBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    StableInput input(bytes, uint64_t(count), out);
    if (!input.ok()) return false;
    return decodeTableLeg(codePage, input.bytes(), static_cast<uint32_t>(count), out);
}

bool EncodingConvert::decodeTableLeg(int codePage, const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    const DecodeTable table = getDecodeTable(codePage);
    if (table.singleByte) return decodeSingleByte(*table.singleByte, bytes, count, out);
    if (table.index) return decodeWithIndex(table, bytes, count, out);
    if (table.multiByte) return decodeMultiByte(table.multiByte, bytes, count, out);
    return false;
}

bool EncodingConvert::encodeFromUtf16(int codePage, const unsigned char* utf16, int64_t count, DataBuffer& out) {
    if (count < 0) return false;
    if (utf16 == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    StableInput input(utf16, uint64_t(count), out);
    if (!input.ok()) return false;
    return encodeTableLeg(codePage, input.bytes(), static_cast<uint32_t>(count), out);
}

bool EncodingConvert::encodeTableLeg(int codePage, const unsigned char* utf16, uint32_t count, DataBuffer& out) {
    if (!isTablePage(codePage)) return false;
    // ISO-8859-6 and Windows Arabic have no Arabic-Indic digits: they are written as ASCII ones.
    const bool arabicDigits = codePage == 28596 || codePage == 1256;
    return encodeUnits(getEncodeTable(codePage), arabicDigits, utf16, count, out);
}

bool EncodingConvert::decodeSingleByte(const UnicodeLookup& lookup, const unsigned char* bytes, int64_t count,
                                       DataBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    StableInput input(bytes, uint64_t(count), out);
    LegOutput writer(out, 2 * uint64_t(count));
    if (!input.ok() || !writer.ensure(2 * uint64_t(count))) return false;
    const Span span = decodeSingleByteSpan(lookup, input.bytes(), input.bytes() + count, writer.cursor());
    writer.advanceTo(span.to);
    return writer.finish() && span.complete;
}

bool EncodingConvert::decodeWithIndex(const DecodeTable& table, const unsigned char* bytes, uint32_t count,
                                      DataBuffer& out) {
    LegOutput writer(out, 2 * uint64_t(count));
    if (!writer.ensure(2 * uint64_t(count))) return false;
    const Span span = decodeIndexSpan(*table.index, bytes, bytes + count, bytes + count, writer.cursor());
    writer.advanceTo(span.to);
    return writer.finish() && span.complete;
}

namespace {

// The byte at `at` taken alone in a multi-byte decode: U+0000, ASCII with the flag, else its
// one-byte record. False when it has none.
bool decodeLoneByte(const HashConvert& table, const unsigned char* at, LegOutput& writer) {
    if (*at == 0 || (table.isAsciiCompatible() && *at < 0x80)) {
        writer.putUnit(*at);
        return true;
    }
    unsigned char value[255];
    const int length = table.lookup(at, 1, value);
    if (length == 0) return false;
    writer.putBytes(value, static_cast<uint32_t>(length));
    return true;
}

}  // namespace

bool EncodingConvert::decodeMultiByte(const HashConvert* table, const unsigned char* bytes, int64_t count,
                                      DataBuffer& out) {
    if (table == nullptr || count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    StableInput input(bytes, uint64_t(count), out);
    if (!input.ok()) return false;
    LegOutput writer(out, 2 * uint64_t(count));
    bool complete = true;
    unsigned char value[255];
    const unsigned char* end = input.bytes() + count;
    for (const unsigned char* at = input.bytes(); at < end;) {
        // Longer codes first: two bytes, then three, then four, then the byte alone.
        int used = 0;
        for (int length = 2; length <= 4 && length <= end - at && used == 0; ++length) {
            const int found = table->lookup(at, length, value);
            if (found > 0) {
                writer.putBytes(value, static_cast<uint32_t>(found));
                used = length;
            }
        }
        if (used == 0) {
            if (!decodeLoneByte(*table, at, writer)) complete = false;
            used = 1;
        }
        at += used;
    }
    return writer.finish() && complete;
}

bool EncodingConvert::encodeWithTable(const HashConvert* table, const unsigned char* utf16, int64_t count,
                                      DataBuffer& out) {
    if (count < 0 || count > UINT32_MAX) return false;
    StableInput input(utf16, uint64_t(count), out);
    if (utf16 != nullptr && !input.ok()) return false;
    return encodeUnits(table, false, input.bytes(), static_cast<uint32_t>(count), out);
}

bool EncodingConvert::encodeUnits(const HashConvert* table, bool arabicDigits, const unsigned char* utf16,
                                  uint32_t count, DataBuffer& out) {
    if (table == nullptr) return false;
    if (utf16 == nullptr || count == 0) return true;
    if (count == 1) return false;
    const bool ascii = table->isAsciiCompatible();
    LegOutput writer(out, count / 2 + 4);
    bool complete = true;
    const unsigned char* end = utf16 + (count & ~1u);
    for (const unsigned char* at = utf16; at < end; at += 2) {
        uint32_t unit = unitAt(at);
        if (arabicDigits) unit = foldArabicDigit(unit);
        if (ascii && unit < 0x80) {
            writer.putByte(static_cast<unsigned char>(unit));
            continue;
        }
        const unsigned char* value = nullptr;
        const int length = table->findUnit(static_cast<uint16_t>(unit), &value);
        if (length > 0)
            writer.putBytes(value, static_cast<uint32_t>(length));
        else if (unit == 0)
            writer.putByte(0);
        else
            complete = false;
    }
    return writer.finish() && complete;
}

bool EncodingConvert::decodeWithCoder(const EncodingBase& coder, const unsigned char* bytes, int64_t count,
                                      DataBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    StableInput input(bytes, uint64_t(count), out);
    if (!input.ok()) return false;
    const unsigned char* end = input.bytes() + count;
    LegOutput writer(out, 2 * uint64_t(count));
    if (!isUtf8Coder(coder)) {
        struct UnitSink {
            LegOutput& out;
            void put(uint32_t unit) { out.putUnit(static_cast<uint16_t>(unit)); }
        } sink{writer};
        decodeCoderInto(coder, input.bytes(), end, sink);
        return writer.finish();
    }
    if (!writer.ensure(2 * uint64_t(count))) return false;
    writer.advanceTo(decodeUtf8Span(input.bytes(), end, end, writer.cursor()).to);
    return writer.finish();
}

bool EncodingConvert::encodeWithCoder(const EncodingBase& coder, const unsigned char* utf16, int64_t count,
                                      DataBuffer& out) {
    if (count < 0) return false;
    if (utf16 == nullptr || count == 0) return true;
    if (count == 1 || count > UINT32_MAX) return false;
    StableInput input(utf16, uint64_t(count), out);
    if (!input.ok()) return false;
    const bool whole = (count & 1) == 0;
    const uint32_t units = static_cast<uint32_t>(count / 2);
    if (!isUtf8Coder(coder)) {
        CoderUnitSink sink(coder, out);
        for (uint32_t i = 0; i < units; ++i) sink.put(unitAt(input.bytes() + 2 * i));
        return whole && !sink.dropped();
    }
    LegOutput writer(out, uint64_t(count) / 2 + 4);
    const bool written = encodeUnitsToUtf8(input.bytes(), units, writer);
    return writer.finish() && written && whole;
}

bool EncodingConvert::transcodeWithCoders(const EncodingBase& decoder, const EncodingBase& encoder,
                                          const unsigned char* bytes, int64_t count, DataBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    StableInput input(bytes, uint64_t(count), out);
    if (!input.ok()) return false;
    const unsigned char* end = input.bytes() + count;
    if (!isUtf8Coder(encoder)) {
        CoderUnitSink sink(encoder, out);
        decodeInto(decoder, input.bytes(), end, sink);
        return !sink.dropped();
    }
    LegOutput writer(out, uint64_t(count) + 4);
    Utf8UnitSink sink(writer);
    decodeInto(decoder, input.bytes(), end, sink);
    sink.finish();
    return writer.finish();
}

bool EncodingConvert::convertThroughPivot(int source, int target, const unsigned char* bytes, uint32_t count,
                                          DataBuffer& out) {
    const bool utf8 = source == 65001;
    const DecodeTable table = utf8 ? DecodeTable() : getDecodeTable(source);
    if (!utf8 && table.singleByte == nullptr && table.index == nullptr) {
        // No chunked decoder for this source: the whole text goes through one pivot.
        ScratchBuffer pivot(2 * uint64_t(count) + 4);
        const bool decoded = decodeLeg(source, bytes, count, pivot);
        return encodeLeg(target, pivot.getData(), pivot.getSize(), out) && decoded;
    }
    if (table.singleByte && target == 65001) {
        if (const std::optional<bool> result = singleByteToUtf8(*table.singleByte, bytes, count, out)) return *result;
    }
    if (table.index && !table.index->hasSurrogates() && target == 65001) return indexToUtf8(*table.index, bytes, count, out);
    // The text goes through a small pivot that stays in the cache, a chunk at a time; the output
    // is grown once for the whole text (half the pivot's byte count, which is about the size of
    // a single-byte page's text).
    const uint64_t wanted = uint64_t(out.getSize()) + count + 4;
    if (wanted <= UINT32_MAX) out.ensureCapacity(static_cast<uint32_t>(wanted));
    ScratchBuffer pivot(2 * uint64_t(kPivotChunk) + 16);
    if (pivot.getCapacity() < 2 * uint64_t(kPivotChunk) + 16) return false;
    bool complete = true;
    const unsigned char* end = bytes + count;
    uint16_t carried = 0;  // a high surrogate held back for its partner in the next chunk
    for (const unsigned char* at = bytes; at < end;) {
        const unsigned char* stop = end - at > kPivotChunk ? at + kPivotChunk : end;
        pivot.clear();
        if (carried != 0) pivot.setSize(static_cast<uint32_t>(storeUnit(pivot.getData(), carried) - pivot.getData()));
        carried = 0;
        unsigned char* to = pivot.getData() + pivot.getSize();
        const Span span = utf8               ? decodeUtf8Span(at, stop, end, to)
                          : table.singleByte ? decodeSingleByteSpan(*table.singleByte, at, stop, to)
                                             : decodeIndexSpan(*table.index, at, stop, end, to);
        complete = span.complete && complete;
        at = span.next;
        uint32_t size = static_cast<uint32_t>(span.to - pivot.getData());
        if (at < end && size >= 2 && isHighSurrogate(unitAt(span.to - 2))) {
            carried = unitAt(span.to - 2);
            size -= 2;
        }
        pivot.setSize(size);
        complete = encodeLeg(target, pivot.getData(), size, out) && complete;
    }
    return complete;
}
