// DataDirectory.cpp: finding and making the data directory, and writing its private files.
#include "control/DataDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/FileFunctions.h"
#include "core/LogBase.h"
#include "platform/LastError.h"
#include "platform/PosixFiles.h"
#include "platform/UserDirectories.h"

std::string DataDirectory::path() { return platform::dataDirectory(); }

std::string DataDirectory::filePath(const char* name) {
    std::string directory = path();
    return directory.empty() ? directory : directory + name;
}

bool DataDirectory::ensure(LogBase* log) {
    std::string directory = path();
    if (directory.empty()) {
        if (log != nullptr)
            log->logError("No data directory: neither QUILLMARK_DATA_DIR, XDG_DATA_HOME nor HOME is set");
        return false;
    }
    directory.pop_back();
    if (platform::isDirectory(directory.c_str())) return true;
    // The parents are ordinary directories; only the last one is made private, at its creation,
    // so that it is never open to others even for a moment.
    std::string parent = directory.substr(0, directory.find_last_of('/'));
    if (!parent.empty() && !ensureDirectoryPath(parent.c_str(), log)) return false;
    if (::mkdir(directory.c_str(), 0700) == 0 || (errno == EEXIST && platform::isDirectory(directory.c_str()))) {
        return true;
    }
    platform::captureErrno();
    if (log != nullptr) {
        log->logError("Failed to create the data directory");
        log->logData("path", directory.c_str());
    }
    return false;
}

bool DataDirectory::preparePrivateFile(const std::string& filePath) {
    platform::FileHandle handle =
        platform::openRegularFile(filePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (handle != platform::kInvalidFileHandle) return platform::closeFile(handle);
    return platform::lastError() == EEXIST;
}

bool DataDirectory::writePrivateFile(const std::string& filePath, const void* bytes, uint32_t count, LogBase* log) {
    return preparePrivateFile(filePath) && writeWholeFile(filePath.c_str(), bytes, count, log);
}
