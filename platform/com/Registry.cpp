// Registry.cpp: key paths over the tree, and reading and replacing the registry file.
#include "platform/com/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"
#include "platform/PosixFiles.h"
#include "platform/ReplacementFile.h"
#include "platform/UserDirectories.h"
#include "platform/com/RegistryFormat.h"

namespace platform {

namespace {

// Keeps the registry as a tree of RegistryKey nodes under m_root, addressed by backslash-separated
// key paths, and moves it to and from one file. load resets the tree and fills it from the file
// through parseRegistry; save turns it back into text with renderRegistry and writes it through a
// ReplacementFile. Every key operation splits its path first and walks the tree segment by
// segment, and findParent reuses findKey for the parent path. The path that save uses is the one
// given to the last load, so load must come first.
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

// The segments of a key path; false when the path is empty or has an empty segment.
bool splitPath(std::string_view key, std::vector<std::string_view>& segments) {
    segments.clear();
    if (key.empty()) return false;
    while (true) {
        size_t end = key.find('\\');
        std::string_view segment = key.substr(0, end);
        // Leading, trailing and doubled backslashes all yield an empty segment: "CLSID\\" or
        // "\\CLSID" are refused, while "CLSID\{x}" gives two segments.
        if (segment.empty()) return false;
        segments.push_back(segment);
        if (end == std::string_view::npos) return true;
        key.remove_prefix(end + 1);
    }
}


// Makes every missing directory above `file`, one prefix at a time, each 0700.
bool makeParentDirectories(const std::string& file) {
    // The search starts at index 1, so the leading '/' of an absolute path is never a prefix; for
    // "/h/u/q/registry" it makes "/h", "/h/u" and "/h/u/q" in turn.
    size_t slash = file.find('/', 1);
    while (slash != std::string::npos) {
        std::string prefix = file.substr(0, slash);
        // An existing entry is accepted here, but only if the check below finds a directory there.
        if (::mkdir(prefix.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
            captureErrno();
            return false;
        }
        if (!isDirectory(prefix.c_str())) {
            setLastError(ENOTDIR);
            return false;
        }
        slash = file.find('/', slash + 1);
    }
    return true;
}

// The replacement keeps the mode of the file it replaces, so the file is made 0600 first.
bool makePrivateFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0) return ::close(fd) == 0;
    if (errno != EEXIST) {
        captureErrno();
        return false;
    }
    struct stat info {};
    // The chmod result is not checked; an existing file counts as ready whether or not its mode
    // could be changed.
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) != kFileMode) ::chmod(path.c_str(), kFileMode);
    return true;
}

bool readWholeFile(const std::string& path, std::string& text, bool& missing) {
    missing = false;
    FileHandle handle = openFileForReading(path.c_str());
    if (handle == kInvalidFileHandle) {
        // Only ENOENT on opening counts as missing; any other failure, or a file above
        // kMaxFileSize, is a read error.
        missing = lastError() == ENOENT;
        return false;
    }
    uint64_t size = 0;
    bool ok = fileSize(handle, size) && size <= Registry::kMaxFileSize;
    if (ok) {
        text.resize(size);
        ok = readFully(handle, text.data(), size) == static_cast<int64_t>(size);
    }
    closeFile(handle);
    return ok;
}

}  // namespace

Registry::Registry() : m_root(std::make_unique<RegistryKey>()) {}

Registry::~Registry() = default;

std::string Registry::defaultPath() {
    const char* explicitPath = std::getenv("QUILLMARK_REGISTRY");
    if (explicitPath != nullptr && explicitPath[0] != '\0') return explicitPath;
    std::string config = platform::configHome();
    return config.empty() ? config : config + "/quillmark/registry";
}

bool Registry::load(const std::string& path) {
    // The tree is replaced first, so a failed load never leaves the previous registry's keys in
    // place.
    m_root = std::make_unique<RegistryKey>();
    m_path = path;
    if (path.empty()) return false;
    std::string text;
    bool missing = false;
    // A missing file returns true with the empty tree, so the first registration on a machine can
    // start from nothing.
    if (!readWholeFile(path, text, missing)) return missing;
    if (parseRegistry(text, *m_root)) return true;
    // parseRegistry may have filled part of the tree before it found the flaw, so the tree is
    // emptied again.
    m_root = std::make_unique<RegistryKey>();
    return false;
}

bool Registry::save() const {
    if (m_path.empty()) return false;
    // The directory and the 0600 file must exist before the replacement is opened; any failure
    // stops here with the old file untouched.
    if (!makeParentDirectories(m_path) || !makePrivateFile(m_path)) return false;
    std::string text = renderRegistry(*m_root);
    ReplacementFile file;
    return file.open(m_path.c_str()) && file.write(text.data(), text.size()) && file.commit();
}

RegistryKey* Registry::findKey(std::string_view key) const {
    std::vector<std::string_view> segments;
    if (!splitPath(key, segments)) return nullptr;
    RegistryKey* current = m_root.get();
    for (std::string_view segment : segments) {
        current = current->find(segment);
        if (current == nullptr) return nullptr;
    }
    return current;
}

RegistryKey* Registry::findParent(std::string_view key, std::string& last) const {
    std::vector<std::string_view> segments;
    if (!splitPath(key, segments)) return nullptr;
    last = segments.back();
    if (segments.size() == 1) return m_root.get();
    // The parent path is the key without "\" and its last segment: "CLSID\{x}\InprocServer32"
    // gives "CLSID\{x}" and last "InprocServer32".
    return findKey(key.substr(0, key.size() - last.size() - 1));
}

bool Registry::hasKey(std::string_view key) const { return findKey(key) != nullptr; }

bool Registry::createKey(std::string_view key) {
    std::vector<std::string_view> segments;
    if (!splitPath(key, segments)) return false;
    RegistryKey* current = m_root.get();
    // Existing segments are matched without regard to ASCII case, so "clsid" reuses a key spelled
    // "CLSID".
    for (std::string_view segment : segments) current = &current->findOrAdd(segment);
    return true;
}

bool Registry::setValue(std::string_view key, std::string_view name, std::string_view value) {
    if (!createKey(key)) return false;
    // findKey cannot return null here, since createKey has just made every segment of the same
    // path.
    RegistryKey* target = findKey(key);
    auto found = target->values.find(name);
    // A value matched case-blind keeps the name's first spelling and only its text is replaced.
    if (found != target->values.end()) found->second = value;
    else target->values.emplace(std::string(name), std::string(value));
    return true;
}

bool Registry::getValue(std::string_view key, std::string_view name, std::string& value) const {
    RegistryKey* target = findKey(key);
    if (target == nullptr) return false;
    auto found = target->values.find(name);
    if (found == target->values.end()) return false;
    value = found->second;
    return true;
}

bool Registry::deleteValue(std::string_view key, std::string_view name) {
    RegistryKey* target = findKey(key);
    if (target == nullptr) return false;
    auto found = target->values.find(name);
    if (found == target->values.end()) return false;
    target->values.erase(found);
    return true;
}

bool Registry::deleteKey(std::string_view key) {
    RegistryKey* target = findKey(key);
    // Values on the key do not stop the removal; only subkeys do.
    if (target == nullptr || !target->subkeys.empty()) return false;
    return deleteTree(key);
}

bool Registry::deleteTree(std::string_view key) {
    std::string last;
    RegistryKey* parent = findParent(key, last);
    if (parent == nullptr) return false;
    auto found = parent->subkeys.find(last);
    if (found == parent->subkeys.end()) return false;
    parent->subkeys.erase(found);
    return true;
}

std::vector<std::string> Registry::subkeyNames(std::string_view key) const {
    std::vector<std::string> names;
    RegistryKey* target = findKey(key);
    if (target == nullptr) return names;
    // The names come in the map's case-blind order, each with the spelling it was first given.
    for (const auto& [name, subkey] : target->subkeys) names.push_back(name);
    return names;
}

}  // namespace platform

