// HuffmanTable.cpp: building the inflater's decoding tables from code lengths.
//
// The code is canonical (RFC 1951 section 3.2.2): codes of one length are consecutive and in
// symbol order, and each length's first code follows the last code of the length before it. So
// walking the symbols sorted by (length, symbol) hands out the codes in increasing order, and
// the codes that share a first-level prefix come one after another, which lets every sub-table
// be sized when its first code is met. The walk runs twice: once to count the entries, so the
// block is allocated exactly once, and once to fill it.
#include "compression/HuffmanTable.h"

#include <new>

namespace {

constexpr uint8_t kMaxExtraBits = 13;

struct Alphabet {
    int simpleCount;
    const uint16_t* bases;
    const uint8_t* extraBits;
};

// The symbols that have a code, in canonical order, and how many there are of each length.
struct CodeSet {
    uint16_t lengthCount[HuffmanTable::kMaxCodeLength + 1] = {};
    uint16_t sorted[HuffmanTable::kMaxSymbols] = {};
    int used = 0;
    int minLength = 0;
    int maxLength = 0;
};

bool collectCodes(const uint8_t* lengths, int count, CodeSet& set) {
    for (int symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] > HuffmanTable::kMaxCodeLength) return false;
        ++set.lengthCount[lengths[symbol]];
    }
    set.used = count - set.lengthCount[0];
    uint16_t next[HuffmanTable::kMaxCodeLength + 1] = {};
    for (int length = 1; length < HuffmanTable::kMaxCodeLength; ++length)
        next[length + 1] = uint16_t(next[length] + set.lengthCount[length]);
    for (int symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] != 0) set.sorted[next[lengths[symbol]]++] = uint16_t(symbol);
    for (int length = HuffmanTable::kMaxCodeLength; length >= 1; --length)
        if (set.lengthCount[length] != 0) set.minLength = length;
    for (int length = 1; length <= HuffmanTable::kMaxCodeLength; ++length)
        if (set.lengthCount[length] != 0) set.maxLength = length;
    return true;
}

// Kraft's inequality decides the result: the code space left after every length is given out.
int completeness(const CodeSet& set) {
    int left = 1;
    for (int length = 1; length <= HuffmanTable::kMaxCodeLength; ++length) {
        left = (left << 1) - set.lengthCount[length];
        if (left < 0) return 2;
    }
    // One symbol of one bit is how a compressor writes a code with a single member (a block of
    // only literals needs no distance); zlib writes it so, and it must decode.
    if (left > 0 && !(set.used == 1 && set.lengthCount[1] == 1)) return 1;
    return 0;
}

unsigned reverseBits(unsigned code, int length) {
    unsigned reversed = 0;
    for (int bit = 0; bit < length; ++bit, code >>= 1) reversed = (reversed << 1) | (code & 1);
    return reversed;
}

uint32_t symbolEntry(const Alphabet& alphabet, int symbol, unsigned bits) {
    using T = HuffmanTable;
    if (symbol < alphabet.simpleCount)
        return T::makeEntry(bits, symbol == 256 ? T::kOpEndOfBlock : T::kOpLiteral, unsigned(symbol));
    int index = symbol - alphabet.simpleCount;
    unsigned extra = alphabet.extraBits[index];
    if (extra > kMaxExtraBits) return T::makeEntry(bits, T::kOpInvalid, 0);
    return T::makeEntry(bits, extra, alphabet.bases[index]);
}

// Writes `entry` at every index below `size` whose low bits equal `index` (a code shorter than
// the table width owns every pattern that begins with it).
void replicate(uint32_t* table, unsigned index, unsigned stride, unsigned size, uint32_t entry) {
    for (unsigned i = index; i < size; i += stride) table[i] = entry;
}

// The width of the sub-table that begins with a code `firstBits` longer than the first level:
// grown until the codes still to be placed fill it, so that every code of this prefix fits.
unsigned subTableBits(const uint16_t* remaining, unsigned firstBits, int root, int maxLength) {
    unsigned bits = firstBits;
    int left = 1 << bits;
    while (root + int(bits) < maxLength) {
        left -= remaining[root + bits];
        if (left <= 0) break;
        ++bits;
        left <<= 1;
    }
    return bits;
}

// Places every code; with `table` null only counts the entries the table needs.
uint32_t layOut(const CodeSet& set, int root, const Alphabet& alphabet, uint32_t* table) {
    using T = HuffmanTable;
    uint16_t remaining[T::kMaxCodeLength + 1];
    for (int length = 0; length <= T::kMaxCodeLength; ++length) remaining[length] = set.lengthCount[length];
    const unsigned rootSize = 1u << root;
    uint32_t used = rootSize;
    if (table) replicate(table, 0, 1, rootSize, T::makeEntry(unsigned(root), T::kOpInvalid, 0));
    unsigned code = 0;
    unsigned prefix = rootSize;  // no sub-table open yet
    uint32_t subStart = 0;
    unsigned subBits = 0;
    int next = 0;
    for (int length = 1; length <= T::kMaxCodeLength; ++length, code <<= 1) {
        for (int n = 0; n < set.lengthCount[length]; ++n, ++code) {
            int symbol = set.sorted[next++];
            unsigned reversed = reverseBits(code, length);
            if (length <= root) {
                if (table) replicate(table, reversed, 1u << length, rootSize, symbolEntry(alphabet, symbol, length));
                --remaining[length];
                continue;
            }
            unsigned low = reversed & (rootSize - 1);
            if (low != prefix) {
                prefix = low;
                subBits = subTableBits(remaining, unsigned(length - root), root, set.maxLength);
                subStart = used;
                used += 1u << subBits;
                if (table) {
                    table[low] = T::makeEntry(unsigned(root), T::kOpLiteral + subBits, subStart);
                    replicate(table + subStart, 0, 1, 1u << subBits, T::makeEntry(subBits, T::kOpInvalid, 0));
                }
            }
            if (table)
                replicate(table + subStart, reversed >> root, 1u << (length - root), 1u << subBits,
                          symbolEntry(alphabet, symbol, unsigned(length - root)));
            --remaining[length];
        }
    }
    return used;
}

}  // namespace

HuffmanTable::~HuffmanTable() { release(); }

bool HuffmanTable::resize(uint32_t count, int lookupBits) {
    if (count > m_capacity) {
        uint32_t* block = new (std::nothrow) uint32_t[count];
        if (block == nullptr) {
            m_size = 0;
            return false;
        }
        delete[] m_entries;
        m_entries = block;
        m_capacity = count;
    }
    m_size = count;
    m_lookupBits = lookupBits;
    return true;
}

void HuffmanTable::release() {
    delete[] m_entries;
    m_entries = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_lookupBits = 0;
}

int buildHuffmanTable(const uint8_t* lengths, int count, int simpleCount, const uint16_t* bases,
                      const uint8_t* extraBits, HuffmanTable& table, int& lookupBits) {
    table.resize(0, 0);
    if (lengths == nullptr || count <= 0 || count > HuffmanTable::kMaxSymbols) return 2;
    if (simpleCount < count && (bases == nullptr || extraBits == nullptr)) return 2;
    CodeSet set;
    if (!collectCodes(lengths, count, set)) return 2;
    if (set.used == 0) return 0;
    int result = completeness(set);
    if (result == 2) return 2;
    int root = lookupBits;
    if (root > set.maxLength) root = set.maxLength;
    if (root < set.minLength) root = set.minLength;
    lookupBits = root;
    const Alphabet alphabet{simpleCount, bases, extraBits};
    if (!table.resize(layOut(set, root, alphabet, nullptr), root)) return 2;
    layOut(set, root, alphabet, table.mutableEntries());
    return result;
}

void freeHuffmanTable(HuffmanTable& table) { table.release(); }
