// FileLock.h: an exclusive advisory lock on a file or directory, respected by the threads of one
// process as by other processes, taken with a bounded wait.
//
// flock(2) locks belong to an open file description, and each FileLock opens the path afresh, so
// two threads exclude each other just as two processes do (fcntl record locks belong to the
// process and would let its threads through). The lock keeps out only those who take it too.
// Locking a directory, which stays while the files in it are replaced by rename, serialises the
// writers of those files without a lock file of its own.
#pragma once

namespace platform {

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();  // releases the lock

    // Takes the lock on `path`, an existing file or directory, waiting at most `timeoutMs`
    // milliseconds for others to release it. False, with the last error set, when the path
    // cannot be opened or the wait ran out (EWOULDBLOCK).
    bool acquire(const char* path, int timeoutMs);
    void release();
    bool held() const { return m_handle >= 0; }

private:
    int m_handle = -1;
};

}  // namespace platform
