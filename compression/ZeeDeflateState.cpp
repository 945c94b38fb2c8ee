// ZeeDeflateState.cpp: window, match search, strategies, Huffman trees and block output.
//
// Positions in the hash heads and chain links are window offsets, 0 meaning "none", so offset 0
// is never a match candidate. The window is twice the match distance: when the current position
// nears its end, the upper half moves down by a plain copy and the heads and links follow.
#include "compression/ZeeDeflateState.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compression/ZeeStream.h"

namespace {

// The window proper is the lower half; the upper half takes new input until slideWindow copies it
// down.
constexpr uint32_t kBufferSize = 2 * ZeeDeflateState::kWindowSize;
// Room past the window for the eight-byte compares of a match that starts near its end.
constexpr uint32_t kWindowSlack = 512;
// One block of 16,383 symbols at the longest codes (15 + 5 + 15 + 13 bits) plus its trees, or
// one stored block, with room to spare; the bit buffer writes four bytes at a time.
constexpr uint32_t kPendingSize = 2 * kBufferSize;
// Literal/length symbol 256 closes a block; length codes start at 257.
constexpr int kEndBlock = 256;
constexpr int kLengthCodes = 29;

// Extra bits for length codes 257-285; the last code stands for length 258 alone and takes none.
constexpr uint8_t kExtraLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kExtraDistanceBits[ZeeDeflateState::kDistanceCodes] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Only the repeat symbols 16, 17 and 18 carry extra bits: 2, 3 and 7.
constexpr uint8_t kExtraCodeLengthBits[ZeeDeflateState::kCodeLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                              0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which code-length code lengths are sent; flushBlock drops trailing zero entries in
// this order, keeping at least four.
constexpr uint8_t kCodeLengthOrder[ZeeDeflateState::kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

// lengthCode is indexed by match length minus 3. distanceCode holds codes for distance-1 below 256
// in its first half and for (distance-1) >> 7 in its second. The fixed arrays hold the
// bit-reversed fixed Huffman codes.
struct StaticTables {
    uint8_t lengthCode[256];
    uint8_t distanceCode[512];
    uint16_t baseLength[kLengthCodes];
    uint16_t baseDistance[ZeeDeflateState::kDistanceCodes];
    uint16_t fixedLiteralCode[288];
    uint8_t fixedLiteralLength[288];
    uint16_t fixedDistanceCode[ZeeDeflateState::kDistanceCodes];
};

// Shared by every instance and written only through buildStaticTables.
StaticTables g_tables;

// Example: code 0b110 with length 3 gives 0b011.
uint16_t reverseBits(uint32_t code, int length) {
    uint32_t result = 0;
    for (int i = 0; i < length; ++i, code >>= 1) result = (result << 1) | (code & 1);
    return static_cast<uint16_t>(result);
}

// memcpy allows unaligned loads; the values are only compared with other load16 results, so byte
// order does not matter.
inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Example: distance-1 = 1000 is past 255, so the lookup uses index 256 + (1000 >> 7) = 263, which
// holds code 19 (base 768, 8 extra bits, covering 768-1023).
inline uint32_t distanceCodeOf(uint32_t distanceMinus1) {
    return distanceMinus1 < 256 ? g_tables.distanceCode[distanceMinus1] : g_tables.distanceCode[256 + (distanceMinus1 >> 7)];
}

// Canonical codes (RFC 1951 section 3.2.2), bit-reversed for least-significant-bit-first output.
template <typename LengthOf, typename Store>
void canonicalCodes(int count, LengthOf lengthOf, Store store) {
    // Zeroing the count for length 0 keeps unused symbols from moving the first code of length 1.
    uint16_t lengthCount[16] = {};
    for (int n = 0; n < count; ++n) ++lengthCount[lengthOf(n)];
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        // next[bits] is the first code of each length: the previous length's first code plus that
        // length's count, shifted left one bit.
        code = (code + lengthCount[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int n = 0; n < count; ++n) {
        int length = lengthOf(n);
        // Within one length, codes go up in symbol order; unused symbols receive none.
        if (length != 0) store(n, reverseBits(next[length]++, length));
    }
}

// Code lengths of a minimum-redundancy code for weights sorted ascending, computed in place
// (Moffat and Katajainen): on return a[i] is the length for the i-th weight.
void minimumRedundancyLengths(uint32_t* a, int n) {
    // With one weight there is no tree, so it simply receives length 1.
    if (n == 0) return;
    if (n == 1) {
        a[0] = 1;
        return;
    }
    // Phase one merges the two lightest nodes at each step. a[next] becomes an internal node's
    // weight, and a consumed internal slot is overwritten with the index of its parent.
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = static_cast<uint32_t>(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = static_cast<uint32_t>(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    // Phase two turns parent indexes into internal-node depths; the root, at n-2, has depth 0.
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    // Phase three counts the internal nodes at each depth and hands leaf depths out from the last
    // slot down, so the heaviest weights get the shortest codes. Example: weights {1, 1} end as
    // lengths {1, 1}.
    int available = 1, used = 0, depth = 0;
    root = n - 2;
    int next = n - 1;
    while (available > 0) {
        while (root >= 0 && a[root] == static_cast<uint32_t>(depth)) {
            ++used;
            --root;
        }
        while (available > used) {
            a[next--] = static_cast<uint32_t>(depth);
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

}  // namespace

// Every constructor calls this, so the tables exist before any block is tallied or written.
void ZeeDeflateState::buildStaticTables() {
    // A function-local static is built exactly once, even if two threads get here together.
    static const bool built = [] {
        fillStaticTables();
        return true;
    }();
    (void)built;
}

void ZeeDeflateState::fillStaticTables() {
    StaticTables& t = g_tables;
    uint32_t length = 0;
    // Codes 0-27 cover 1, 2, 4, 8, 16 or 32 lengths each, 256 in total, filling lengthCode[0-255].
    for (int code = 0; code < kLengthCodes - 1; ++code) {
        t.baseLength[code] = static_cast<uint16_t>(length);
        for (uint32_t n = 0; n < (1u << kExtraLengthBits[code]); ++n) t.lengthCode[length++] = static_cast<uint8_t>(code);
    }
    // Length 258 has a code of its own, which the last slot of code 27's range would otherwise take.
    t.lengthCode[255] = kLengthCodes - 1;
    // Length 258 is index 255, so code 28's base is 255 with no extra bits.
    t.baseLength[kLengthCodes - 1] = 255;
    uint32_t distance = 0;
    // Codes 0-15 cover distance-1 from 0 to 255 directly.
    for (int code = 0; code < 16; ++code) {
        t.baseDistance[code] = static_cast<uint16_t>(distance);
        for (uint32_t n = 0; n < (1u << kExtraDistanceBits[code]); ++n) t.distanceCode[distance++] = static_cast<uint8_t>(code);
    }
    // From here on, entries are counted in units of 128: 256 becomes 2, so code 16 lands at index
    // 258.
    distance >>= 7;
    for (int code = 16; code < kDistanceCodes; ++code) {
        t.baseDistance[code] = static_cast<uint16_t>(distance << 7);
        for (uint32_t n = 0; n < (1u << (kExtraDistanceBits[code] - 7)); ++n)
            t.distanceCode[256 + distance++] = static_cast<uint8_t>(code);
    }
    // Fixed literal/length code lengths: symbols 0-143 get 8 bits, 144-255 get 9, 256-279 get 7
    // and 280-287 get 8.
    for (int n = 0; n < 288; ++n) t.fixedLiteralLength[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
    canonicalCodes(
        288, [&](int n) { return t.fixedLiteralLength[n]; }, [&](int n, uint16_t code) { t.fixedLiteralCode[n] = code; });
    // Each fixed distance code is its own 5-bit number, bit-reversed.
    for (int n = 0; n < kDistanceCodes; ++n) t.fixedDistanceCode[n] = reverseBits(static_cast<uint32_t>(n), 5);
}

// The zeroing allocations make every head and chain link start as 0, meaning no candidate. Any
// failed allocation aborts, so the rest of the class never tests for null.
ZeeDeflateState::ZeeDeflateState(ZeeStream* stream, int level) : m_stream(stream) {
    buildStaticTables();
    m_window = static_cast<uint8_t*>(std::calloc(kBufferSize + kWindowSlack, 1));
    m_head = static_cast<uint16_t*>(std::calloc(kHashSize, sizeof(uint16_t)));
    m_prev = static_cast<uint16_t*>(std::calloc(kWindowSize, sizeof(uint16_t)));
    m_pending = static_cast<uint8_t*>(std::malloc(kPendingSize));
    m_symbolDistance = static_cast<uint16_t*>(std::malloc(kSymbolBufferSize * sizeof(uint16_t)));
    m_symbolValue = static_cast<uint8_t*>(std::malloc(kSymbolBufferSize));
    if (!m_window || !m_head || !m_prev || !m_pending || !m_symbolDistance || !m_symbolValue) std::abort();
    setLevel(level);
    initBlock();
}

ZeeDeflateState::~ZeeDeflateState() {
    std::free(m_window);
    std::free(m_head);
    std::free(m_prev);
    std::free(m_pending);
    std::free(m_symbolDistance);
    std::free(m_symbolValue);
}

// good: previous length above which longestMatch shortens its chain; lazy: previous length at
// which the lazy search stops, or the longest match whose strings greedy still inserts; nice:
// length that ends a search; chain: candidates tried.
void ZeeDeflateState::setLevel(int level) {
    struct Row {
        uint16_t good, lazy, nice, chain;
    };
    static constexpr Row kRows[10] = {{0, 0, 0, 0},       {4, 4, 8, 4},       {4, 5, 16, 8},     {4, 6, 32, 32},
                                      {4, 4, 16, 16},     {8, 16, 32, 32},    {8, 16, 128, 128}, {8, 32, 128, 256},
                                      {32, 128, 258, 1024}, {32, 258, 258, 4096}};
    // A level outside 0-9 falls back to 6.
    if (level < 0 || level > 9) level = 6;
    m_level = level;
    m_good = kRows[level].good;
    m_lazy = kRows[level].lazy;
    m_nice = kRows[level].nice;
    m_chain = kRows[level].chain;
}

// Level 0 copies stored blocks, 1-3 emit each match at once, and 4-9 defer one byte to look for a
// longer match.
ZeeDeflateState::BlockState ZeeDeflateState::runStrategy(bool finish) {
    if (m_level == 0) return storedStrategy(finish);
    if (m_level <= 3) return greedyStrategy(finish);
    return lazyStrategy(finish);
}

void ZeeDeflateState::flushPending() {
    // Pending output moves only as far as the caller's room allows; the rest waits for the next
    // call.
    uint32_t n = std::min(getPendingCount(), m_stream->m_availOut);
    if (n == 0) return;
    std::memcpy(m_stream->m_nextOut, m_pending + m_pendingRead, n);
    m_stream->m_nextOut += n;
    m_stream->m_availOut -= n;
    m_stream->m_totalOut += n;
    m_pendingRead += n;
    // Once pending is drained, both offsets return to 0, so the next block writes from the start
    // of m_pending.
    if (m_pendingRead == m_pendingWrite) m_pendingRead = m_pendingWrite = 0;
}

// ---- Window ----

uint32_t ZeeDeflateState::readInput(uint8_t* to, uint32_t size) {
    // Takes whatever input is available up to size and advances the stream's input counters.
    uint32_t n = std::min(size, m_stream->m_availIn);
    if (n == 0) return 0;
    std::memcpy(to, m_stream->m_nextIn, n);
    m_stream->m_nextIn += n;
    m_stream->m_availIn -= n;
    m_stream->m_totalIn += n;
    return n;
}

void ZeeDeflateState::slideWindow() {
    std::memcpy(m_window, m_window + kWindowSize, kWindowSize);
    // Subtracting the window size moves every position into the lower half; a link that would go
    // below 0 becomes 0, meaning none. Such positions would be beyond the match distance anyway.
    m_matchStart = m_matchStart >= kWindowSize ? m_matchStart - kWindowSize : 0;
    m_strStart -= kWindowSize;
    // m_blockStart can go negative here; flushBlock then treats the block's start as no longer in
    // memory and will not store it raw.
    m_blockStart -= kWindowSize;
    for (uint32_t i = 0; i < kHashSize; ++i) m_head[i] = m_head[i] >= kWindowSize ? m_head[i] - kWindowSize : 0;
    for (uint32_t i = 0; i < kWindowSize; ++i) m_prev[i] = m_prev[i] >= kWindowSize ? m_prev[i] - kWindowSize : 0;
}

void ZeeDeflateState::fillWindow() {
    do {
        // The room left at the top of the buffer past the current lookahead.
        uint32_t more = kBufferSize - m_lookahead - m_strStart;
        // Sliding waits until the current position is further in than kMaxDistance, so every
        // position a match may still reach is in the lower half after the copy.
        if (m_strStart >= kWindowSize + kMaxDistance) {
            slideWindow();
            more += kWindowSize;
        }
        // Ends early when there is no input or no room, leaving the strategy to act on a short
        // lookahead.
        if (m_stream->m_availIn == 0 || more == 0) break;
        m_lookahead += readInput(m_window + m_strStart + m_lookahead, more);
        // The running hash always covers the two bytes at the current position.
        if (m_lookahead >= kMinMatch)
            m_insertHash = ((uint32_t(m_window[m_strStart]) << kHashShift) ^ m_window[m_strStart + 1]) & kHashMask;
    } while (m_lookahead < kMinLookahead && m_stream->m_availIn != 0);
}

uint32_t ZeeDeflateState::insertString(uint32_t pos) {
    // The hash rolls one byte in at a time: with the first two bytes of pos already folded in,
    // shifting in the third gives the hash of the three bytes at pos.
    m_insertHash = ((m_insertHash << kHashShift) ^ m_window[pos + kMinMatch - 1]) & kHashMask;
    uint32_t head = m_head[m_insertHash];
    // The previous head with the same hash becomes this position's chain link, so chains run from
    // the newest position back to older ones.
    m_prev[pos & kWindowMask] = static_cast<uint16_t>(head);
    m_head[m_insertHash] = static_cast<uint16_t>(pos);
    return head;
}

uint32_t ZeeDeflateState::longestMatch(uint32_t curMatch) {
    // When the previous match is already at least good, only a quarter of the chain is searched.
    uint32_t chainLength = m_prevLength >= m_good ? m_chain >> 2 : m_chain;
    const uint8_t* scan = m_window + m_strStart;
    uint32_t bestLength = m_prevLength;
    uint32_t nice = std::min(m_nice, m_lookahead);
    // Candidates at or below limit are too far back to reach; the loop stops when the chain
    // reaches them.
    uint32_t limit = m_strStart > kMaxDistance ? m_strStart - kMaxDistance : 0;
    if (chainLength == 0) chainLength = 1;
    // The byte that would make a candidate longer than the best decides first, together with
    // the one before it, then the first two; each pair is one 16-bit compare.
    uint16_t scanStart = load16(scan);
    uint16_t scanEnd = load16(scan + bestLength - 1);
    do {
        const uint8_t* match = m_window + curMatch;
        // continue jumps to the loop condition, so a rejected candidate still advances along the
        // chain and counts against chainLength.
        if (load16(match + bestLength - 1) != scanEnd || load16(match) != scanStart) continue;
        uint32_t length = 2;
        while (length < kMaxMatch) {
            uint64_t a, b;
            std::memcpy(&a, scan + length, 8);
            std::memcpy(&b, match + length, 8);
            uint64_t diff = a ^ b;
            if (diff != 0) {
                // The loaded words are read least significant byte first, so trailing zero bits
                // divided by 8 give the number of equal bytes before the first difference.
                length += static_cast<uint32_t>(std::countr_zero(diff)) >> 3;
                break;
            }
            length += 8;
        }
        // The eight-byte steps can overshoot: from 254 with 7 more equal bytes the count reaches
        // 261 and is cut back to 258.
        if (length > kMaxMatch) length = kMaxMatch;
        if (length > bestLength) {
            m_matchStart = curMatch;
            bestLength = length;
            if (length >= nice) break;
            scanEnd = load16(scan + bestLength - 1);
        }
    } while ((curMatch = m_prev[curMatch & kWindowMask]) > limit && --chainLength != 0);
    // Comparisons may run past the real input into old window bytes, so the length is capped at
    // the lookahead.
    return std::min(bestLength, m_lookahead);
}

// ---- Strategies ----

bool ZeeDeflateState::flushBlockAndOutput(bool last) {
    // A true result means the caller's output is full, so each strategy returns NeedMore and
    // resumes from its saved state.
    flushBlock(last);
    flushPending();
    return m_stream->m_availOut == 0;
}

// Stored level: input is only counted into the block, never matched. A block ends at
// kMaxStoredBlock bytes, or once it spans kMaxDistance bytes, so its bytes are still in the window
// when written.
ZeeDeflateState::BlockState ZeeDeflateState::storedStrategy(bool finish) {
    for (;;) {
        if (m_lookahead == 0) {
            fillWindow();
            if (m_lookahead == 0) {
                if (!finish) return BlockState::NeedMore;
                break;
            }
        }
        m_strStart += m_lookahead;
        m_lookahead = 0;
        // What would pass the largest stored block goes back to the lookahead for the next one.
        int64_t maxStart = m_blockStart + kMaxStoredBlock;
        // Example: if the block started at 0 and 70,000 bytes are now counted, strStart is set
        // back to kMaxStoredBlock and the excess returns to the lookahead for the next block.
        if (int64_t(m_strStart) >= maxStart) {
            m_lookahead = static_cast<uint32_t>(int64_t(m_strStart) - maxStart);
            m_strStart = static_cast<uint32_t>(maxStart);
            if (flushBlockAndOutput(false)) return BlockState::NeedMore;
        }
        if (int64_t(m_strStart) - m_blockStart >= int64_t(kMaxDistance)) {
            if (flushBlockAndOutput(false)) return BlockState::NeedMore;
        }
    }
    // FinishStarted means the last block was built but the output filled up; the pending bytes
    // leave on later calls.
    return flushBlockAndOutput(true) ? BlockState::FinishStarted : BlockState::FinishDone;
}

ZeeDeflateState::BlockState ZeeDeflateState::greedyStrategy(bool finish) {
    for (;;) {
        if (m_lookahead < kMinLookahead) {
            fillWindow();
            if (m_lookahead < kMinLookahead && !finish) return BlockState::NeedMore;
            if (m_lookahead == 0) break;
        }
        uint32_t hashHead = 0;
        if (m_lookahead >= kMinMatch) hashHead = insertString(m_strStart);
        // m_matchLength is 0 here unless a search finds a match; both match branches below leave
        // it at 0.
        if (hashHead != 0 && m_strStart - hashHead <= kMaxDistance) m_matchLength = longestMatch(hashHead);
        bool endBlock;
        if (m_matchLength >= kMinMatch) {
            endBlock = tallyMatch(m_strStart - m_matchStart, m_matchLength - kMinMatch);
            m_lookahead -= m_matchLength;
            // Example: a 4-byte match: the count drops to 3, strings at strStart+1 to +3 are
            // inserted, and the final increment leaves strStart 4 past the match start.
            if (m_matchLength <= m_lazy && m_lookahead >= kMinMatch) {
                // Short matches have every string they cover inserted, for later searches.
                --m_matchLength;
                do {
                    ++m_strStart;
                    insertString(m_strStart);
                } while (--m_matchLength != 0);
                ++m_strStart;
            } else {
                m_strStart += m_matchLength;
                m_matchLength = 0;
                // Long matches skip insertion, so the running hash restarts from the two bytes at
                // the new position.
                m_insertHash = ((uint32_t(m_window[m_strStart]) << kHashShift) ^ m_window[m_strStart + 1]) & kHashMask;
            }
        } else {
            endBlock = tallyLiteral(m_window[m_strStart]);
            --m_lookahead;
            ++m_strStart;
        }
        if (endBlock && flushBlockAndOutput(false)) return BlockState::NeedMore;
    }
    return flushBlockAndOutput(true) ? BlockState::FinishStarted : BlockState::FinishDone;
}

// Each position's match is emitted only on the next step, if the match found there is no longer;
// otherwise the earlier byte becomes a literal.
ZeeDeflateState::BlockState ZeeDeflateState::lazyStrategy(bool finish) {
    for (;;) {
        if (m_lookahead < kMinLookahead) {
            fillWindow();
            if (m_lookahead < kMinLookahead && !finish) return BlockState::NeedMore;
            if (m_lookahead == 0) break;
        }
        uint32_t hashHead = 0;
        if (m_lookahead >= kMinMatch) hashHead = insertString(m_strStart);
        m_prevLength = m_matchLength;
        m_prevMatch = m_matchStart;
        m_matchLength = kMinMatch - 1;
        // No search when the previous match already reached lazy; it is then emitted as it is.
        if (hashHead != 0 && m_prevLength < m_lazy && m_strStart - hashHead <= kMaxDistance) {
            m_matchLength = longestMatch(hashHead);
            // A three-byte match far back costs about as much as three literals.
            if (m_matchLength == kMinMatch && m_strStart - m_matchStart > kTooFar) m_matchLength = kMinMatch - 1;
        }
        // The previous match starts at strStart-1, one byte behind the current position.
        if (m_prevLength >= kMinMatch && m_matchLength <= m_prevLength) {
            // The last position with three bytes of input left to hash; positions past it are
            // skipped but still stepped over.
            uint32_t maxInsert = m_strStart + m_lookahead - kMinMatch;
            bool endBlock = tallyMatch(m_strStart - 1 - m_prevMatch, m_prevLength - kMinMatch);
            // One byte of the match was already consumed on the previous step. Example: prevLength
            // 5: the lookahead drops by 4, three more strings are inserted, and the final
            // increment leaves strStart 5 past the match start.
            m_lookahead -= m_prevLength - 1;
            m_prevLength -= 2;
            do {
                if (++m_strStart <= maxInsert) insertString(m_strStart);
            } while (--m_prevLength != 0);
            m_matchAvailable = false;
            m_matchLength = kMinMatch - 1;
            ++m_strStart;
            if (endBlock && flushBlockAndOutput(false)) return BlockState::NeedMore;
        } else if (m_matchAvailable) {
            bool endBlock = tallyLiteral(m_window[m_strStart - 1]);
            if (endBlock) {
                flushBlock(false);
                flushPending();
            }
            ++m_strStart;
            --m_lookahead;
            // Checked on every literal, not only after a block flush, because flushes from earlier
            // calls may have filled the output.
            if (m_stream->m_availOut == 0) return BlockState::NeedMore;
        } else {
            // On the first step, or after a match, nothing is waiting yet; this byte is held back
            // for comparison.
            m_matchAvailable = true;
            ++m_strStart;
            --m_lookahead;
        }
    }
    // A byte still held back at the end of input goes out as a literal before the final block.
    if (m_matchAvailable) {
        tallyLiteral(m_window[m_strStart - 1]);
        m_matchAvailable = false;
    }
    return flushBlockAndOutput(true) ? BlockState::FinishStarted : BlockState::FinishDone;
}

// ---- Symbols ----

bool ZeeDeflateState::tallyLiteral(uint8_t c) {
    // A distance of 0 marks a literal; matches always have a distance of 1 or more.
    m_symbolDistance[m_symbolCount] = 0;
    m_symbolValue[m_symbolCount++] = c;
    ++m_literalTree[c].freq;
    return blockShouldEnd();
}

bool ZeeDeflateState::tallyMatch(uint32_t distance, uint32_t lengthMinus3) {
    m_symbolDistance[m_symbolCount] = static_cast<uint16_t>(distance);
    m_symbolValue[m_symbolCount++] = static_cast<uint8_t>(lengthMinus3);
    ++m_matchCount;
    // Length codes are literal/length symbols 257 to 285.
    ++m_literalTree[g_tables.lengthCode[lengthMinus3] + kEndBlock + 1].freq;
    ++m_distanceTree[distanceCodeOf(distance - 1)].freq;
    return blockShouldEnd();
}

bool ZeeDeflateState::blockShouldEnd() {
    // Every 4096 symbols above level 2 this estimates the block's size at 8 bits per symbol plus
    // distance bits. The block ends when under half its symbols are matches and the estimate is
    // below half the input covered.
    if (m_level > 2 && (m_symbolCount & 4095) == 0) {
        // Data that compresses well ends its block early, so the trees follow it closely.
        uint64_t outBits = uint64_t(m_symbolCount) * 8;
        for (int code = 0; code < kDistanceCodes; ++code)
            outBits += uint64_t(m_distanceTree[code].freq) * (5 + kExtraDistanceBits[code]);
        uint64_t outBytes = outBits >> 3;
        uint64_t inBytes = uint64_t(int64_t(m_strStart) - m_blockStart);
        if (m_matchCount < m_symbolCount / 2 && outBytes < inBytes / 2) return true;
    }
    // The block ends one symbol before the buffer fills, so the symbol that triggered it still had
    // room.
    return m_symbolCount == kSymbolBufferSize - 1;
}

void ZeeDeflateState::initBlock() {
    for (auto& node : m_literalTree) node = TreeNode{0, 0, 0};
    for (auto& node : m_distanceTree) node = TreeNode{0, 0, 0};
    for (auto& node : m_codeLengthTree) node = TreeNode{0, 0, 0};
    // End of block is used once by every block, so it always gets a code.
    m_literalTree[kEndBlock].freq = 1;
    m_symbolCount = 0;
    m_matchCount = 0;
}

// ---- Trees ----

void ZeeDeflateState::buildLengths(TreeNode* tree, int count, int limit, int* maxCode) {
    // Sized for the largest tree, the literal/length one; the smaller trees use a prefix.
    uint32_t freqs[kLiteralCodes + 2] = {};
    uint8_t lengths[kLiteralCodes + 2];
    for (int s = 0; s < count; ++s) freqs[s] = tree[s].freq;
    *maxCode = codeLengths(freqs, count, limit, lengths);
    for (int s = 0; s < count; ++s) tree[s].len = lengths[s];
}

int ZeeDeflateState::codeLengths(const uint32_t* freqs, int count, int limit, uint8_t* lengths) {
    struct Weighted {
        uint32_t freq;
        int symbol;
    };
    std::vector<Weighted> used;
    used.reserve(static_cast<size_t>(count));
    for (int s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (freqs[s] != 0) used.push_back(Weighted{freqs[s], s});
    }
    int n = static_cast<int>(used.size());
    // An inflater wants at least two codes of one bit each when a tree has one symbol or none.
    if (n < 2) {
        // Example: only symbol 5 used, so symbols 5 and 0 get length 1 and 5 is returned; with
        // none used, symbols 0 and 1 get length 1.
        int first = n == 1 ? used[0].symbol : 0;
        int second = first == 0 ? 1 : 0;
        lengths[first] = 1;
        lengths[second] = 1;
        return std::max(first, second);
    }
    // Ties are broken by symbol, so the same frequencies always give the same lengths.
    std::sort(used.begin(), used.end(), [](const Weighted& a, const Weighted& b) {
        return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
    });
    std::vector<uint32_t> depth(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) depth[i] = used[i].freq;
    minimumRedundancyLengths(depth.data(), n);
    // Lengths past the limit are folded into it, then the Kraft sum is restored by lengthening
    // the deepest codes that may still grow.
    uint32_t lengthCount[kMaxBits + 2] = {};
    // Depths past the limit are counted as limit; this can make the code over-full, which the loop
    // below corrects.
    for (int i = 0; i < n; ++i) ++lengthCount[std::min<uint32_t>(depth[i], uint32_t(limit))];
    uint64_t kraft = 0;
    for (int bits = 1; bits <= limit; ++bits) kraft += uint64_t(lengthCount[bits]) << (limit - bits);
    // Each pass removes one code at the limit and splits one shorter code into two one bit longer.
    // The net change is 1 in units of 2^-limit, so kraft drops by one until the code fits.
    while (kraft > (uint64_t(1) << limit)) {
        --lengthCount[limit];
        for (int bits = limit - 1; bits > 0; --bits) {
            if (lengthCount[bits] != 0) {
                --lengthCount[bits];
                lengthCount[bits + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    // Least frequent symbols take the longest codes.
    int i = 0;
    // used is sorted by ascending frequency, so the lengths are handed out from longest to
    // shortest in that order.
    for (int bits = limit; bits >= 1; --bits)
        for (uint32_t k = 0; k < lengthCount[bits]; ++k) lengths[used[i++].symbol] = static_cast<uint8_t>(bits);
    int maxCode = 0;
    // maxCode is the highest symbol that got a code; it decides how many lengths the block header
    // carries.
    for (int s = 0; s < count; ++s)
        if (lengths[s] != 0) maxCode = s;
    return maxCode;
}

void ZeeDeflateState::assignCodes(TreeNode* tree, int maxCode) {
    canonicalCodes(
        maxCode + 1, [&](int n) { return tree[n].len; }, [&](int n, uint16_t code) { tree[n].code = code; });
}

namespace {

// One item of the run-length coded code-length sequence: a symbol 0-18 and its extra bits.
struct LengthItem {
    uint8_t symbol;
    uint8_t extra;
};

// Run-length codes the lengths of one tree (zlib's runs: 16 repeats a length, 17 and 18 zeros).
int runLengthCode(const uint8_t* lengths, int count, LengthItem* out) {
    int items = 0;
    int prevLength = -1;
    int nextLength = lengths[0];
    int run = 0;
    // A run of zeros may reach 138 (symbol 18); a run of a nonzero length needs one literal copy
    // first, then repeats of 3-6.
    int maxRun = nextLength == 0 ? 138 : 7;
    int minRun = nextLength == 0 ? 3 : 4;
    for (int n = 0; n < count; ++n) {
        int length = nextLength;
        nextLength = n + 1 < count ? lengths[n + 1] : -1;
        // Equal lengths keep extending the run until it reaches its maximum or a different length
        // follows.
        if (++run < maxRun && length == nextLength) continue;
        // Runs shorter than the minimum go out as plain lengths.
        if (run < minRun) {
            while (run-- > 0) out[items++] = LengthItem{uint8_t(length), 0};
        } else if (length != 0) {
            // Symbol 16 repeats the previous length, so a new nonzero length is sent once first.
            // Example: six 8s become 8, then 16 with extra 2 (5 repeats).
            if (length != prevLength) {
                out[items++] = LengthItem{uint8_t(length), 0};
                --run;
            }
            out[items++] = LengthItem{16, uint8_t(run - 3)};
        } else if (run <= 10) {
            out[items++] = LengthItem{17, uint8_t(run - 3)};
        } else {
            out[items++] = LengthItem{18, uint8_t(run - 11)};
        }
        run = 0;
        prevLength = length;
        // When a run was cut at its maximum and the same length continues, the next run may repeat
        // it directly with 16, so its limit is 6 and its minimum 3.
        if (nextLength == 0) {
            maxRun = 138;
            minRun = 3;
        } else if (length == nextLength) {
            maxRun = 6;
            minRun = 3;
        } else {
            maxRun = 7;
            minRun = 4;
        }
    }
    return items;
}

}  // namespace

// Works out the size of the block as stored, with fixed codes and with dynamic codes, and writes
// whichever is smallest.
void ZeeDeflateState::flushBlock(bool last) {
    uint32_t storedLength = static_cast<uint32_t>(int64_t(m_strStart) - m_blockStart);
    // A negative start means the window slid past the start of the block, so its raw bytes are no
    // longer in memory to copy.
    bool storable = m_blockStart >= 0;
    uint64_t staticBits = 0, dynamicBits = 0;
    int maxLiteral = 0, maxDistance = 0, codeLengthCount = 0;
    LengthItem items[kLiteralCodes + kDistanceCodes];
    int itemCount = 0;
    if (m_level > 0) {
        buildLengths(m_literalTree, kLiteralCodes, kMaxBits, &maxLiteral);
        buildLengths(m_distanceTree, kDistanceCodes, kMaxBits, &maxDistance);
        maxLiteral = std::max(maxLiteral, kEndBlock);
        uint8_t lengths[kLiteralCodes];
        for (int n = 0; n <= maxLiteral; ++n) lengths[n] = m_literalTree[n].len;
        itemCount = runLengthCode(lengths, maxLiteral + 1, items);
        for (int n = 0; n <= maxDistance; ++n) lengths[n] = m_distanceTree[n].len;
        itemCount += runLengthCode(lengths, maxDistance + 1, items + itemCount);
        for (int i = 0; i < itemCount; ++i) ++m_codeLengthTree[items[i].symbol].freq;
        int maxCodeLength = 0;
        buildLengths(m_codeLengthTree, kCodeLengthCodes, kMaxCodeLengthBits, &maxCodeLength);
        codeLengthCount = kCodeLengthCodes;
        while (codeLengthCount > 4 && m_codeLengthTree[kCodeLengthOrder[codeLengthCount - 1]].len == 0) --codeLengthCount;

        // Dynamic header: 5 bits of literal count, 5 of distance count, 4 of code-length count and
        // 3 bits per code-length code sent.
        dynamicBits = 5 + 5 + 4 + 3 * uint64_t(codeLengthCount);
        for (int i = 0; i < itemCount; ++i)
            dynamicBits += m_codeLengthTree[items[i].symbol].len + kExtraCodeLengthBits[items[i].symbol];
        for (int s = 0; s < kLiteralCodes; ++s) {
            uint64_t freq = m_literalTree[s].freq;
            if (freq == 0) continue;
            uint32_t extra = s > kEndBlock ? kExtraLengthBits[s - kEndBlock - 1] : 0;
            dynamicBits += freq * (m_literalTree[s].len + extra);
            staticBits += freq * (g_tables.fixedLiteralLength[s] + extra);
        }
        for (int s = 0; s < kDistanceCodes; ++s) {
            uint64_t freq = m_distanceTree[s].freq;
            dynamicBits += freq * (m_distanceTree[s].len + kExtraDistanceBits[s]);
            staticBits += freq * (5 + kExtraDistanceBits[s]);
        }
    }
    // Adds the 3 block-header bits and rounds up to whole bytes.
    uint64_t dynamicBytes = (dynamicBits + 3 + 7) >> 3;
    uint64_t staticBytes = (staticBits + 3 + 7) >> 3;
    // At level 0 the trees are empty; both code sizes are set one byte above the stored cost so
    // that storing always wins.
    if (m_level == 0) dynamicBytes = staticBytes = uint64_t(storedLength) + 5;
    uint64_t best = std::min(dynamicBytes, staticBytes);

    // A stored block costs its bytes plus four length bytes.
    if (uint64_t(storedLength) + 4 <= best && storable) {
        writeStoredBlock(m_window + m_blockStart, storedLength, last);
    } else if (staticBytes <= dynamicBytes) {
        putBits((1u << 1) | (last ? 1 : 0), 3);
        // The fixed codes are copied into TreeNode arrays so writeSymbols can write either kind of
        // block.
        TreeNode fixedLit[288], fixedDist[kDistanceCodes];
        for (int s = 0; s < 288; ++s) fixedLit[s] = TreeNode{0, g_tables.fixedLiteralCode[s], g_tables.fixedLiteralLength[s]};
        for (int s = 0; s < kDistanceCodes; ++s) fixedDist[s] = TreeNode{0, g_tables.fixedDistanceCode[s], 5};
        writeSymbols(fixedLit, fixedDist);
    } else {
        putBits((2u << 1) | (last ? 1 : 0), 3);
        assignCodes(m_literalTree, maxLiteral);
        assignCodes(m_distanceTree, maxDistance);
        // Codes for all 19 code-length symbols, though only the first codeLengthCount lengths are
        // sent.
        assignCodes(m_codeLengthTree, kCodeLengthCodes - 1);
        // The counts are sent less their minimums: 257 literal/length codes, 1 distance code and 4
        // code-length codes.
        putBits(uint32_t(maxLiteral + 1 - 257), 5);
        putBits(uint32_t(maxDistance + 1 - 1), 5);
        putBits(uint32_t(codeLengthCount - 4), 4);
        for (int i = 0; i < codeLengthCount; ++i) putBits(m_codeLengthTree[kCodeLengthOrder[i]].len, 3);
        for (int i = 0; i < itemCount; ++i) {
            const TreeNode& node = m_codeLengthTree[items[i].symbol];
            putBits(node.code, node.len);
            if (kExtraCodeLengthBits[items[i].symbol] != 0) putBits(items[i].extra, kExtraCodeLengthBits[items[i].symbol]);
        }
        writeSymbols(m_literalTree, m_distanceTree);
    }
    if (last) {
        // Only the final block is padded to a whole byte; other blocks run on directly after one
        // another.
        flushBitsToByte();
        m_finalWritten = true;
    }
    initBlock();
    // The next block's trees restart, and its bytes start at the current position.
    m_blockStart = m_strStart;
}

void ZeeDeflateState::writeStoredBlock(const uint8_t* bytes, uint32_t length, bool last) {
    // Three header bits (final flag, type 00), then padding to a byte boundary, then LEN and its
    // complement NLEN, each little-endian.
    putBits(last ? 1 : 0, 3);
    flushBitsToByte();
    putByte(static_cast<uint8_t>(length));
    putByte(static_cast<uint8_t>(length >> 8));
    putByte(static_cast<uint8_t>(~length));
    putByte(static_cast<uint8_t>(~length >> 8));
    // The raw bytes go straight into pending after the header, bypassing the bit buffer, which is
    // empty after the flush.
    if (length != 0) std::memcpy(m_pending + m_pendingWrite, bytes, length);
    m_pendingWrite += length;
}

void ZeeDeflateState::writeSymbols(const TreeNode* lit, const TreeNode* dist) {
    for (uint32_t i = 0; i < m_symbolCount; ++i) {
        uint32_t distance = m_symbolDistance[i];
        uint32_t value = m_symbolValue[i];
        if (distance == 0) {
            putBits(lit[value].code, lit[value].len);
            continue;
        }
        // value holds length minus 3, which is the index lengthCode expects.
        uint32_t code = g_tables.lengthCode[value];
        putBits(lit[code + kEndBlock + 1].code, lit[code + kEndBlock + 1].len);
        if (kExtraLengthBits[code] != 0) putBits(value - g_tables.baseLength[code], kExtraLengthBits[code]);
        // Distances are tallied from 1, while the distance tables work on distance minus 1.
        --distance;
        code = distanceCodeOf(distance);
        putBits(dist[code].code, dist[code].len);
        if (kExtraDistanceBits[code] != 0) putBits(distance - g_tables.baseDistance[code], kExtraDistanceBits[code]);
    }
    // Every block ends with the end-of-block symbol, even when it has no other symbols.
    putBits(lit[kEndBlock].code, lit[kEndBlock].len);
}

// ---- Bits ----

void ZeeDeflateState::putBits(uint32_t value, int count) {
    // Bits fill from the least significant end. Fewer than 32 bits are held between calls, so a
    // 64-bit buffer never overflows.
    m_bitBuffer |= uint64_t(value) << m_bitCount;
    m_bitCount += count;
    // Each time 32 bits have gathered, four bytes go to pending, least significant first.
    if (m_bitCount >= 32) {
        uint32_t word = static_cast<uint32_t>(m_bitBuffer);
        uint8_t* to = m_pending + m_pendingWrite;
        to[0] = static_cast<uint8_t>(word);
        to[1] = static_cast<uint8_t>(word >> 8);
        to[2] = static_cast<uint8_t>(word >> 16);
        to[3] = static_cast<uint8_t>(word >> 24);
        m_pendingWrite += 4;
        m_bitBuffer >>= 32;
        m_bitCount -= 32;
    }
}

void ZeeDeflateState::flushBitsToByte() {
    // The held bits go out a byte at a time; the last byte is padded with zero bits.
    while (m_bitCount > 0) {
        putByte(static_cast<uint8_t>(m_bitBuffer));
        m_bitBuffer >>= 8;
        m_bitCount -= 8;
    }
    // m_bitCount may have gone negative on the last padded byte, so both are reset.
    m_bitBuffer = 0;
    m_bitCount = 0;
}
