// InflateState2.cpp: the block-state machine, the decoding loops and the window.
//
// Decoding is resumable at every element of the stream: a block header, each code length of a
// dynamic header, and each literal or whole match (length and distance together need at most
// 48 bits). An element is decoded only once all its bits are in the 64-bit bit buffer; when the
// input ends first, nothing of it is used and the next call starts it again. That keeps the
// state small (no half-decoded match) and makes "truncated" and "corrupt" easy to tell apart:
// a table entry that says "no code" is believed only when all the bits it was looked up with
// are real input.
//
// Most of the time is spent in decodeFast, which runs while at least 8 input bytes remain and
// the window has room for a whole match. It refills the bit buffer with one unaligned 8-byte
// load per element (the buffer then holds 56 bits or more), so it needs no bounds checks on
// the input. The last few bytes of each piece go through decodeOne, which checks every bit.
//
// The window is 64 KB plus slack: new bytes are written from 32 KB on, so every distance up
// to 32,768 stays inside the block and matches copy without wrapping. When the output reaches
// 64 KB the new half goes to the sink and the window slides down by 32 KB.
#include "compression/InflateState2.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "compression/DataSink.h"

namespace {

using Table = HuffmanTable;

// RFC 1951 section 3.2.5. Length symbols 286 and 287 and distance symbols 30 and 31 take part
// in the code but may not appear in the data (99).
constexpr int kLiteralSymbols = 257;
constexpr uint16_t kLengthBase[32] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0,  0};
constexpr uint8_t kLengthExtra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,  2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99, 99};
constexpr uint16_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,  33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// The code lengths of the code-length code arrive in this order, most likely first.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr int kCodeLengthSymbols = 19;

constexpr int kLitLenLookupBits = 9;
constexpr int kDistanceLookupBits = 6;
constexpr int kCodeLengthLookupBits = 7;
constexpr unsigned kMaxExtraBits = 13;
// The hot loop refills twice per pass, 8 bytes each time at most.
constexpr std::ptrdiff_t kFastInput = 16;

// The distance code of a block whose distance code is over-subscribed or empty: any match in
// it is corrupt, found with no input bits at all.
constexpr uint32_t kNoDistances[1] = {Table::makeEntry(0, Table::kOpInvalid, 0)};

struct FixedCodes {
    Table litLen;
    Table distance;

    FixedCodes() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        // Nine bits, not seven, so that every fixed code resolves in one lookup.
        int bits = kLitLenLookupBits;
        buildHuffmanTable(lengths, 288, kLiteralSymbols, kLengthBase, kLengthExtra, litLen, bits);
        std::fill(lengths, lengths + 32, 5);
        bits = 5;
        buildHuffmanTable(lengths, 32, 0, kDistanceBase, kDistanceExtra, distance, bits);
    }
};

const FixedCodes& fixedCodes() {
    static const FixedCodes codes;
    return codes;
}

constexpr uint64_t lowBits(unsigned count) { return (uint64_t(1) << count) - 1; }

inline uint64_t load64(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

// The entry of the code at the low end of `bits`, through its sub-table if it has one; `used`
// receives the number of bits the code spans (or the lookup spanned, for "no code").
inline uint32_t lookUp(const uint32_t* table, int lookupBits, uint64_t bits, unsigned& used) {
    uint32_t entry = table[bits & lowBits(lookupBits)];
    unsigned op = Table::entryOp(entry);
    if (!Table::isLink(op)) {
        used = Table::entryBits(entry);
        return entry;
    }
    unsigned first = Table::entryBits(entry);
    entry = table[Table::entryValue(entry) + ((bits >> first) & lowBits(op - Table::kOpLiteral))];
    used = first + Table::entryBits(entry);
    return entry;
}

// The bit buffer of the hot loop, refilled without bounds checks: the caller makes sure that
// 8 bytes can be read at `in`.
struct FastBits {
    const unsigned char* in;
    uint64_t bits;
    unsigned count;

    // Takes as many whole bytes as fit; the bits above `count` then hold the next input bytes,
    // which the next refill ORs in again unchanged.
    void refill() {
        bits |= load64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    }
    void drop(unsigned n) {
        bits >>= n;
        count -= n;
    }
    uint32_t take(unsigned n) {
        auto value = static_cast<uint32_t>(bits & lowBits(n));
        drop(n);
        return value;
    }
};

// A first-level entry that links to a sub-table becomes the sub-table's entry; the link's bits
// are used up.
inline uint32_t resolveLink(const uint32_t* table, uint32_t entry, FastBits& input) {
    unsigned op = Table::entryOp(entry);
    if (!Table::isLink(op)) return entry;
    input.drop(Table::entryBits(entry));
    return table[Table::entryValue(entry) + (input.bits & lowBits(op - Table::kOpLiteral))];
}

inline unsigned char* putLiteral(unsigned char* out, uint32_t entry, FastBits& input) {
    input.drop(Table::entryBits(entry));
    *out = static_cast<unsigned char>(Table::entryValue(entry));
    return out + 1;
}

// Copies a match of `length` bytes from `distance` back. Overlapping copies must repeat the
// bytes just written, so short distances go byte by byte (or as a fill for distance 1); longer
// ones move 8 or 16 bytes at a time, which writes up to 15 bytes past the match into the slack.
inline void copyMatch(unsigned char* out, uint32_t distance, uint32_t length) {
    const unsigned char* from = out - distance;
    unsigned char* end = out + length;
    if (distance >= 16) {
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < end);
    } else if (distance >= 8) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else {
        for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
    }
}

}  // namespace

InflateState2::InflateState2() { buildFixedTables(); }

InflateState2::~InflateState2() { m_sink = nullptr; }

void InflateState2::buildFixedTables() { fixedCodes(); }

InflateState2::Status InflateState2::inflate(const void* data, uint32_t size) {
    if (m_status != Status::Truncated || data == nullptr || size == 0) return m_status;
    const auto* start = static_cast<const unsigned char*>(data);
    m_in = start;
    m_inEnd = start + size;
    run();
    m_totalIn += uint64_t(m_in - start);
    m_in = m_inEnd = nullptr;
    // Whatever the outcome, the sink gets every byte decoded so far; a corrupt stream stays
    // reported as corrupt even if the sink then refuses too.
    if (m_status == Status::Truncated || m_status == Status::Complete || m_status == Status::Corrupt) {
        Status outcome = m_status;
        bool delivered = (m_pos < kOutputEnd || slideWindow()) && deliver(m_pos);
        if (!delivered && outcome == Status::Corrupt) m_status = outcome;
    }
    return m_status;
}

void InflateState2::run() {
    bool going = true;
    while (going) {
        switch (m_blockState) {
            case BlockState::Header: going = readBlockHeader(); break;
            case BlockState::StoredHeader: going = readStoredHeader(); break;
            case BlockState::StoredCopy: going = copyStored(); break;
            case BlockState::DynamicCounts: going = readDynamicCounts(); break;
            case BlockState::CodeLengthLengths: going = readCodeLengthLengths(); break;
            case BlockState::CodeLengths: going = readCodeLengths(); break;
            case BlockState::Codes: going = decodeCodes(); break;
            case BlockState::Done:
                m_status = Status::Complete;
                going = false;
                break;
        }
    }
}

bool InflateState2::fail(Status status) {
    m_status = status;
    return false;
}

// Bits enter the buffer a byte at a time above those already there; this is the careful path,
// which never looks past the end of the input. It stops below 64 bits so that the fast refill
// can always shift by the count.
void InflateState2::pullBytes() {
    while (m_bitCount < 56 && m_in < m_inEnd) {
        m_bitBuffer |= uint64_t(*m_in++) << m_bitCount;
        m_bitCount += 8;
    }
}

bool InflateState2::haveBits(unsigned count) {
    if (m_bitCount < count) pullBytes();
    return m_bitCount >= count;
}

uint32_t InflateState2::takeBits(unsigned count) {
    auto value = static_cast<uint32_t>(m_bitBuffer & lowBits(count));
    dropBits(count);
    return value;
}

void InflateState2::dropBits(unsigned count) {
    m_bitBuffer >>= count;
    m_bitCount -= count;
}

bool InflateState2::readBlockHeader() {
    if (!haveBits(3)) return false;
    m_final = takeBits(1) != 0;
    switch (takeBits(2)) {
        case 0: m_blockState = BlockState::StoredHeader; return true;
        case 1: {
            const FixedCodes& fixed = fixedCodes();
            m_litLenEntries = fixed.litLen.entries();
            m_litLenBits = fixed.litLen.lookupBits();
            m_distanceEntries = fixed.distance.entries();
            m_distanceBits = fixed.distance.lookupBits();
            m_blockState = BlockState::Codes;
            return true;
        }
        case 2: m_blockState = BlockState::DynamicCounts; return true;
        default: return fail(Status::Corrupt);
    }
}

bool InflateState2::readStoredHeader() {
    // LEN starts at the next byte boundary; the rest of the current byte is padding.
    dropBits(m_bitCount & 7);
    if (!haveBits(32)) return false;
    uint32_t length = takeBits(16);
    uint32_t complement = takeBits(16);
    if (length != (~complement & 0xFFFF)) return fail(Status::Corrupt);
    m_storedLeft = length;
    m_blockState = BlockState::StoredCopy;
    return true;
}

bool InflateState2::copyStored() {
    while (m_storedLeft > 0) {
        if (m_pos >= kOutputEnd && !slideWindow()) return false;
        // Whole bytes read ahead into the bit buffer come first.
        if (m_bitCount >= 8) {
            m_window[m_pos++] = static_cast<unsigned char>(takeBits(8));
            --m_storedLeft;
            continue;
        }
        auto available = static_cast<uint32_t>(m_inEnd - m_in);
        if (available == 0) return false;
        uint32_t count = std::min({m_storedLeft, kOutputEnd - m_pos, available});
        std::memcpy(m_window + m_pos, m_in, count);
        m_in += count;
        m_pos += count;
        m_storedLeft -= count;
    }
    return endBlock();
}

bool InflateState2::readDynamicCounts() {
    if (!haveBits(14)) return false;
    m_literalCodes = int(takeBits(5)) + kLiteralSymbols;
    m_distanceCodes = int(takeBits(5)) + 1;
    m_codeLengthCodes = int(takeBits(4)) + 4;
    std::memset(m_lengths, 0, kCodeLengthSymbols);
    m_index = 0;
    m_blockState = BlockState::CodeLengthLengths;
    return true;
}

bool InflateState2::readCodeLengthLengths() {
    while (m_index < m_codeLengthCodes) {
        if (!haveBits(3)) return false;
        m_lengths[kCodeLengthOrder[m_index++]] = static_cast<uint8_t>(takeBits(3));
    }
    int bits = kCodeLengthLookupBits;
    if (buildHuffmanTable(m_lengths, kCodeLengthSymbols, kCodeLengthSymbols, nullptr, nullptr, m_codeLengthTable,
                          bits) != 0 ||
        m_codeLengthTable.isEmpty())
        return fail(Status::Corrupt);
    m_index = 0;
    m_blockState = BlockState::CodeLengths;
    return true;
}

bool InflateState2::readCodeLengths() {
    const int total = m_literalCodes + m_distanceCodes;
    const uint32_t* table = m_codeLengthTable.entries();
    const int lookupBits = m_codeLengthTable.lookupBits();
    while (m_index < total) {
        pullBytes();
        unsigned used;
        uint32_t entry = lookUp(table, lookupBits, m_bitBuffer, used);
        if (used > m_bitCount) return false;
        if (Table::entryOp(entry) == Table::kOpInvalid) return fail(Status::Corrupt);
        unsigned symbol = Table::entryValue(entry);
        if (symbol < 16) {
            dropBits(used);
            m_lengths[m_index++] = static_cast<uint8_t>(symbol);
            continue;
        }
        unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (used + extra > m_bitCount) return false;
        int repeat = (symbol == 18 ? 11 : 3) + int((m_bitBuffer >> used) & lowBits(extra));
        // A repeat of the previous length needs one; no repeat may run past the lengths.
        if ((symbol == 16 && m_index == 0) || m_index + repeat > total) return fail(Status::Corrupt);
        uint8_t value = symbol == 16 ? m_lengths[m_index - 1] : 0;
        dropBits(used + extra);
        std::memset(m_lengths + m_index, value, size_t(repeat));
        m_index += repeat;
    }
    return buildDynamicTables();
}

bool InflateState2::buildDynamicTables() {
    // Without an end-of-block code the block could never end, so it cannot be valid.
    int bits = kLitLenLookupBits;
    if (m_lengths[256] == 0 ||
        buildHuffmanTable(m_lengths, m_literalCodes, kLiteralSymbols, kLengthBase, kLengthExtra, m_litLenTable,
                          bits) != 0)
        return fail(Status::Corrupt);
    m_litLenEntries = m_litLenTable.entries();
    m_litLenBits = bits;
    // An incomplete distance code is allowed (unused patterns are "no code"); a block whose
    // distance code is unusable may still hold literals only.
    bits = kDistanceLookupBits;
    int result = buildHuffmanTable(m_lengths + m_literalCodes, m_distanceCodes, 0, kDistanceBase, kDistanceExtra,
                                   m_distanceTable, bits);
    if (result == 2 || m_distanceTable.isEmpty()) {
        m_distanceEntries = kNoDistances;
        m_distanceBits = 0;
    } else {
        m_distanceEntries = m_distanceTable.entries();
        m_distanceBits = bits;
    }
    m_blockState = BlockState::Codes;
    return true;
}

bool InflateState2::decodeCodes() {
    for (;;) {
        if (m_pos >= kOutputEnd && !slideWindow()) return false;
        Step step = m_inEnd - m_in >= kFastInput ? decodeFast() : decodeOne();
        switch (step) {
            case Step::Symbol: break;
            case Step::EndOfBlock: return endBlock();
            case Step::NeedInput: return false;
            case Step::Bad: return fail(Status::Corrupt);
        }
    }
}

bool InflateState2::endBlock() {
    if (m_final) {
        // The stream ends with its last byte; what follows is not ours.
        dropBits(m_bitCount & 7);
        m_blockState = BlockState::Done;
    } else {
        m_blockState = BlockState::Header;
    }
    return true;
}

// The hot loop. Its state lives in locals so the compiler can keep it in registers. Each pass
// refills once at the top (56 bits or more) and once between a length and its distance, so it
// needs 16 input bytes in reach; a refill leaves the low bits as they were, so an entry looked
// up before it stays good.
InflateState2::Step InflateState2::decodeFast() {
    FastBits input{m_in, m_bitBuffer, m_bitCount};
    const unsigned char* const inEnd = m_inEnd;
    unsigned char* out = m_window + m_pos;
    unsigned char* const outEnd = m_window + kOutputEnd;
    const unsigned char* const validStart = m_window + m_validStart;
    const uint32_t* const litLen = m_litLenEntries;
    const uint64_t litLenMask = lowBits(m_litLenBits);
    const uint32_t* const distances = m_distanceEntries;
    const uint64_t distanceMask = lowBits(m_distanceBits);
    Step step = Step::Symbol;
    while (inEnd - input.in >= kFastInput && out < outEnd) {
        input.refill();
        uint32_t entry = litLen[input.bits & litLenMask];
        // Three literal codes of at most 15 bits fit in one refill; after two, the 26 bits left
        // still hold a length code and its extra bits.
        if (Table::entryOp(entry) == Table::kOpLiteral) {
            out = putLiteral(out, entry, input);
            entry = litLen[input.bits & litLenMask];
            if (Table::entryOp(entry) == Table::kOpLiteral) {
                out = putLiteral(out, entry, input);
                entry = litLen[input.bits & litLenMask];
                if (Table::entryOp(entry) == Table::kOpLiteral) {
                    out = putLiteral(out, entry, input);
                    continue;
                }
            }
        }
        entry = resolveLink(litLen, entry, input);
        unsigned op = Table::entryOp(entry);
        if (op == Table::kOpLiteral) {
            out = putLiteral(out, entry, input);
            continue;
        }
        input.drop(Table::entryBits(entry));
        if (op > kMaxExtraBits) {
            step = op == Table::kOpEndOfBlock ? Step::EndOfBlock : Step::Bad;
            break;
        }
        uint32_t length = Table::entryValue(entry) + input.take(op);
        input.refill();
        entry = resolveLink(distances, distances[input.bits & distanceMask], input);
        op = Table::entryOp(entry);
        input.drop(Table::entryBits(entry));
        if (op > kMaxExtraBits) {
            step = Step::Bad;
            break;
        }
        uint32_t distance = Table::entryValue(entry) + input.take(op);
        if (distance > uint32_t(out - validStart)) {
            step = Step::Bad;
            break;
        }
        copyMatch(out, distance, length);
        out += length;
    }
    m_in = input.in;
    m_bitBuffer = input.bits & lowBits(input.count);
    m_bitCount = input.count;
    m_pos = static_cast<uint32_t>(out - m_window);
    return step;
}

// One literal, match or end of block, from the bits at hand; nothing is used unless all of it
// is there.
InflateState2::Step InflateState2::decodeOne() {
    pullBytes();
    unsigned used;
    uint32_t entry = lookUp(m_litLenEntries, m_litLenBits, m_bitBuffer, used);
    if (used > m_bitCount) return Step::NeedInput;
    unsigned op = Table::entryOp(entry);
    if (op == Table::kOpLiteral) {
        dropBits(used);
        m_window[m_pos++] = static_cast<unsigned char>(Table::entryValue(entry));
        return Step::Symbol;
    }
    if (op == Table::kOpEndOfBlock) {
        dropBits(used);
        return Step::EndOfBlock;
    }
    if (op > kMaxExtraBits) return Step::Bad;
    unsigned total = used + op;
    if (total > m_bitCount) return Step::NeedInput;
    uint32_t length = Table::entryValue(entry) + uint32_t((m_bitBuffer >> used) & lowBits(op));
    entry = lookUp(m_distanceEntries, m_distanceBits, m_bitBuffer >> total, used);
    if (total + used > m_bitCount) return Step::NeedInput;
    op = Table::entryOp(entry);
    if (op > kMaxExtraBits) return Step::Bad;
    total += used;
    if (total + op > m_bitCount) return Step::NeedInput;
    uint32_t distance = Table::entryValue(entry) + uint32_t((m_bitBuffer >> total) & lowBits(op));
    if (distance > m_pos - m_validStart) return Step::Bad;
    dropBits(total + op);
    copyMatch(m_window + m_pos, distance, length);
    m_pos += length;
    return Step::Symbol;
}

// Hands the new half of the full window to the sink and moves the last 32 KB (and anything
// written past the half) down to the start.
bool InflateState2::slideWindow() {
    if (!deliver(kOutputEnd)) return false;
    std::memmove(m_window, m_window + kHistory, m_pos - kHistory);
    m_pos -= kHistory;
    m_flushPos -= kHistory;
    m_validStart = m_validStart > kHistory ? m_validStart - kHistory : 0;
    return true;
}

// Offers the bytes from the flush position up to `end` to the sink in one write. A sink with
// too little room gets nothing, so that what it holds is always a whole prefix of the output.
bool InflateState2::deliver(uint32_t end) {
    uint32_t count = end - m_flushPos;
    if (count == 0) return true;
    if (m_outputLimit - m_totalOut < count) return fail(Status::TooLong);
    uint32_t room = 0;
    if (m_sink == nullptr || !m_sink->room(&room) || room < count || !m_sink->write(m_window + m_flushPos, count))
        return fail(Status::SinkRefused);
    m_totalOut += count;
    m_flushPos = end;
    return true;
}
