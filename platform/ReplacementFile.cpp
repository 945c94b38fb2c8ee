// ReplacementFile.cpp: staging file, then rename(2), which replaces the target atomically.
#include "platform/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"
#include "platform/PrivateTempDir.h"

namespace platform {

namespace {

constexpr int kStagingAttempts = 100;

std::atomic<unsigned> g_stagingCounter{0};

std::string directoryPart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::open(const char* path) {
    discard();
    unsigned permissions = 0;
    bool keepPermissions = false;
    if (!resolveTarget(path, permissions, keepPermissions)) return false;
    if (!createStaging(permissions)) return false;
    // The umask has narrowed the staging file's mode; an existing file keeps exactly its own.
    if (keepPermissions) ::fchmod(m_handle, static_cast<mode_t>(permissions));
    return true;
}

bool ReplacementFile::resolveTarget(const char* path, unsigned& permissions, bool& keepPermissions) {
    m_target = path;
    struct stat info {};
    if (::lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        // Rename would replace the link itself; the caller means the file behind it.
        if (char* real = ::realpath(path, nullptr)) {
            m_target = real;
            std::free(real);
        }
    }
    if (::stat(m_target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            setLastError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
            return false;
        }
        permissions = info.st_mode & 07777;
        keepPermissions = true;
        return true;
    }
    if (errno != ENOENT) {
        captureErrno();
        return false;
    }
    permissions = isInPrivateTempDir(m_target.c_str()) ? 0600 : 0666;
    return true;
}

bool ReplacementFile::createStaging(unsigned permissions) {
    const std::string prefix = directoryPart(m_target) + ".quillmark-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        std::string candidate = prefix + std::to_string(g_stagingCounter++) + ".tmp";
        m_handle = openRegularFile(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, permissions);
        if (m_handle != kInvalidFileHandle) {
            m_staging = std::move(candidate);
            return true;
        }
        // A leftover of an earlier process with the same id: take the next number.
        if (lastError() != EEXIST) return false;
    }
    return false;
}

bool ReplacementFile::write(const void* bytes, size_t count) {
    if (m_handle == kInvalidFileHandle) {
        setLastError(EBADF);
        return false;
    }
    return count == 0 || writeFully(m_handle, bytes, count);
}

bool ReplacementFile::commit() {
    if (m_handle == kInvalidFileHandle) {
        setLastError(EBADF);
        return false;
    }
    FileHandle handle = m_handle;
    m_handle = kInvalidFileHandle;
    // A failed close can mean lost data (a delayed write error), so it fails the replacement.
    bool ok = closeFile(handle);
    if (ok && ::rename(m_staging.c_str(), m_target.c_str()) != 0) {
        captureErrno();
        ok = false;
    }
    if (ok) m_staging.clear();
    else discard();
    return ok;
}

void ReplacementFile::discard() {
    if (m_handle != kInvalidFileHandle) ::close(m_handle);
    m_handle = kInvalidFileHandle;
    // unlink may change errno, but the last error was recorded before and stays.
    if (!m_staging.empty()) ::unlink(m_staging.c_str());
    m_staging.clear();
}

}  // namespace platform
