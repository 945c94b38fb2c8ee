// LeadByteIndex.cpp: probing a decode HashConvert for every one- and two-byte code.
#include "charset/LeadByteIndex.h"

#include <algorithm>
#include <new>
#include <vector>

#include "charset/HashConvert.h"

namespace {

// The unit a found value stands for, or -1 when the value is not exactly one unit.
int32_t unitOf(const unsigned char* value, int length) {
    if (length != 2) return -1;
    return value[0] | value[1] << 8;
}

bool isSurrogate(int32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

const uint16_t LeadByteIndex::kNoPairs[256] = {};

std::unique_ptr<LeadByteIndex> LeadByteIndex::build(const HashConvert& table) {
    std::unique_ptr<LeadByteIndex> index(new (std::nothrow) LeadByteIndex);
    if (!index) return nullptr;
    unsigned char value[255];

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
        if (unit < 0) return nullptr;
        index->m_single[byte] = unit;
        index->m_hasSurrogates |= isSurrogate(unit);
    }

    // Gather the rows first so that they can live in one block.
    std::vector<uint16_t> rows;
    int rowOf[256];
    for (int lead = 0; lead < 256; ++lead) {
        rowOf[lead] = -1;
        for (int trail = 0; trail < 256; ++trail) {
            const unsigned char key[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const int length = table.lookup(key, 2, value);
            if (length == 0) continue;
            const int32_t unit = unitOf(value, length);
            if (unit <= 0) return nullptr;
            index->m_hasSurrogates |= isSurrogate(unit);
            if (rowOf[lead] < 0) {
                rowOf[lead] = static_cast<int>(rows.size() / 256);
                rows.resize(rows.size() + 256, 0);
            }
            rows[rowOf[lead] * 256 + trail] = static_cast<uint16_t>(unit);
        }
    }
    index->m_rowCount = static_cast<uint32_t>(rows.size() / 256);
    if (index->m_rowCount > 0) {
        index->m_rowStore.reset(new (std::nothrow) uint16_t[rows.size()]);
        if (!index->m_rowStore) return nullptr;
        std::copy(rows.begin(), rows.end(), index->m_rowStore.get());
    }
    for (int lead = 0; lead < 256; ++lead) {
        index->m_rows[lead] = rowOf[lead] >= 0 ? index->m_rowStore.get() + rowOf[lead] * 256 : kNoPairs;
    }
    return index;
}

uint64_t LeadByteIndex::memoryBytes() const { return sizeof(LeadByteIndex) + uint64_t(m_rowCount) * 256 * 2; }
