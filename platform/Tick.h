// Tick.h: the millisecond tick count that time-outs, heartbeats and reseeding use.
//
// Like the 32-bit tick of the desktop platform it wraps after about 49.7 days, so two ticks are
// only ever compared through their unsigned difference (tickDifference), never with < or >.
#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t tickCount();

// Milliseconds from `earlier` to `later`, correct across one wrap of the counter.
inline uint32_t tickDifference(uint32_t later, uint32_t earlier) { return later - earlier; }

}  // namespace platform
