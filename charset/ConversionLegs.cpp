// ConversionLegs.cpp: the legs on either side of the UTF-16LE pivot, and the two-leg runs.
//
// Table legs convert the 103 table pages with the tables of MappingTables.cpp; coder legs run a
// one-character coder over a whole buffer. Every leg appends through a LegOutput that reserves
// room once, so a large conversion does not regrow its output piece by piece.
//
// The UTF-8 coder decodes and encodes single UTF-16 units, which cannot hold a character above
// U+FFFF. With the UTF-8 coder the legs therefore run the block loops of Utf8Blocks.h, which
// read and write what the coder does and carry such characters as surrogate pairs; a virtual
// call and an append per character would also cost more than the conversion itself.
//
// A run of two legs goes through a small pivot, a chunk of the text at a time, so that the pivot
// stays in the cache; a table page converted to UTF-8 skips the pivot altogether, with the
// UTF-8 forms of its characters looked up directly. Both give exactly what the two legs give.
#include <algorithm>
#include <cstdint>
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
#include "charset/Utf8Blocks.h"
#include "core/DataBuffer.h"

namespace {

constexpr uint16_t kReplacement = 0xFFFD;
// Input bytes per round through the pivot of a two-leg conversion: small enough that the pivot
// stays in the cache between its two legs.
constexpr ptrdiff_t kPivotChunk = 16384;

bool isUtf8Coder(const EncodingBase& coder) { return dynamic_cast<const EncodingUtf8*>(&coder) != nullptr; }
bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
uint16_t unitAt(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

using utf8blocks::Span;
using utf8blocks::storeForm;
using utf8blocks::storeUnit;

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
        if (m_out.ensure(4)) m_out.advanceTo(utf8blocks::storeChar(m_out.cursor(), c));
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
        const utf8blocks::Utf8Char next = utf8blocks::readChar(at, end);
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
        const int32_t used =
            coder.decodeChar(state, at, static_cast<int32_t>(std::min<ptrdiff_t>(end - at, INT32_MAX)), unit);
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

// Whether a code is a pair follows the text's script, so the branch below is well predicted in
// running text, and it lets the next lookup start before this one has ended.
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
        if (single == LeadByteIndex::kNoMapping) {
            complete = false;
            at += index.unmappedLength(at, end);
            continue;
        }
        to = storeUnit(to, static_cast<uint32_t>(single));
        ++at;
    }
    return {at, to, complete};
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
        const uint32_t length = unit == 0 ? 0 : static_cast<uint32_t>(utf8blocks::storeChar(bytes, unit) - bytes);
        forms[byte] = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | length << 24;
    }
    constexpr uint32_t kBlock = 8192;
    LegOutput writer(out, uint64_t(count) + 4);
    bool complete = true;
    const unsigned char* end = at + count;
    while (at < end) {
        const unsigned char* blockEnd = end - at > kBlock ? at + kBlock : end;
        if (!writer.ensure(4 * uint64_t(blockEnd - at))) return false;
        unsigned char* to = writer.cursor();
        for (; at < blockEnd; ++at) {
            const uint32_t form = forms[*at];
            to = storeForm(to, form);
            complete &= form != 0;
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
        // Four bytes per input byte: every code writes four and keeps at most three.
        if (!writer.ensure(4 * uint64_t(blockEnd - at))) return false;
        unsigned char* to = writer.cursor();
        while (at < blockEnd) {
            const unsigned char lead = *at;
            const uint32_t pair = end - at >= 2 ? index.pairUtf8(lead, at[1]) : 0;
            if (pair != 0) {
                to = storeForm(to, pair);
                at += 2;
                continue;
            }
            const uint32_t single = index.singleUtf8(lead);
            if (single == 0) {
                complete = false;
                at += index.unmappedLength(at, end);
                continue;
            }
            ++at;
            to = storeForm(to, single);
        }
        writer.advanceTo(to);
    }
    return writer.finish() && complete;
}

// What a leg's input argument allows: nothing to do (true), refused (false), or work.
enum class InputShape { Empty, Refused, Usable };

InputShape shapeOf(const unsigned char* bytes, int64_t count) {
    if (count < 0) return InputShape::Refused;
    if (bytes == nullptr || count == 0) return InputShape::Empty;
    return count > UINT32_MAX ? InputShape::Refused : InputShape::Usable;
}

// The unit that the encode legs of 28596 and 1256 write for an Arabic-Indic digit: its ASCII digit.
uint32_t foldArabicDigit(uint32_t unit) {
    if (unit >= 0x0660 && unit <= 0x0669) return unit - 0x0660 + '0';
    if (unit >= 0x06F0 && unit <= 0x06F9) return unit - 0x06F0 + '0';
    return unit;
}

}  // namespace

bool EncodingConvert::decodeToUtf16(int codePage, const unsigned char* bytes, int64_t count, DataBuffer& out) {
    if (const InputShape shape = shapeOf(bytes, count); shape != InputShape::Usable) return shape == InputShape::Empty;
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
    if (const InputShape shape = shapeOf(utf16, count); shape != InputShape::Usable) return shape == InputShape::Empty;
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
    if (const InputShape shape = shapeOf(bytes, count); shape != InputShape::Usable) return shape == InputShape::Empty;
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
            used = 1;
            if (!decodeLoneByte(*table, at, writer)) {
                complete = false;
                used = table->getLongCodeLead().unmappedLength(at, end);
            }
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
    if (const InputShape shape = shapeOf(bytes, count); shape != InputShape::Usable) return shape == InputShape::Empty;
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
    writer.advanceTo(utf8blocks::decode(input.bytes(), end, end, writer.cursor()).to);
    return writer.finish();
}

bool EncodingConvert::encodeWithCoder(const EncodingBase& coder, const unsigned char* utf16, int64_t count,
                                      DataBuffer& out) {
    if (const InputShape shape = shapeOf(utf16, count); shape != InputShape::Usable) return shape == InputShape::Empty;
    if (count == 1) return false;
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
    const bool written = utf8blocks::encode(input.bytes(), units, writer);
    return writer.finish() && written && whole;
}

bool EncodingConvert::transcodeWithCoders(const EncodingBase& decoder, const EncodingBase& encoder,
                                          const unsigned char* bytes, int64_t count, DataBuffer& out) {
    if (const InputShape shape = shapeOf(bytes, count); shape != InputShape::Usable) return shape == InputShape::Empty;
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
        // No decoder that can stop between chunks: the whole text goes through one pivot.
        ScratchBuffer pivot(2 * uint64_t(count) + 4);
        const bool decoded = decodeLeg(source, bytes, count, pivot);
        return encodeLeg(target, pivot.getData(), pivot.getSize(), out) && decoded;
    }
    if (table.singleByte && target == 65001) {
        if (const std::optional<bool> result = singleByteToUtf8(*table.singleByte, bytes, count, out)) return *result;
    }
    if (table.index && !table.index->hasSurrogates() && target == 65001)
        return indexToUtf8(*table.index, bytes, count, out);
    return convertInChunks(table, target, bytes, count, out);
}

namespace {

// One chunk of a two-leg run decoded into the pivot: UTF-8 when the table is empty.
Span decodeChunk(const DecodeTable& table, const unsigned char* at, const unsigned char* stop,
                 const unsigned char* end, unsigned char* to) {
    if (table.singleByte) return decodeSingleByteSpan(*table.singleByte, at, stop, to);
    if (table.index) return decodeIndexSpan(*table.index, at, stop, end, to);
    return utf8blocks::decode(at, stop, end, to);
}

}  // namespace

bool EncodingConvert::convertInChunks(const DecodeTable& table, int target, const unsigned char* bytes, uint32_t count,
                                      DataBuffer& out) {
    // The output is grown once for the whole text: half the pivot's size, which is about the
    // size of a single-byte page's text.
    const uint64_t wanted = uint64_t(out.getSize()) + count + 4;
    if (wanted <= UINT32_MAX) out.ensureCapacity(static_cast<uint32_t>(wanted));
    // Two bytes per input byte of a chunk and of the step that may run past its end, and the
    // unit carried over from the chunk before.
    const uint64_t room = 2 * uint64_t(kPivotChunk) + 16;
    ScratchBuffer pivot(room);
    if (pivot.getCapacity() < room) return false;
    bool complete = true;
    const unsigned char* end = bytes + count;
    uint16_t carried = 0;  // a high surrogate held back for its partner in the next chunk
    for (const unsigned char* at = bytes; at < end;) {
        unsigned char* to = pivot.getData();
        if (carried != 0) to = storeUnit(to, carried);
        carried = 0;
        const Span span = decodeChunk(table, at, end - at > kPivotChunk ? at + kPivotChunk : end, end, to);
        complete = span.complete && complete;
        at = span.next;
        uint32_t size = static_cast<uint32_t>(span.to - pivot.getData());
        if (at < end && size >= 2 && isHighSurrogate(unitAt(span.to - 2))) {
            carried = unitAt(span.to - 2);
            size -= 2;
        }
        complete = encodeLeg(target, pivot.getData(), size, out) && complete;
    }
    return complete;
}
