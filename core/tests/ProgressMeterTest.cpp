// ProgressMeterTest.cpp: percent arithmetic, when the callback hears of progress, and how its
// abort request sticks. Time is stepped by hand through the meter's clock hook, so no test
// waits on the real clock.
#include "core/ProgressMeter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Event {
    char kind;  // 'p' for onPercentDone, 'h' for onHeartbeat
    int percent;
    bool operator==(const Event&) const = default;
};

class RecordingCallback : public ProgressCallback {
public:
    void onPercentDone(int percent, bool* abort) override {
        events.push_back({'p', percent});
        if (abortOnNext) {
            *abort = true;
        }
    }
    void onHeartbeat(bool* abort) override {
        events.push_back({'h', 0});
        if (abortOnNext) {
            *abort = true;
        }
    }

    std::vector<Event> events;
    bool abortOnNext = false;
};

class ManualClockMeter : public ProgressMeter {
public:
    ManualClockMeter(ProgressCallback* callback, uint32_t total)
        : ProgressMeter(callback, total), clock(getLastCallbackTick()) {}
    uint32_t clock;

protected:
    uint32_t now() const override { return clock; }
};

TEST(ProgressMeterTest, PercentOf) {
    struct Case {
        uint32_t current;
        uint32_t total;
        uint32_t expected;
    };
    const Case cases[] = {
        {50, 200, 25},
        {1, 0, 100},
        {0, 0, 100},
        {3000000, 6000000, 50},
        {1, 3, 33},
        {0, 7, 0},
        {999999, 1000000, 99},
        {9, 1000001, 0},                  // scaled to 0 / 100000
        {UINT32_MAX, UINT32_MAX, 100},    // current * 100 would not fit 32 bits unscaled
        {50, 20, 250},                    // the formula, not a cap
        {UINT32_MAX, 1, UINT32_MAX},      // saturates instead of wrapping
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressMeter::percentOf(c.current, c.total), c.expected)
            << c.current << " of " << c.total;
    }
}

TEST(ProgressMeterTest, AdvanceReportsGrownPercentAndStopsAtTheTotal) {
    RecordingCallback callback;
    ManualClockMeter meter(&callback, 200);
    bool abort = true;
    meter.advance(50, &abort);
    EXPECT_FALSE(abort);
    meter.advance(1, &abort);    // 51/200 is still 25 percent: no report
    meter.advance(-40, &abort);  // a negative count grows nothing
    EXPECT_EQ(meter.getCurrent(), 51u);
    meter.advance(1000, &abort);
    EXPECT_EQ(meter.getCurrent(), 200u);
    meter.finish(&abort);  // already complete: nothing
    EXPECT_EQ(callback.events, (std::vector<Event>{{'p', 25}, {'p', 100}}));
    EXPECT_FALSE(meter.isAborted());
}

TEST(ProgressMeterTest, FinishAdvancesTheRest) {
    RecordingCallback callback;
    ManualClockMeter meter(&callback, 1000);
    meter.advance(5);
    meter.finish();
    EXPECT_EQ(meter.getCurrent(), 1000u);
    EXPECT_EQ(callback.events, (std::vector<Event>{{'p', 100}}));
}

TEST(ProgressMeterTest, HeartbeatWhenMoreThan300MsPassed) {
    RecordingCallback callback;
    ManualClockMeter meter(&callback, 1000);
    meter.clock += 300;
    meter.advance(1);  // 0 percent, exactly 300 ms: not yet
    EXPECT_TRUE(callback.events.empty());
    meter.clock += 1;
    meter.advance(1);
    EXPECT_EQ(callback.events, (std::vector<Event>{{'h', 0}}));

    // A percent report restarts the interval.
    meter.clock += 200;
    meter.advance(100);
    meter.clock += 250;
    meter.heartbeat();
    EXPECT_EQ(callback.events.size(), 2u);
    meter.clock += 51;
    meter.heartbeat();
    EXPECT_EQ(callback.events, (std::vector<Event>{{'h', 0}, {'p', 10}, {'h', 0}}));
}

TEST(ProgressMeterTest, HeartbeatAcrossTheTickWrap) {
    RecordingCallback callback;
    ManualClockMeter meter(&callback, 1000);
    meter.clock = UINT32_MAX - 100;
    meter.advance(500);  // a percent report remembers the tick
    ASSERT_EQ(callback.events.size(), 1u);
    meter.clock = 150;  // 251 ms later, past the wrap
    meter.heartbeat();
    EXPECT_EQ(callback.events.size(), 1u);
    meter.clock = 250;  // 351 ms later
    meter.heartbeat();
    EXPECT_EQ(callback.events.size(), 2u);
}

TEST(ProgressMeterTest, SetPositionReportsOnlyAGrownPercentAndKeepsTheClock) {
    RecordingCallback callback;
    ManualClockMeter meter(&callback, 400);
    meter.clock += 301;
    meter.setPosition(100);  // no heartbeat from setPosition
    meter.setPosition(40);   // backwards: no report
    EXPECT_EQ(meter.getCurrent(), 40u);
    meter.setPosition(5000);
    EXPECT_EQ(meter.getCurrent(), 400u);
    meter.heartbeat();  // the percent reports did not remember the tick
    EXPECT_EQ(callback.events, (std::vector<Event>{{'p', 25}, {'p', 100}, {'h', 0}}));
}

TEST(ProgressMeterTest, AbortFromTheCallbackSticksUntilTheNextStep) {
    RecordingCallback callback;
    ManualClockMeter meter(&callback, 100);
    callback.abortOnNext = true;
    bool abort = false;
    meter.advance(10, &abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(meter.isAborted());

    callback.abortOnNext = false;
    meter.advance(10, &abort);
    EXPECT_FALSE(abort);
    EXPECT_FALSE(meter.isAborted());

    callback.abortOnNext = true;
    meter.setPosition(50, &abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(meter.isAborted());
    meter.reset(100);
    EXPECT_FALSE(meter.isAborted());
    EXPECT_EQ(meter.getCurrent(), 0u);

    meter.clock += 301;
    meter.heartbeat(&abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(meter.isAborted());
}

TEST(ProgressMeterTest, WorksWithoutACallback) {
    ProgressMeter meter(nullptr, 10);
    bool abort = true;
    meter.advance(3, &abort);
    EXPECT_FALSE(abort);
    meter.heartbeat(&abort);
    meter.setPosition(20, &abort);
    EXPECT_EQ(meter.getCurrent(), 10u);
    meter.finish();
    EXPECT_FALSE(meter.isAborted());
}

}  // namespace
