// ExtIntArray.cpp: growth and stack operations of the integer array.
//
// Sizes are worked out in 64 bits so that a capacity beyond 32 bits is refused instead of
// wrapping. Items are copied into a fresh block on growth (not realloc'd) so that a failed
// allocation leaves the old block and its items untouched.
#include "core/ExtIntArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

ExtIntArray::ExtIntArray()
    : m_growthStep(kDefaultGrowthStep), m_capacity(0), m_count(0), m_items(nullptr) {
    reallocate(kDefaultCapacity);
}

ExtIntArray::ExtIntArray(int capacity, int step)
    : m_growthStep(step > 0 ? step : kDefaultGrowthStep), m_capacity(0), m_count(0),
      m_items(nullptr) {
    reallocate(capacity > 0 ? capacity : kSmallCapacity);
}

ExtIntArray::~ExtIntArray() {
    std::free(m_items);
}

int ExtIntArray::elementAt(int i) const {
    if (i < 0 || i >= m_count) {
        return 0;
    }
    return m_items[i];
}

bool ExtIntArray::append(int value) {
    if (!growForOneMore()) {
        return false;
    }
    m_items[m_count++] = value;
    return true;
}

bool ExtIntArray::growForOneMore() {
    if (int64_t{m_count} + 1 <= m_capacity) {
        return true;
    }
    if (!reallocate(int64_t{m_capacity} + m_growthStep)) {
        return false;
    }
    if (m_growthStep < kMaxGrowthStep) {
        m_growthStep = std::min(m_capacity, kMaxGrowthStep);
    }
    return true;
}

bool ExtIntArray::reallocate(int64_t capacity) {
    if (capacity > std::numeric_limits<int32_t>::max() ||
        static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(int32_t)) {
        return false;
    }
    auto* items = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(capacity)));
    if (items == nullptr) {
        return false;
    }
    if (m_count > 0) {
        std::memcpy(items, m_items, sizeof(int32_t) * static_cast<size_t>(m_count));
    }
    std::free(m_items);
    m_items = items;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

bool ExtIntArray::addAt(int i, int delta) {
    // Item INT_MAX would need a count beyond 32 bits; refusing it up front keeps a failed
    // call from leaving zeros behind.
    if (i < 0 || i == std::numeric_limits<int>::max()) {
        return false;
    }
    const int countBefore = m_count;
    while (m_count <= i) {
        if (!append(0)) {
            m_count = countBefore;
            return false;
        }
    }
    m_items[i] = static_cast<int32_t>(static_cast<uint32_t>(m_items[i]) + static_cast<uint32_t>(delta));
    return true;
}

void ExtIntArray::removeAt(int i) {
    if (i < 0 || i >= m_count) {
        return;
    }
    const int later = m_count - i - 1;
    if (later > 0) {
        std::memmove(m_items + i, m_items + i + 1, sizeof(int32_t) * later);
    }
    --m_count;
}

int ExtIntArray::last() const {
    return elementAt(m_count - 1);
}

int ExtIntArray::pop() {
    const int value = last();
    if (m_count > 0) {
        --m_count;
    }
    return value;
}

int ExtIntArray::countGreaterThan(int value) const {
    return static_cast<int>(std::count_if(m_items, m_items + m_count,
                                          [value](int32_t item) { return item > value; }));
}
