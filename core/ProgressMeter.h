// ProgressMeter.h: progress against a known total, reported to an optional ProgressCallback.
//
// Work that can take long (streams, parsing, socket transfers) accepts a meter and advances it.
// The callback hears of every rise of the whole percent, and of a heartbeat when more than
// 300 ms passed since it last heard anything, so a user interface stays responsive even while
// the percent stands still. An abort asked for by the callback sticks in the meter until the
// next advance, setPosition or reset, so work that was handed the meter can poll isAborted.
#pragma once
#include <cstdint>

#include "core/ProgressCallback.h"

class ProgressMeter {
public:
    static constexpr uint32_t kHeartbeatIntervalMs = 300;

    explicit ProgressMeter(ProgressCallback* callback = nullptr, uint32_t total = 0);
    virtual ~ProgressMeter() = default;

    // 100 when the total is 0; else current * 100 / total after both are scaled down by tens
    // until the total is at most 1000000.
    static uint32_t percentOf(uint32_t current, uint32_t total);

    void reset(uint32_t total);
    // Grows current by `count` (at most to the total; a negative count grows nothing). *abort,
    // when given, receives whether the callback asked to stop.
    void advance(int64_t count, bool* abort = nullptr);
    void setPosition(uint32_t position, bool* abort = nullptr);
    void heartbeat(bool* abort = nullptr);
    void finish(bool* abort = nullptr);
    bool isAborted() const { return m_aborted != 0; }

    uint32_t getTotal() const { return m_total; }
    uint32_t getCurrent() const { return m_current; }
    ProgressCallback* getCallback() const { return m_callback; }
    void setCallback(ProgressCallback* callback) { m_callback = callback; }
    uint32_t getLastCallbackTick() const { return m_lastCallbackTick; }

protected:
    // The clock of the heartbeat rule; tests replace it to step time by hand.
    virtual uint32_t now() const;

private:
    // Moves current to `position` (capped at the total); the new percent when it grew, else 0.
    uint32_t moveTo(uint64_t position);
    void beatIfDue(bool* abort);

    uint32_t m_total;
    uint32_t m_current;
    ProgressCallback* m_callback;
    uint8_t m_aborted;
    uint32_t m_lastCallbackTick;
};
