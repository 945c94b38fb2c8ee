// ExtPtrArray.h: the library's growable array of TolvaneObject pointers.
//
// The array never owns its elements implicitly: destroying it frees the slot array only.
// Callers release elements explicitly, either as objects (deleteAllObjects) or as malloc'd
// blocks such as those detached from StringBuffers (deleteAllRaw). The growth rules below are
// part of the contract (tests pin the capacities): the first append makes 5 slots, and each
// growth adds the step, which then becomes the new capacity up to 100000.
#pragma once
#include <cstdint>

class TolvaneObject;

class ExtPtrArray {
public:
    static constexpr int kDefaultGrowthStep = 5;
    static constexpr int kFirstCapacity = 5;
    static constexpr int kMaxGrowthStep = 100000;

    ExtPtrArray();                       // step 5, no slots yet
    ExtPtrArray(int capacity, int step);  // a value <= 0 becomes 5; zeroed slots of that capacity
    ExtPtrArray(const ExtPtrArray&) = delete;
    ExtPtrArray& operator=(const ExtPtrArray&) = delete;
    virtual ~ExtPtrArray();

    int getCount() const { return m_count; }
    int getCapacity() const { return m_capacity; }
    int getGrowthStep() const { return m_growthStep; }

    TolvaneObject* elementAt(int i) const;  // null outside 0 .. count-1
    TolvaneObject* lastElement() const;     // null when empty

    // Stores `object` last and returns the new count; 0 (nothing stored) when the array
    // cannot grow, for want of memory or because the capacity would not fit 32 bits.
    int append(TolvaneObject* object);
    TolvaneObject* removeAt(int i);  // null, nothing removed, when i is out of range
    TolvaneObject* pop();            // null when empty

    void removeAll();         // forgets the elements without deleting them
    void deleteAllObjects();  // deletes them through the virtual destructor
    void deleteAllRaw();      // frees them with free(), running no destructor

private:
    bool growForOneMore();
    bool reallocate(int64_t capacity);

    int32_t m_growthStep;
    int32_t m_capacity;
    int32_t m_count;
    TolvaneObject** m_slots;
};
