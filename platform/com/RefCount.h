// RefCount.h: the reference count of one component object.
//
// It starts at 1, the reference that the creator holds, so that an object made by a class
// factory can be queried for the caller's interface and released once without ever passing
// through zero early.
#pragma once
#include <atomic>

#include "platform/com/ComTypes.h"

namespace platform {

class RefCount {
public:
    RefCount() = default;
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    ULONG addRef() { return ++m_count; }
    // The count after the release; the owner deletes itself when it is 0.
    ULONG release() { return --m_count; }

private:
    std::atomic<ULONG> m_count{1};
};

}  // namespace platform
