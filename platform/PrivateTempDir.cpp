// PrivateTempDir.cpp: the per-process temporary directory, made once under a lock.
#include "platform/PrivateTempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/LastError.h"

namespace platform {

namespace {

struct TempDirState {
    std::mutex mutex;
    std::string path;
};

// Never destroyed: the exit handler below still reads it while static objects are being torn down.
TempDirState& state() {
    static TempDirState* s = new TempDirState;
    return *s;
}

void removeIfEmpty() {
    // rmdir refuses a directory that still holds files, which is what we want: callers may keep
    // files there past the end of the process.
    ::rmdir(state().path.c_str());
}

bool makeDirectoryLocked(std::string& path) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    pattern += "/quillmark-XXXXXX";
    // mkdtemp creates the directory with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        captureErrno();
        return false;
    }
    path = pattern;
    std::atexit(removeIfEmpty);
    return true;
}

}  // namespace

bool privateTempDir(std::string& path) {
    TempDirState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.path.empty() && !makeDirectoryLocked(s.path)) return false;
    path = s.path;
    return true;
}

bool isInPrivateTempDir(const char* path) {
    if (path == nullptr) return false;
    std::string_view name(path);
    size_t slash = name.find_last_of('/');
    if (slash == std::string_view::npos) return false;
    TempDirState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.path.empty() && name.substr(0, slash) == s.path;
}

FileHandle createPrivateFile(const char* path) {
    return openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

}  // namespace platform
