// FirstSerialTest.cpp: runs alone in its own process, so the objects it makes are the first ones.
#include <gtest/gtest.h>

#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

TEST(TolvaneObjectSerial, CounterStartsAtOneHundredAndCountsEveryObject) {
    TolvaneObject first;
    StringBuffer second;
    TolvaneObject copyOfFirst(first);
    EXPECT_EQ(first.getSerial(), 100);
    EXPECT_EQ(second.getSerial(), 101);
    EXPECT_EQ(copyOfFirst.getSerial(), 102);  // a copy is a new object with a serial of its own
}
