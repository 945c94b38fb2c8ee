// FileLock.cpp: flock(2) with a bounded wait, polled, since a blocking flock cannot be given a
// time-out without signals.
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/LastError.h"

namespace platform {

namespace {

// Short pauses first: a holder that saves a small file lets go within a millisecond or so.
constexpr auto kFirstPause = std::chrono::microseconds(100);
constexpr auto kLongestPause = std::chrono::milliseconds(2);

// False with errno kept when the lock is held elsewhere or the call failed.
bool tryLock(int handle) {
    int result;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

FileLock::~FileLock() { release(); }

bool FileLock::acquire(const char* path, int timeoutMs) {
    release();
    if (path == nullptr) {
        setLastError(EINVAL);
        return false;
    }
    // O_NONBLOCK: opening a FIFO put in the directory's place must not wait for a writer.
    int handle;
    do {
        handle = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        captureErrno();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    auto pause = std::chrono::duration_cast<std::chrono::microseconds>(kFirstPause);
    for (;;) {
        if (tryLock(handle)) {
            m_handle = handle;
            return true;
        }
        const int code = errno;
        const auto now = std::chrono::steady_clock::now();
        if (code != EWOULDBLOCK || now >= deadline) {
            ::close(handle);
            setLastError(code);
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
    }
}

void FileLock::release() {
    if (m_handle < 0) return;
    // Closing the only descriptor of the open file description releases its lock.
    ::close(m_handle);
    m_handle = -1;
}

}  // namespace platform
