// FileSupport.h: small helpers shared by the sources behind FileFunctions.h (FileFunctions.cpp,
// FileLoaders.cpp, DirectoryFunctions.cpp, TempFiles.cpp). Not for other callers.
#pragma once
#include <cerrno>
#include <cstdint>
#include <string>

#include "core/LogBase.h"
#include "core/LogNull.h"
#include "core/XString.h"
#include "platform/LastError.h"
#include "platform/PosixFiles.h"

namespace file_support {

// The buffers of the file functions, in bytes of UTF-8: longer paths fail rather than being cut.
constexpr size_t kMaxDirectoryPath = 799;
constexpr size_t kMaxUrlName = 999;

// A null log means "no messages"; the functions then write into one that keeps nothing.
inline LogBase& logOrNull(LogBase* log) {
    static LogNull nothing;
    return log != nullptr ? *log : nothing;
}

// The system's text for the error the last failing call recorded.
inline std::string lastErrorText() {
    std::string text;
    platform::systemMessage(platform::lastError(), text);
    return text;
}

inline void logLastError(LogBase& log) { log.logError(lastErrorText().c_str()); }

// A failed open, in the ANSI style when the name is exact in ANSI, else in the wide style.
inline void logOpenFailure(XString& name, LogBase& log) {
    const std::string reason = lastErrorText();
    if (name.isAnsiExact()) {
        log.logError("Failed to open file (2)");
        log.logData("filename", name.getAnsi());
    } else {
        log.logError("Failed to open file (3)");
        log.logData("utf8Filename", name.getUtf8());
    }
    log.logData("osErrorInfo", reason.c_str());
}

inline void logPathTooLong(const char* utf8Path, LogBase& log) {
    platform::setLastError(ENAMETOOLONG);
    log.logError("Path is too long");
    log.logData("path", utf8Path);
}

// The size of an open file when it is at most `limit`; a larger file fails with EFBIG, so that
// no caller ever works on the low 32 bits of a size.
inline bool fileSize32(platform::FileHandle handle, uint64_t limit, uint32_t& size) {
    uint64_t full = 0;
    if (!platform::fileSize(handle, full)) return false;
    if (full > limit) {
        platform::setLastError(EFBIG);
        return false;
    }
    size = static_cast<uint32_t>(full);
    return true;
}

}  // namespace file_support
