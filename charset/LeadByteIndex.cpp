// LeadByteIndex.cpp: probing a decode HashConvert for every one- and two-byte code.
#include "charset/LeadByteIndex.h"

#include <algorithm>
#include <new>
#include <vector>

#include "charset/HashConvert.h"

namespace {

// The unit a found value stands for, or -1 when the value is not exactly one unit.
int32_t unitOf(const unsigned char* value, int length) {
    // Only a 2-byte value is one UTF-16LE unit, low byte first.
    if (length != 2) return -1;
    return value[0] | value[1] << 8;
}

bool isSurrogate(int32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The UTF-8 form of a unit with its length in the top byte (a surrogate gets the form of
// U+FFFD, but indexes with surrogates are not used for UTF-8).
uint32_t utf8Form(int32_t unit) {
    const uint32_t c = isSurrogate(unit) ? 0xFFFD : static_cast<uint32_t>(unit);
    // The length goes in the top byte. Example: U+00E9 gives bytes C3 A9, packed as 0x0200A9C3.
    if (c < 0x80) return c | 1u << 24;
    if (c < 0x800) return (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8 | 2u << 24;
    return (0xE0 | c >> 12) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16 | 3u << 24;
}

}  // namespace

// All-zero rows are shared by every lead that starts no pair, so pair reads 0 for them.
const uint16_t LeadByteIndex::kNoPairs[256] = {};
const uint32_t LeadByteIndex::kNoUtf8Pairs[256] = {};

std::unique_ptr<LeadByteIndex> LeadByteIndex::build(const HashConvert& table) {
    // With nothrow, running out of memory returns null instead of throwing.
    std::unique_ptr<LeadByteIndex> index(new (std::nothrow) LeadByteIndex);
    if (!index) return nullptr;
    unsigned char value[255];
    index->m_longCodeLead = table.getLongCodeLead();

    // Byte 0 always maps to U+0000 without a probe.
    index->m_single[0] = 0;
    for (int byte = 1; byte < 256; ++byte) {
        if (table.isAsciiCompatible() && byte < 0x80) {
            index->m_single[byte] = byte;
            continue;
        }
        const unsigned char key = static_cast<unsigned char>(byte);
        const int length = table.lookup(&key, 1, value);
        if (length == 0) {
            index->m_single[byte] = kNoMapping;
            continue;
        }
        const int32_t unit = unitOf(value, length);
        // A single byte may map to unit 0, but a value that is not one unit refuses the whole
        // table.
        if (unit < 0) return nullptr;
        index->m_single[byte] = unit;
        index->m_hasSurrogates |= isSurrogate(unit);
    }

    // Gather the rows first so that they can live in one block.
    std::vector<uint16_t> rows;
    // Holds each lead's row number within `rows`, or -1 when no two-byte code starts with that
    // lead.
    int rowOf[256];
    for (int lead = 0; lead < 256; ++lead) {
        rowOf[lead] = -1;
        for (int trail = 0; trail < 256; ++trail) {
            const unsigned char key[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const int length = table.lookup(key, 2, value);
            if (length == 0) continue;
            const int32_t unit = unitOf(value, length);
            // Unit 0 is refused here because 0 in a row means "no code".
            if (unit <= 0) return nullptr;
            index->m_hasSurrogates |= isSurrogate(unit);
            // A row is added only when its lead's first code is found, so rows are numbered in
            // lead order. Example: if 0x81 is the first lead with codes, it gets row 0, and trail
            // 0x40 lands at rows[0x40].
            if (rowOf[lead] < 0) {
                rowOf[lead] = static_cast<int>(rows.size() / 256);
                rows.resize(rows.size() + 256, 0);
            }
            rows[rowOf[lead] * 256 + trail] = static_cast<uint16_t>(unit);
        }
    }
    index->m_rowCount = static_cast<uint32_t>(rows.size() / 256);
    if (index->m_rowCount > 0) {
        // The rows go into a fixed array so that the row pointers taken from it stay valid.
        index->m_rowStore.reset(new (std::nothrow) uint16_t[rows.size()]);
        if (!index->m_rowStore) return nullptr;
        std::copy(rows.begin(), rows.end(), index->m_rowStore.get());
    }
    index->m_utf8RowStore.reset(new (std::nothrow) uint32_t[rows.size()]);
    // With no rows nothing points into this store, so a failed allocation matters only when rows
    // exist.
    if (index->m_rowCount > 0 && !index->m_utf8RowStore) return nullptr;
    // Entries with no code stay 0, which also means "no mapping" in the UTF-8 rows.
    for (size_t i = 0; i < rows.size(); ++i) index->m_utf8RowStore[i] = rows[i] ? utf8Form(rows[i]) : 0;
    for (int lead = 0; lead < 256; ++lead) {
        const bool hasRow = rowOf[lead] >= 0;
        index->m_rows[lead] = hasRow ? index->m_rowStore.get() + rowOf[lead] * 256 : kNoPairs;
        index->m_utf8Rows[lead] = hasRow ? index->m_utf8RowStore.get() + rowOf[lead] * 256 : kNoUtf8Pairs;
        const int32_t single = index->m_single[lead];
        // Byte 0 maps to U+0000, whose packed form is 1 << 24, so it is still told apart from a
        // missing mapping.
        index->m_utf8Single[lead] = single == kNoMapping ? 0 : utf8Form(single);
    }
    return index;
}

// Counts the object plus 2 + 4 bytes for each of the 256 entries in every row; the temporary
// vector used while building is gone by then.
uint64_t LeadByteIndex::memoryBytes() const { return sizeof(LeadByteIndex) + uint64_t(m_rowCount) * 256 * (2 + 4); }
