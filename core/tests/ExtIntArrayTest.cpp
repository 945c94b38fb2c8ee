// ExtIntArrayTest.cpp: growth, addAt and the stack operations of ExtIntArray.
#include "core/ExtIntArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// One checkpoint: after `appends` items, the capacity and growth step that must hold.
struct GrowthCase {
    int appends;  // total appends so far
    int capacity;
    int step;
};

// Appends 0, 1, 2, ... so that the values can be checked after growth.
void expectGrowth(ExtIntArray& array, const std::vector<GrowthCase>& cases) {
    // Items are appended one at a time up to each checkpoint, each holding its own index, so the
    // final loop catches any value moved wrongly during growth.
    for (const GrowthCase& c : cases) {
        while (array.getCount() < c.appends) ASSERT_TRUE(array.append(array.getCount()));
        EXPECT_EQ(array.getCapacity(), c.capacity) << "after " << c.appends << " appends";
        EXPECT_EQ(array.getGrowthStep(), c.step) << "after " << c.appends << " appends";
    }
    for (int i = 0; i < array.getCount(); ++i) ASSERT_EQ(array.elementAt(i), i);
}

std::unique_ptr<ExtIntArray> arrayOf(const std::vector<int>& items) {
    auto array = std::make_unique<ExtIntArray>();
    for (int item : items) array->append(item);
    return array;
}

std::vector<int> itemsOf(const ExtIntArray& array) {
    std::vector<int> out;
    for (int i = 0; i < array.getCount(); ++i) out.push_back(array.elementAt(i));
    return out;
}

}  // namespace

// The default array starts with 80 slots and step 200. The first overflow adds the step (80 to
// 280), and from then on the step follows the capacity, so both double: 560, 1120 and so on. After
// 286720 the step is capped at 500000, giving 573440 and then 1073440.
TEST(ExtIntArrayTest, DefaultArrayDoublesUntilTheStepReachesItsCap) {
    ExtIntArray array;
    expectGrowth(array, {
                            {0, 80, 200},
                            {80, 80, 200},
                            {81, 280, 280},
                            {280, 280, 280},
                            {281, 560, 560},
                            {561, 1120, 1120},
                            {143361, 286720, 286720},
                            {286721, 573440, 500000},
                            {573441, 1073440, 500000},
                        });
}

// A non-positive capacity becomes 2 and a non-positive step becomes 200, so the third append grows
// a 0/0 array to 202. With 6 and 15, the seventh append grows the array to 21, and the step takes
// that value.
TEST(ExtIntArrayTest, SizedConstructorTakesDefaultsForNonPositiveValues) {
    struct Case {
        int capacity, step;
        std::vector<GrowthCase> growth;
    };
    const Case cases[] = {
        {6, 15, {{0, 6, 15}, {6, 6, 15}, {7, 21, 21}}},
        {0, 0, {{0, 2, 200}, {3, 202, 202}}},
        {-3, -7, {{0, 2, 200}}},
        {1, 600000, {{2, 600001, 600000}}},  // a step already above the cap stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", step " << c.step);
        ExtIntArray array(c.capacity, c.step);
        EXPECT_EQ(array.getCount(), 0);
        expectGrowth(array, c.growth);
    }
}

// addAt extends the array with zeros up to the index, then adds `delta` there: on an empty array,
// addAt(3, 5) gives {0, 0, 0, 5}. A negative index, or INT_MAX, returns false and changes nothing.
// The sum wraps, so INT_MAX + 1 gives INT_MIN.
TEST(ExtIntArrayTest, AddAtExtendsWithZerosThenAdds) {
    struct Case {
        std::vector<int> before;
        int index, delta;
        bool result;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{}, 3, 5, true, {0, 0, 0, 5}},
        {{1, 2}, 0, 4, true, {5, 2}},
        {{1, 2}, 2, -1, true, {1, 2, -1}},
        {{1, 2}, -1, 9, false, {1, 2}},
        {{}, INT_MAX, 1, false, {}},
        {{INT_MAX}, 0, 1, true, {INT_MIN}},  // wraps rather than overflowing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "addAt(" << c.index << ", " << c.delta << ")");
        auto array = arrayOf(c.before);
        EXPECT_EQ(array->addAt(c.index, c.delta), c.result);
        EXPECT_EQ(itemsOf(*array), c.after);
    }
}

TEST(ExtIntArrayTest, RemoveAtMovesLaterItemsDown) {
    struct Case {
        int index;
        std::vector<int> after;
    };
    // Indices -1 and 3, the count, are out of range and leave all three items in place.
    const Case cases[] = {
        {0, {20, 30}}, {1, {10, 30}}, {2, {10, 20}}, {-1, {10, 20, 30}}, {3, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "removeAt(" << c.index << ")");
        auto array = arrayOf({10, 20, 30});
        array->removeAt(c.index);
        EXPECT_EQ(itemsOf(*array), c.after);
    }
}

// On an empty array, last, pop and elementAt give 0 rather than failing, so this 0 cannot be told
// from a stored 0. Popping an empty array keeps the count at 0.
TEST(ExtIntArrayTest, StackOperations) {
    ExtIntArray array;
    EXPECT_EQ(array.last(), 0);
    EXPECT_EQ(array.pop(), 0);
    EXPECT_EQ(array.getCount(), 0);
    EXPECT_EQ(array.elementAt(0), 0);

    for (int v : {7, -3, 9}) array.append(v);
    EXPECT_EQ(array.last(), 9);
    for (int expected : {9, -3, 7, 0}) EXPECT_EQ(array.pop(), expected);
    EXPECT_EQ(array.getCount(), 0);
}

TEST(ExtIntArrayTest, CountGreaterThan) {
    auto array = arrayOf({5, -1, 7, 5, 0});
    // Only items strictly greater count: above 5 only the 7; above 4 the two 5s and the 7, making
    // 3; INT_MIN counts all five.
    const std::pair<int, int> cases[] = {{5, 1}, {-2, 5}, {7, 0}, {4, 3}, {INT_MIN, 5}};
    for (auto [value, expected] : cases) {
        EXPECT_EQ(array->countGreaterThan(value), expected) << "greater than " << value;
    }
    EXPECT_EQ(ExtIntArray().countGreaterThan(INT_MIN), 0);
}
