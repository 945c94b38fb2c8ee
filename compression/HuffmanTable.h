// HuffmanTable.h: the two-level decoding tables of the inflater.
//
// A deflate code is read least significant bit first, so a table is indexed by the next
// `lookupBits` bits of input (the code bit-reversed). Codes no longer than that resolve in one
// lookup; the entries of longer codes link to a sub-table indexed by the bits that follow.
// Entries are packed into 32 bits so that the decoding loop keeps the whole table in cache:
//
//   bits 0-7   the number of input bits the entry accounts for at its level
//   bits 8-15  the operation: 0-13 a length or distance with that many extra bits, 15 the end
//              of the block, 16 a literal, 17-31 a link to a sub-table of (operation - 16)
//              bits, 99 no code (corrupt input)
//   bits 16-31 the literal, the base of the length or distance, or the sub-table's offset
//
// An entry that holds no code still counts the full width of its level, so that a decoder
// which has fewer bits than that knows it must wait for input rather than call the data
// corrupt.
#pragma once
#include <cstdint>

class HuffmanTable {
public:
    static constexpr unsigned kOpEndOfBlock = 15;
    static constexpr unsigned kOpLiteral = 16;
    static constexpr unsigned kOpInvalid = 99;
    static constexpr int kMaxCodeLength = 15;
    static constexpr int kMaxSymbols = 320;

    HuffmanTable() = default;
    HuffmanTable(const HuffmanTable&) = delete;
    HuffmanTable& operator=(const HuffmanTable&) = delete;
    virtual ~HuffmanTable();

    static constexpr uint32_t makeEntry(unsigned bits, unsigned op, unsigned value) {
        return bits | op << 8 | value << 16;
    }
    static constexpr unsigned entryBits(uint32_t entry) { return entry & 0xFF; }
    static constexpr unsigned entryOp(uint32_t entry) { return (entry >> 8) & 0xFF; }
    static constexpr unsigned entryValue(uint32_t entry) { return entry >> 16; }
    static constexpr bool isLink(unsigned op) { return op > kOpLiteral && op < 32; }

    const uint32_t* entries() const { return m_entries; }
    uint32_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    int lookupBits() const { return m_lookupBits; }

    // Makes room for `count` entries (keeping the block when it is large enough) and sets the
    // size; false, with the table empty, when the memory cannot be had.
    bool resize(uint32_t count, int lookupBits);
    uint32_t* mutableEntries() { return m_entries; }
    // Empties the table and gives its memory back.
    void release();

private:
    uint32_t* m_entries = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    int m_lookupBits = 0;
};

// Builds the decoding table of a canonical code from its code lengths (0 = symbol unused).
// Symbols below `simpleCount` are literals (symbol 256 the end of block); symbol s above them
// takes bases[s - simpleCount] and extraBits[s - simpleCount] (99 marks a symbol that is not
// allowed). `lookupBits` is the first-level width asked for; it comes back lowered to the
// longest code or raised to the shortest. Results: 0 a complete code (a single code of length 1
// counts as complete) or no code at all (the table is then empty); 1 an incomplete code, built
// with the unused bit patterns marked as no code; 2 an over-subscribed code or bad arguments,
// no table.
int buildHuffmanTable(const uint8_t* lengths, int count, int simpleCount, const uint16_t* bases,
                      const uint8_t* extraBits, HuffmanTable& table, int& lookupBits);

void freeHuffmanTable(HuffmanTable& table);
