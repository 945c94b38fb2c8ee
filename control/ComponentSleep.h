// ComponentSleep.h: the one way the component blocks its caller for a while.
//
// QuillmarkSubmit pauses after a login and sleeps on request (SleepSec); both go through here, so
// tests replace the sleeper with one that records the request and returns at once.
#pragma once

#include <cstdint>
#include <functional>

class ComponentSleep {
public:
    using Sleeper = std::function<void(int64_t milliseconds)>;

    // Blocks the calling thread for `milliseconds`; a negative count is 0.
    static void sleepMs(int64_t milliseconds);
    // Replaces the sleeper for the process; an empty one puts the real sleep back.
    static void setSleeper(Sleeper sleeper);
};
