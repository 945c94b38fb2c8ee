// Registry.h: the per-user stand-in for the HKEY_CLASSES_ROOT part of the system registry.
//
// Class registrations live in one text file of the user's (RegistryFormat.h):
// $QUILLMARK_REGISTRY, else $XDG_CONFIG_HOME/quillmark/registry, else
// ~/.config/quillmark/registry. It is read whole into a tree of keys, changed in memory and
// written back whole: to a new file beside it that is renamed over it, so a reader sees the old
// registry or the new one and never a mix. The file is 0600 and a directory made for it 0700.
//
// Key paths are the subkey names joined by '\' ("CLSID\{...}\InprocServer32"); the empty value
// name is the key's default value. Values are UTF-8 text of any content.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/RegistryKey.h"

namespace platform {

class Registry {
public:
    // Files larger than this are refused rather than read.
    static constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry();

    // The file of this user's registry; empty when neither the settings nor a home directory
    // name one.
    static std::string defaultPath();

    // Reads the file at `path` (a missing file is an empty registry) and remembers the path for
    // save. False when it cannot be read or is not a registry file; the tree is then empty.
    bool load(const std::string& path);
    // Writes the tree over the remembered file. False, the old file unchanged, on any failure.
    bool save() const;
    const std::string& path() const { return m_path; }

    bool hasKey(std::string_view key) const;
    // Makes the key and any missing parent. False for a malformed path.
    bool createKey(std::string_view key);
    // Sets the value, making the key and its parents as needed.
    bool setValue(std::string_view key, std::string_view name, std::string_view value);
    bool getValue(std::string_view key, std::string_view name, std::string& value) const;
    bool deleteValue(std::string_view key, std::string_view name);
    // Removes a key that has no subkeys; false when it is missing or still has some.
    bool deleteKey(std::string_view key);
    // Removes a key with everything below it; false when it is missing.
    bool deleteTree(std::string_view key);
    std::vector<std::string> subkeyNames(std::string_view key) const;

private:
    RegistryKey* findKey(std::string_view key) const;
    // The parent of the key's last segment, and that segment; null parent for a bad path.
    RegistryKey* findParent(std::string_view key, std::string& last) const;

    std::unique_ptr<RegistryKey> m_root;
    std::string m_path;
};

}  // namespace platform
