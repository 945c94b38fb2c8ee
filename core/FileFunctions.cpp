// FileFunctions.cpp: opening, whole-file writes, size, existence and deletion over the POSIX
// layer (platform/PosixFiles.h), with the library's messages for each way an operation fails.
// The loaders into buffers live in FileLoaders.cpp and the directory functions in
// DirectoryFunctions.cpp; they share the helpers of FileSupport.h.
#include "core/FileFunctions.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/DataBuffer.h"
#include "core/FileSupport.h"
#include "core/LogBase.h"
#include "core/XString.h"
#include "platform/LastError.h"
#include "platform/PrivateTempDir.h"
#include "platform/ReplacementFile.h"

using namespace file_support;

namespace {

constexpr int kOpenAttempts = 4;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(50);

// POSIX has no share modes; these are the errors that mean another process holds the file in
// a way that forbids our access for now (running an executable we want to write, for one).
bool heldByAnotherProcess(int code) { return code == EBUSY || code == ETXTBSY; }

FileHandle openWithRetry(XString& name, FileHandle (*opener)(const char*), LogBase& log) {
    FileHandle handle = kInvalidFileHandle;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        handle = opener(name.getUtf8());
        if (handle != kInvalidFileHandle || !heldByAnotherProcess(platform::lastError())) break;
        if (attempt < kOpenAttempts) std::this_thread::sleep_for(kOpenRetryDelay);
    }
    if (handle == kInvalidFileHandle) logOpenFailure(name, log);
    return handle;
}

bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// fopen's mode letters as open(2) flags; false for a mode fopen would refuse.
bool streamFlags(const char* mode, int& flags) {
    int access = std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
        case 'r': flags = access == O_RDWR ? O_RDWR : O_RDONLY; break;
        case 'w': flags = access | O_CREAT | O_TRUNC; break;
        case 'a': flags = access | O_CREAT | O_APPEND; break;
        default: return false;
    }
    if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
    return true;
}

FILE* openStream(const char* path, const char* mode) {
    int flags = 0;
    if (!streamFlags(mode, flags)) {
        platform::setLastError(EINVAL);
        return nullptr;
    }
    unsigned permissions = 0666;
    if ((flags & O_CREAT) != 0 && platform::isInPrivateTempDir(path)) {
        flags |= O_NOFOLLOW;
        permissions = 0600;
    }
    FileHandle handle = platform::openRegularFile(path, flags, permissions);
    if (handle == kInvalidFileHandle) return nullptr;
    FILE* file = fdopen(handle, mode);
    if (file == nullptr) {
        platform::captureErrno();
        platform::closeFile(handle);
    }
    return file;
}

// The messages of one kind of whole-file write.
struct WriteMessages {
    const char* nameKey;           // how the name is logged
    const char* createFailed;      // after the open's own message; null: nothing more
    bool nameWithWriteFailure;     // whether a failed write logs the name too
    const char* writeFailed[2];    // per part
};

constexpr WriteMessages kAnsiWrite{"filename", "Failed to write complete file (7)", true,
                                   {"Failed to write complete file (1)", "Failed to write complete file (1)"}};
constexpr WriteMessages kWideWrite{"utf8Filename", "Failed to write complete file (6)", false,
                                   {"Failed to write complete file (3)", "Failed to write complete file (3)"}};
constexpr WriteMessages kTwoPartWrite{"filename", nullptr, true,
                                      {"Failed to write complete file (4)", "Failed to write complete file (5)"}};

struct ByteRange {
    const void* bytes;
    uint32_t count;
};

const char* loggedName(XString& name, const char* key) {
    return std::strcmp(key, "utf8Filename") == 0 ? name.getUtf8() : name.getAnsi();
}

void logWriteFailure(XString& name, const WriteMessages& messages, int part, LogBase& log) {
    const std::string reason = lastErrorText();
    if (messages.nameWithWriteFailure) log.logData(messages.nameKey, loggedName(name, messages.nameKey));
    log.logError(reason.c_str());
    log.logError(messages.writeFailed[part]);
}

bool openReplacement(platform::ReplacementFile& file, XString& name, const WriteMessages& messages, LogBase& log) {
    // An empty name fails quietly, as openFileForWrite does; the write still reports it below.
    bool opened = name.getNumChars() != 0 && file.open(name.getUtf8());
    if (!opened && name.getNumChars() != 0) logOpenFailure(name, log);
    if (!opened && messages.createFailed != nullptr) {
        log.logData(messages.nameKey, loggedName(name, messages.nameKey));
        log.logError(messages.createFailed);
    }
    return opened;
}

// Writes the parts to a staging file and renames it over the target, so that any failure
// leaves the old file whole. A failed close or rename counts as a failed write of the last part.
bool writeReplacing(XString& name, const ByteRange* parts, int partCount, const WriteMessages& messages,
                    LogBase& log) {
    platform::ReplacementFile file;
    if (!openReplacement(file, name, messages, log)) return false;
    for (int i = 0; i < partCount; ++i) {
        if (parts[i].bytes == nullptr || parts[i].count == 0) continue;
        if (!file.write(parts[i].bytes, parts[i].count)) {
            logWriteFailure(name, messages, i, log);
            return false;
        }
    }
    if (!file.commit()) {
        logWriteFailure(name, messages, partCount - 1, log);
        return false;
    }
    return true;
}

bool writeOnePart(XString& name, const void* bytes, uint32_t count, const WriteMessages& messages, LogBase* log) {
    const ByteRange part{bytes, count};
    return writeReplacing(name, &part, 1, messages, logOrNull(log));
}

uint32_t sizeOfNamed(XString& name, bool wideMessages, LogBase& log, bool& ok) {
    ok = false;
    if (name.getNumChars() == 0) return 0;
    FileHandle handle = openFileForRead(name, &log);
    if (handle == kInvalidFileHandle) return 0;
    uint32_t size = 0;
    ok = fileSize32(handle, UINT32_MAX, size);
    if (!ok) {
        logLastError(log);
        if (wideMessages) log.logData("utf8Filename", name.getUtf8());
        else log.logData("filename", name.getAnsi());
        log.logError("Failed to get file size");
    }
    closeFileHandle(handle);
    return size;
}

bool opensForReading(XString& name, LogBase* log) {
    FileHandle handle = openFileForRead(name, log);
    if (handle == kInvalidFileHandle) return false;
    closeFileHandle(handle);
    return true;
}

bool deleteNamed(XString& name, LogBase& log) {
    // The ANSI text when it holds the name, else the UTF-8 text: the log always names the file.
    const char* shown = name.isAnsiExact() ? name.getAnsi() : name.getUtf8();
    if (!opensForReading(name, &log)) {
        log.logData("delete_filename", shown);
        log.logInfo("Cannot delete file, file does not exist");
        return false;
    }
    if (platform::removeFile(name.getUtf8())) return true;
    const std::string reason = lastErrorText();
    log.logInfo("Cannot delete file");
    log.logData("delete_filename", shown);
    log.logInfo(("DeleteFile: " + reason).c_str());
    return false;
}

}  // namespace

// ---- Opening ----

FileHandle openFileForRead(XString& name, LogBase* log) {
    LogBase& out = logOrNull(log);
    if (name.getNumChars() == 0) {
        out.logError("Cannot open file, filename is empty.");
        return kInvalidFileHandle;
    }
    return openWithRetry(name, platform::openFileForReading, out);
}

FileHandle openFileForWrite(XString& name, LogBase* log) {
    if (name.getNumChars() == 0) return kInvalidFileHandle;
    return openWithRetry(name, platform::openFileForWriting, logOrNull(log));
}

bool closeFileHandle(FileHandle handle) { return platform::closeFile(handle); }

FILE* openStdioFile(const char* ansiName, const char* mode, LogBase* log) {
    if (isEmptyText(ansiName) || isEmptyText(mode)) return nullptr;
    XString name;
    name.setAnsi(ansiName);
    FILE* file = openStream(name.getUtf8(), mode);
    if (file == nullptr) {
        LogBase& out = logOrNull(log);
        out.logError("Failed to open file. (1)");
        out.logData("filename", ansiName);
    }
    return file;
}

bool closeStdioFile(FILE* file) {
    if (file == nullptr) return true;
    // Buffered data is written here, so a full disk shows up at this point.
    if (std::fclose(file) == 0) return true;
    platform::captureErrno();
    return false;
}

// ---- Whole-file writes ----

bool writeWholeFile(const char* utf8Path, const void* bytes, uint32_t count, LogBase* log) {
    if (isEmptyText(utf8Path)) return false;
    XString name;
    name.setUtf8(utf8Path);
    return writeOnePart(name, bytes, count, name.isAnsiExact() ? kAnsiWrite : kWideWrite, log);
}

bool writeWholeFileBuffer(const char* utf8Path, const DataBuffer& data, LogBase* log) {
    return writeWholeFile(utf8Path, data.getData(), data.getSize(), log);
}

bool writeWholeFileAnsi(const char* path, const void* bytes, uint32_t count, LogBase* log) {
    if (isEmptyText(path)) return false;
    XString name;
    name.setAnsi(path);
    return writeOnePart(name, bytes, count, kAnsiWrite, log);
}

bool writeWholeFileWide(const char16_t* path, const void* bytes, uint32_t count, LogBase* log) {
    if (path == nullptr) return false;
    XString name;
    name.setUtf16(path);
    return writeOnePart(name, bytes, count, kWideWrite, log);
}

bool writeWholeFileTwoParts(const char* ansiPath, const void* bytes1, uint32_t count1, const void* bytes2,
                            uint32_t count2, LogBase* log) {
    if (isEmptyText(ansiPath)) return false;
    XString name;
    name.setAnsi(ansiPath);
    const ByteRange parts[2] = {{bytes1, count1}, {bytes2, count2}};
    return writeReplacing(name, parts, 2, kTwoPartWrite, logOrNull(log));
}

// ---- Size, existence, deletion ----

uint32_t getFileSize(const char* utf8Name, LogBase* log, bool& ok) {
    ok = false;
    if (isEmptyText(utf8Name)) return 0;
    XString name;
    name.setUtf8(utf8Name);
    return sizeOfNamed(name, !name.isAnsiExact(), logOrNull(log), ok);
}

uint32_t getFileSizeAnsi(const char* ansiName, LogBase* log, bool& ok) {
    XString name;
    name.setAnsi(ansiName);
    return sizeOfNamed(name, false, logOrNull(log), ok);
}

uint32_t getFileSizeWide(const char16_t* name16, LogBase* log, bool& ok) {
    XString name;
    name.setUtf16(name16);
    return sizeOfNamed(name, true, logOrNull(log), ok);
}

bool fileExists(const char* utf8Name, LogBase* log) {
    if (isEmptyText(utf8Name)) return false;
    XString name;
    name.setUtf8(utf8Name);
    return opensForReading(name, log);
}

bool fileExistsAnsi(const char* ansiName, LogBase* log) {
    XString name;
    name.setAnsi(ansiName);
    return opensForReading(name, log);
}

bool fileExistsWide(const char16_t* name16, LogBase* log) {
    XString name;
    name.setUtf16(name16);
    return opensForReading(name, log);
}

bool deleteFile(const char* utf8Name, LogBase* log) {
    if (isEmptyText(utf8Name)) return deleteFileAnsi(utf8Name, log);
    // The file is deleted by its own name, never by a lossy ANSI rendering of it, which could
    // name a different file.
    XString name;
    name.setUtf8(utf8Name);
    return deleteNamed(name, logOrNull(log));
}

bool deleteFileAnsi(const char* ansiName, LogBase* log) {
    LogBase& out = logOrNull(log);
    if (isEmptyText(ansiName)) {
        out.logError("Cannot delete file, filename is null or empty");
        return false;
    }
    XString name;
    name.setAnsi(ansiName);
    return deleteNamed(name, out);
}
