// ComModule.h: the server module's count of live objects and of locks.
//
// Every binary that links this library has its own module object, so a component module counts
// only its own objects, even when its host links the same code. DllCanUnloadNow answers from it:
// the module may go once no object and no lock remains. Objects count themselves by holding a
// ModuleObjectCount member; IClassFactory::LockServer takes and drops locks.
#pragma once
#include <atomic>

#include "platform/com/ComTypes.h"

namespace platform {

class ComModule {
public:
    static ComModule& instance();

    void objectCreated() { ++m_objects; }
    void objectDestroyed() { --m_objects; }
    void lock() { ++m_locks; }
    // False, and nothing changed, when no lock is held: a stray unlock must not cancel a real one.
    bool unlock();

    LONG objectCount() const { return m_objects; }
    LONG lockCount() const { return m_locks; }
    // S_OK when neither objects nor locks remain, S_FALSE otherwise.
    HRESULT canUnloadNow() const;

private:
    std::atomic<LONG> m_objects{0};
    std::atomic<LONG> m_locks{0};
};

// Counts its owner as a live object of the module for as long as the owner exists.
class ModuleObjectCount {
public:
    ModuleObjectCount() { ComModule::instance().objectCreated(); }
    ModuleObjectCount(const ModuleObjectCount&) { ComModule::instance().objectCreated(); }
    ModuleObjectCount& operator=(const ModuleObjectCount&) { return *this; }
    ~ModuleObjectCount() { ComModule::instance().objectDestroyed(); }
};

}  // namespace platform
