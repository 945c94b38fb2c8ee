// ExtIntArray.h: the library's growable array of signed 32-bit integers, also used as a stack.
//
// The item block always exists (from construction on) and new items are not zeroed. When full
// the array grows by its step, and the step then becomes the new capacity up to 500000, so a
// default array holds 80, 280, 560, 1120, ... items; tests pin these capacities.
#pragma once
#include <cstdint>

class ExtIntArray {
public:
    static constexpr int kDefaultCapacity = 80;
    static constexpr int kDefaultGrowthStep = 200;
    static constexpr int kSmallCapacity = 2;
    static constexpr int kMaxGrowthStep = 500000;

    ExtIntArray();  // capacity 80, step 200
    // A capacity <= 0 becomes 2, a step <= 0 the default step.
    ExtIntArray(int capacity, int step);
    ExtIntArray(const ExtIntArray&) = delete;
    ExtIntArray& operator=(const ExtIntArray&) = delete;
    virtual ~ExtIntArray();

    int getCount() const { return m_count; }
    int getCapacity() const { return m_capacity; }
    int getGrowthStep() const { return m_growthStep; }
    int elementAt(int i) const;  // 0 outside 0 .. count-1

    // False, nothing changed, when the array cannot grow (no memory, or a capacity that
    // would not fit 32 bits).
    bool append(int value);
    // Appends zeros until item i exists, then adds delta to it (wrapping like unsigned
    // arithmetic). False, the items unchanged, for a negative i or when the array cannot grow.
    bool addAt(int i, int delta);
    void removeAt(int i);  // nothing when i is out of range
    // Room for at least `capacity` items; false, nothing changed, when the array cannot grow.
    bool reserve(int64_t capacity) { return capacity <= m_capacity || reallocate(capacity); }

    int last() const;  // 0 when empty
    int pop();         // 0 when empty
    int countGreaterThan(int value) const;

private:
    bool growForOneMore();
    bool reallocate(int64_t capacity);

    int32_t m_growthStep;
    int32_t m_capacity;
    int32_t m_count;
    int32_t* m_items;
};
