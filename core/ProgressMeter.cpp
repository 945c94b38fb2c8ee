// ProgressMeter.cpp: percent steps, the heartbeat rule and the sticky abort flag.
//
// Ticks wrap after about 49.7 days, so the heartbeat compares them only by unsigned difference.
#include "core/ProgressMeter.h"

#include <algorithm>

#include "platform/Tick.h"

ProgressMeter::ProgressMeter(ProgressCallback* callback, uint32_t total)
    : m_total(total),
      m_current(0),
      m_callback(callback),
      m_aborted(0),
      m_lastCallbackTick(platform::tickCount()) {}

uint32_t ProgressMeter::now() const {
    return platform::tickCount();
}

uint32_t ProgressMeter::percentOf(uint32_t current, uint32_t total) {
    if (total == 0) {
        return 100;
    }
    // Example: current 2500000 and total 5000000 scale once to 250000 and 500000, giving 50.
    // Dropped low digits only truncate the result.
    while (total > 1000000) {
        current /= 10;
        total /= 10;
    }
    // In 64 bits: a current far above a small total would wrap a 32-bit product.
    uint64_t percent = uint64_t(current) * 100 / total;
    // The cap matters when current exceeds total: current 4000000000 over total 1 gives
    // 400000000000.
    return uint32_t(std::min<uint64_t>(percent, UINT32_MAX));
}

void ProgressMeter::reset(uint32_t total) {
    m_current = 0;
    m_total = total;
    m_aborted = 0;
}

uint32_t ProgressMeter::moveTo(uint64_t position) {
    uint32_t before = percentOf(m_current, m_total);
    m_current = uint32_t(std::min<uint64_t>(position, m_total));
    uint32_t after = percentOf(m_current, m_total);
    // Since `after` must exceed `before`, a growth is at least 1, so 0 reliably means no rise. A
    // move backwards also returns 0.
    return after > before ? after : 0;
}

void ProgressMeter::advance(int64_t count, bool* abort) {
    bool local = false;
    bool* flag = abort ? abort : &local;
    *flag = false;
    m_aborted = 0;
    uint64_t growth = count > 0 ? uint64_t(count) : 0;
    uint32_t grownPercent = moveTo(uint64_t(m_current) + growth);
    if (!m_callback) {
        return;
    }
    if (grownPercent != 0) {
        // A percent report restarts the heartbeat clock, so the next heartbeat comes only 300 ms
        // after it.
        m_lastCallbackTick = now();
        m_callback->onPercentDone(int(grownPercent), flag);
    } else {
        beatIfDue(flag);
    }
    if (*flag) {
        m_aborted = 1;
    }
}

void ProgressMeter::setPosition(uint32_t position, bool* abort) {
    bool local = false;
    bool* flag = abort ? abort : &local;
    *flag = false;
    m_aborted = 0;
    uint32_t grownPercent = moveTo(position);
    if (m_callback && grownPercent != 0) {
        // Unlike advance, this leaves the heartbeat clock alone.
        m_callback->onPercentDone(int(grownPercent), flag);
    }
    if (*flag) {
        m_aborted = 1;
    }
}

void ProgressMeter::heartbeat(bool* abort) {
    bool requested = false;
    beatIfDue(&requested);
    // Only a new request sets the sticky flag; an earlier abort is not cleared here.
    if (requested) {
        m_aborted = 1;
    }
    if (abort) {
        *abort = requested;
    }
}

void ProgressMeter::beatIfDue(bool* abort) {
    if (!m_callback) {
        return;
    }
    uint32_t tick = now();
    // The wait must exceed the interval, so exactly 300 ms is not enough.
    if (platform::tickDifference(tick, m_lastCallbackTick) <= kHeartbeatIntervalMs) {
        return;
    }
    m_lastCallbackTick = tick;
    m_callback->onHeartbeat(abort);
}

void ProgressMeter::finish(bool* abort) {
    // Advancing the remainder lets the last percent rise reach the callback. At or past the total
    // only *abort is cleared, and the sticky flag stays.
    if (m_current < m_total) {
        advance(int64_t(m_total - m_current), abort);
    } else if (abort) {
        *abort = false;
    }
}
