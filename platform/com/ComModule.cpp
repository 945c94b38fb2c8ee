// ComModule.cpp: the module object of this binary.
#include "platform/com/ComModule.h"

namespace platform {

ComModule& ComModule::instance() {
    static ComModule module;
    return module;
}

// A failed exchange reloads `current`, so concurrent unlocks never drive the count below zero; at
// zero the loop ends with false.
bool ComModule::unlock() {
    LONG current = m_locks.load();
    while (current > 0) {
        if (m_locks.compare_exchange_weak(current, current - 1)) return true;
    }
    return false;
}

HRESULT ComModule::canUnloadNow() const { return m_objects == 0 && m_locks == 0 ? S_OK : S_FALSE; }

}  // namespace platform
