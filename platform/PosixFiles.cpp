// PosixFiles.cpp: open, read, write and directory calls over POSIX, with errno captured at once.
#include "platform/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/LastError.h"
#include "platform/PrivateTempDir.h"

namespace platform {

namespace {

// Takes the error code by value, so the errno read at the call site is fixed before close runs and
// may change errno; the caller then sees the reason of the failed step, not that of the close.
FileHandle failWith(int code, FileHandle handle) {
    if (handle != kInvalidFileHandle) ::close(handle);
    setLastError(code);
    return kInvalidFileHandle;
}

}  // namespace

FileHandle openRegularFile(const char* path, int flags, unsigned permissions) {
    // O_NONBLOCK keeps the open of a FIFO or device from waiting for a peer before the type
    // check below can refuse it; it is cleared again for the regular file that passes.
    int handle;
    // An open interrupted by a signal is tried again with the same arguments; any other failure is
    // recorded at once.
    do {
        handle = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(permissions));
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        captureErrno();
        return kInvalidFileHandle;
    }
    struct stat info {};
    // fstat looks at the object that was actually opened, not at the path again, so the type check
    // and the descriptor always refer to the same file.
    if (::fstat(handle, &info) != 0) return failWith(errno, handle);
    if (!S_ISREG(info.st_mode)) return failWith(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, handle);
    int status = ::fcntl(handle, F_GETFL);
    // Clears only O_NONBLOCK and keeps every other status flag; a failure here closes the
    // descriptor rather than hand back one still in non-blocking mode.
    if (status < 0 || ::fcntl(handle, F_SETFL, status & ~O_NONBLOCK) != 0) return failWith(errno, handle);
    return handle;
}

FileHandle openFileForReading(const char* path) { return openRegularFile(path, O_RDONLY, 0); }

FileHandle openFileForWriting(const char* path) {
    // Here O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    if (isInPrivateTempDir(path)) return openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    return openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

bool closeFile(FileHandle handle) {
    // An invalid handle counts as already closed, so cleanup paths can call this without checking
    // first.
    if (handle == kInvalidFileHandle) return true;
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(handle) == 0) return true;
    captureErrno();
    return false;
}

bool fileSize(FileHandle handle, uint64_t& size) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) {
        captureErrno();
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

int64_t readFully(FileHandle handle, void* buffer, size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // A return of 0 from read is the end of the file and stops the loop, so the count can fall
    // short: asking 100 bytes with 40 left gives a read of 40, then 0, and 40 is returned.
    while (done < count) {
        ssize_t got = ::read(handle, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            captureErrno();
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t readFullyAt(FileHandle handle, uint64_t offset, void* buffer, size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // Each pread asks at offset plus the bytes already read, and the descriptor's own file
        // position is never moved.
        ssize_t got = ::pread(handle, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            captureErrno();
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool writeFully(FileHandle handle, const void* bytes, size_t count) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(handle, next + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            captureErrno();
            return false;
        }
        // A regular file that accepts nothing has no room left.
        if (put == 0) {
            setLastError(ENOSPC);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool removeFile(const char* path) {
    if (::unlink(path) == 0) return true;
    captureErrno();
    return false;
}

bool makeDirectory(const char* path) {
    if (::mkdir(path, 0777) == 0) return true;
    captureErrno();
    return false;
}

bool isDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool currentDirectory(std::string& path) {
    // Starts at 256 bytes and doubles on ERANGE (256, 512, 1024 and so on); assigning through
    // c_str keeps only the text before the first NUL, dropping the unused padding.
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            path.assign(buffer.c_str());
            return true;
        }
        if (errno != ERANGE) {
            captureErrno();
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool changeDirectory(const char* path) {
    if (::chdir(path) == 0) return true;
    captureErrno();
    return false;
}

}  // namespace platform
