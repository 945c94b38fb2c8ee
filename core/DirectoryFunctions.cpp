// DirectoryFunctions.cpp: current directory, directory creation and directory paths (declared in
// FileFunctions.h).
//
// A path is created prefix by prefix: "a", then "a/b", then "a/b/c", each made when missing. The
// process's current directory is never changed for it, so threads and callers that rely on
// relative names are not disturbed and nothing has to be restored afterwards.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/FileFunctions.h"
#include "core/FileSupport.h"

using namespace file_support;

namespace {

bool isValidComponent(const char* component) {
    return component != nullptr && *component != '\0' && std::strpbrk(component, "/\\:") == nullptr;
}

// Makes sure `prefix` + `component` is a directory; `prefix` is empty or ends in '/'.
bool makeComponent(const std::string& prefix, const char* component, LogBase& log) {
    if (!isValidComponent(component)) {
        log.logInfo("Cannot set directory, bad path");
        log.logData("path", component != nullptr ? component : "null");
        return false;
    }
    const std::string path = prefix + component;
    if (platform::isDirectory(path.c_str())) return true;
    if (platform::makeDirectory(path.c_str())) return true;
    // Another process may have made it in the meantime, which is just as good.
    if (platform::lastError() == EEXIST && platform::isDirectory(path.c_str())) return true;
    const std::string reason = lastErrorText();
    log.logError("Failed to create directory");
    log.logData("path", path.c_str());
    log.logError(("CreateDirectory: " + reason).c_str());
    return false;
}

std::string withSlashes(const char* path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool createComponents(const std::string& path, LogBase& log) {
    // An absolute path starts from the root, which always exists.
    std::string prefix(!path.empty() && path[0] == '/' ? 1 : 0, '/');
    size_t position = prefix.size();
    while (position < path.size()) {
        size_t end = std::min(path.find('/', position), path.size());
        const std::string component = path.substr(position, end - position);
        position = end + 1;
        if (component.empty()) continue;  // "a//b"
        if (!makeComponent(prefix, component.c_str(), log)) return false;
        prefix += component;
        prefix += '/';
    }
    return true;
}

}  // namespace

bool getCurrentDirectory(XString& out) {
    std::string path;
    if (!platform::currentDirectory(path)) return false;
    out.setUtf8(path.c_str());
    return true;
}

bool setCurrentDirectory(XString& path) { return platform::changeDirectory(path.getUtf8()); }

bool createDirectory(XString& path) { return platform::makeDirectory(path.getUtf8()); }

bool enterOrCreateDirectory(const char* component, LogBase* log) {
    return makeComponent(std::string(), component, logOrNull(log));
}

bool createDirectoryPath(const char* utf8Path, LogBase* log) {
    if (utf8Path == nullptr) return false;
    if (platform::isDirectory(utf8Path)) return true;
    LogBase& messages = logOrNull(log);
    if (std::strlen(utf8Path) > kMaxDirectoryPath) {
        logPathTooLong(utf8Path, messages);
        return false;
    }
    return createComponents(withSlashes(utf8Path), messages);
}

bool ensureDirectoryPath(const char* utf8Path, LogBase* log) {
    // The walk leaves the current directory alone, so there is nothing to save and restore.
    return createDirectoryPath(utf8Path, log);
}

bool ensureFileDirectories(const char* utf8FilePath, LogBase* log) {
    if (utf8FilePath == nullptr) return false;
    if (std::strlen(utf8FilePath) > kMaxDirectoryPath) {
        logPathTooLong(utf8FilePath, logOrNull(log));
        return false;
    }
    std::string path = withSlashes(utf8FilePath);
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    path.erase(slash == 0 ? 1 : slash);  // "/name" lives in the root
    return ensureDirectoryPath(path.c_str(), log);
}
