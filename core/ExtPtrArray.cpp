// ExtPtrArray.cpp: growth and removal for the object-pointer array.
//
// Slot arrays come from calloc so that fresh slots read as null; sizes are worked out in 64
// bits so that a capacity beyond 32 bits is refused instead of wrapping.
#include "core/ExtPtrArray.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/TolvaneObject.h"

namespace {
int positiveOr(int value, int fallback) {
    return value > 0 ? value : fallback;
}
}  // namespace

ExtPtrArray::ExtPtrArray()
    : m_growthStep(kDefaultGrowthStep), m_capacity(0), m_count(0), m_slots(nullptr) {}

ExtPtrArray::ExtPtrArray(int capacity, int step)
    : m_growthStep(positiveOr(step, kDefaultGrowthStep)), m_capacity(0), m_count(0),
      m_slots(nullptr) {
    reallocate(positiveOr(capacity, kFirstCapacity));
}

ExtPtrArray::~ExtPtrArray() {
    std::free(m_slots);
}

TolvaneObject* ExtPtrArray::elementAt(int i) const {
    if (i < 0 || i >= m_count) {
        return nullptr;
    }
    return m_slots[i];
}

TolvaneObject* ExtPtrArray::lastElement() const {
    return elementAt(m_count - 1);
}

int ExtPtrArray::append(TolvaneObject* object) {
    if (!growForOneMore()) {
        return 0;
    }
    m_slots[m_count++] = object;
    return m_count;
}

// Makes room for element number count + 1 by the growth rule. The step follows the capacity
// so that growth is geometric until the step reaches its cap, then linear.
bool ExtPtrArray::growForOneMore() {
    if (m_slots == nullptr && !reallocate(kFirstCapacity)) {
        return false;
    }
    const int64_t newCount = int64_t{m_count} + 1;
    if (newCount <= m_capacity) {
        return true;
    }
    int64_t capacity = int64_t{m_capacity} + m_growthStep;
    if (capacity <= newCount) {
        capacity = newCount + 1;
    }
    if (!reallocate(capacity)) {
        return false;
    }
    if (m_growthStep < kMaxGrowthStep) {
        m_growthStep = m_capacity < kMaxGrowthStep ? m_capacity : kMaxGrowthStep;
    }
    return true;
}

bool ExtPtrArray::reallocate(int64_t capacity) {
    if (capacity > std::numeric_limits<int32_t>::max() ||
        static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(TolvaneObject*)) {
        return false;
    }
    auto** slots = static_cast<TolvaneObject**>(
        std::calloc(static_cast<size_t>(capacity), sizeof(TolvaneObject*)));
    if (slots == nullptr) {
        return false;
    }
    if (m_count > 0) {
        std::memcpy(slots, m_slots, sizeof(TolvaneObject*) * static_cast<size_t>(m_count));
    }
    std::free(m_slots);
    m_slots = slots;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

TolvaneObject* ExtPtrArray::removeAt(int i) {
    if (i < 0 || i >= m_count) {
        return nullptr;
    }
    TolvaneObject* removed = m_slots[i];
    const int later = m_count - i - 1;
    if (later > 0) {
        std::memmove(m_slots + i, m_slots + i + 1, sizeof(TolvaneObject*) * later);
    }
    --m_count;
    return removed;
}

TolvaneObject* ExtPtrArray::pop() {
    return removeAt(m_count - 1);
}

void ExtPtrArray::removeAll() {
    m_count = 0;
}

void ExtPtrArray::deleteAllObjects() {
    for (int i = 0; i < m_count; ++i) {
        delete m_slots[i];
        m_slots[i] = nullptr;
    }
    m_count = 0;
}

void ExtPtrArray::deleteAllRaw() {
    for (int i = 0; i < m_count; ++i) {
        std::free(m_slots[i]);
        m_slots[i] = nullptr;
    }
    m_count = 0;
}
