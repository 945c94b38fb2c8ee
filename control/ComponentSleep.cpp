// ComponentSleep.cpp: the real sleep, and the slot a test's sleeper takes.
#include "control/ComponentSleep.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

ComponentSleep::Sleeper& sleeperSlot() {
    static ComponentSleep::Sleeper slot;
    return slot;
}

}  // namespace

void ComponentSleep::sleepMs(int64_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    if (sleeperSlot()) {
        sleeperSlot()(milliseconds);
        return;
    }
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ComponentSleep::setSleeper(Sleeper sleeper) { sleeperSlot() = std::move(sleeper); }
