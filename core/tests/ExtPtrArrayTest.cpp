// ExtPtrArrayTest.cpp: growth, removal and the two ways of releasing elements of ExtPtrArray.
#include "core/ExtPtrArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/StringBuffer.h"
#include "core/TolvaneInt.h"

namespace {

// Counts its own destruction so that tests can tell deleted elements from forgotten ones.
class CountedObject : public TolvaneObject {
public:
    explicit CountedObject(int* deletions) : m_deletions(deletions) {}
    ~CountedObject() override { ++*m_deletions; }

private:
    // The counter belongs to the test and must outlive the object.
    int* m_deletions;
};

struct GrowthCase {
    int appends;  // total appends so far
    int capacity;
    int step;
};

void appendUpTo(ExtPtrArray& array, int appends) {
    while (array.getCount() < appends) {
        const int expected = array.getCount() + 1;
        // append returns the new count, and this is checked on every appended null.
        ASSERT_EQ(array.append(nullptr), expected);
    }
}

void expectGrowth(ExtPtrArray& array, const std::vector<GrowthCase>& cases) {
    for (const GrowthCase& c : cases) {
        appendUpTo(array, c.appends);
        EXPECT_EQ(array.getCapacity(), c.capacity) << "after " << c.appends << " appends";
        EXPECT_EQ(array.getGrowthStep(), c.step) << "after " << c.appends << " appends";
    }
}

// Holds TolvaneInts 0 .. count-1 and deletes them at the end of the test.
class FilledArray {
public:
    explicit FilledArray(int count) {
        for (int i = 0; i < count; ++i) array.append(new TolvaneInt(i));
    }
    // Destroying the array deletes no elements, so this destructor frees the TolvaneInts with
    // deleteAllObjects.
    ~FilledArray() { array.deleteAllObjects(); }

    std::vector<int> values() const {
        std::vector<int> out;
        for (int i = 0; i < array.getCount(); ++i) {
            out.push_back(static_cast<TolvaneInt*>(array.elementAt(i))->getValue());
        }
        return out;
    }

    ExtPtrArray array;
};

// -1 stands for a null element or result, which no stored value uses.
int valueOf(TolvaneObject* object) {
    return object ? static_cast<TolvaneInt*>(object)->getValue() : -1;
}

}  // namespace

// There are no slots until the first append, which allocates 5. After that, capacity doubles and
// the step follows it (10, 20, 40 ...) until the step is capped at 100000 after 81920, giving
// 163840, 263840 and 363840.
TEST(ExtPtrArrayTest, DefaultArrayDoublesUntilTheStepReachesItsCap) {
    ExtPtrArray array;
    expectGrowth(array, {
                            {0, 0, 5},
                            {1, 5, 5},
                            {5, 5, 5},
                            {6, 10, 10},
                            {10, 10, 10},
                            {11, 20, 20},
                            {21, 40, 40},
                            {41, 80, 80},
                            {40961, 81920, 81920},
                            {81921, 163840, 100000},
                            {163841, 263840, 100000},
                            {263841, 363840, 100000},
                        });
}

TEST(ExtPtrArrayTest, SizedConstructorTakesDefaultsForNonPositiveValues) {
    struct Case {
        int capacity, step;
        std::vector<GrowthCase> growth;
    };
    // Non-positive values give the default start: 5 slots on the first append with step 5. A 3/2
    // array grows to 5 on the fourth append; a 3/1 array also ends at 5, because 3 + 1 does not
    // exceed the count.
    const Case cases[] = {
        {0, 0, {{0, 5, 5}, {6, 10, 10}}},
        {-4, -1, {{0, 5, 5}, {6, 10, 10}}},
        {2, 7, {{1, 2, 7}, {2, 2, 7}, {3, 9, 9}}},  // existing slots: no 5-slot start
        {3, 2, {{3, 3, 2}, {4, 5, 5}}},
        {3, 1, {{4, 5, 5}}},  // capacity + step not beyond the count: count + 1
        {10, 200000, {{11, 200010, 200000}}},  // a step already above the cap stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", step " << c.step);
        ExtPtrArray array(c.capacity, c.step);
        EXPECT_EQ(array.getCount(), 0);
        expectGrowth(array, c.growth);
    }
}

TEST(ExtPtrArrayTest, ElementsSurviveGrowthInOrder) {
    FilledArray filled(26);
    std::vector<int> expected(26);
    for (int i = 0; i < 26; ++i) expected[i] = i;
    EXPECT_EQ(filled.values(), expected);
    EXPECT_EQ(valueOf(filled.array.lastElement()), 25);
}

TEST(ExtPtrArrayTest, OutOfRangeReadsGiveNull) {
    ExtPtrArray empty;
    // Every read from an empty array gives null, as does any index outside 0 to count-1.
    EXPECT_EQ(empty.elementAt(0), nullptr);
    EXPECT_EQ(empty.lastElement(), nullptr);
    EXPECT_EQ(empty.pop(), nullptr);
    EXPECT_EQ(empty.removeAt(0), nullptr);

    FilledArray filled(3);
    EXPECT_EQ(filled.array.elementAt(-1), nullptr);
    EXPECT_EQ(filled.array.elementAt(3), nullptr);
    EXPECT_EQ(valueOf(filled.array.elementAt(2)), 2);
}

TEST(ExtPtrArrayTest, RemoveAtMovesLaterElementsDown) {
    struct Case {
        int index;
        int removed;  // -1: null returned
        std::vector<int> remaining;
    };
    const Case cases[] = {
        {2, 2, {0, 1}},  {0, 0, {1, 2}},       {1, 1, {0, 2}},
        {-1, -1, {0, 1, 2}}, {3, -1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "removeAt(" << c.index << ")");
        FilledArray filled(3);
        // removeAt hands the removed element to the caller, who deletes it; an out-of-range index
        // returns null and changes nothing. The capacity stays 5, so removal never shrinks the
        // block.
        TolvaneObject* removed = filled.array.removeAt(c.index);
        EXPECT_EQ(valueOf(removed), c.removed);
        EXPECT_EQ(filled.values(), c.remaining);
        EXPECT_EQ(filled.array.getCapacity(), 5);
        delete removed;
    }
}

TEST(ExtPtrArrayTest, PopTakesElementsLastFirst) {
    FilledArray filled(3);
    for (int expected : {2, 1, 0}) {
        // pop hands the last element to the caller, which is why each popped element is deleted
        // here.
        TolvaneObject* popped = filled.array.pop();
        EXPECT_EQ(valueOf(popped), expected);
        delete popped;
    }
    EXPECT_EQ(filled.array.getCount(), 0);
    EXPECT_EQ(filled.array.pop(), nullptr);
}

TEST(ExtPtrArrayTest, ReleasingElements) {
    int deletions = 0;
    std::vector<TolvaneObject*> objects;
    {
        ExtPtrArray array;
        for (int i = 0; i < 3; ++i) objects.push_back(new CountedObject(&deletions));
        for (TolvaneObject* object : objects) array.append(object);

        // removeAll only drops the pointers, which is why the same objects can be appended again
        // below.
        array.removeAll();  // forgets them only
        EXPECT_EQ(array.getCount(), 0);
        EXPECT_EQ(deletions, 0);

        for (TolvaneObject* object : objects) array.append(object);
        array.append(nullptr);
        // deleteAllObjects deletes the three objects and copes with the null among them; the count
        // of deletions then stays 3 through the array's destruction.
        array.deleteAllObjects();
        EXPECT_EQ(array.getCount(), 0);
        EXPECT_EQ(deletions, 3);
    }
    EXPECT_EQ(deletions, 3) << "the destructor must not delete elements";
}

TEST(ExtPtrArrayTest, DeleteAllRawFreesMallocBlocks) {
    ExtPtrArray array;
    StringBuffer text("detached text");
    // deleteAllRaw frees malloc blocks, so the detached StringBuffer data and the raw block are
    // stored through a cast only to hold their pointers.
    array.append(reinterpret_cast<TolvaneObject*>(text.detachData()));
    array.append(nullptr);
    array.append(static_cast<TolvaneObject*>(std::malloc(64)));
    array.deleteAllRaw();  // the sanitizer build catches a mismatched or missing free
    EXPECT_EQ(array.getCount(), 0);
}
