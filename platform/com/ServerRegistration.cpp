// ServerRegistration.cpp: a class's registry keys, and the module path they point at.
#include "platform/com/ServerRegistration.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

namespace {

// Writes and removes one class's keys in the per-user registry and finds the path of the module
// being registered. registerServer and unregisterServer each load the default registry file, apply
// writeClassKeys or removeClassKeys, run the module's extra callback on the same tree and save
// once at the end. ProgID keys are removed only when their CLSID value still names the class being
// removed.
std::string clsidKey(const ClassRegistration& entry) { return "CLSID\\" + formatGuid(entry.clsid); }

void writeProgIdKey(Registry& registry, const char* progId, const ClassRegistration& entry) {
    registry.setValue(progId, "", entry.description);
    registry.setValue(std::string(progId) + "\\CLSID", "", formatGuid(entry.clsid));
}

// Another class may have taken the ProgID over since; its keys are not ours to remove.
void removeProgIdKey(Registry& registry, const char* progId, const CLSID& clsid) {
    if (progId == nullptr || progId[0] == '\0') return;
    std::string text;
    GUID named{};
    // The stored text is parsed back into a GUID before comparing, so a difference in how the same
    // GUID is spelled does not keep the key.
    if (registry.getValue(std::string(progId) + "\\CLSID", "", text) && parseGuid(text, named) && named == clsid) {
        registry.deleteTree(progId);
    }
}

}  // namespace

bool modulePathOf(const void* address, std::string& path) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return false;
    std::error_code error;
    // A module opened by a relative name reports that name; it is made absolute at once, while
    // the current directory is most likely still the one it was opened from.
    std::filesystem::path file = std::filesystem::absolute(info.dli_fname, error);
    if (error) return false;
    // lexically_normal drops "." and ".." segments without resolving links: "./lib/../libq.so"
    // opened from /opt/q gives "/opt/q/libq.so".
    path = file.lexically_normal().string();
    return true;
}

void writeClassKeys(Registry& registry, const ClassRegistration& entry, const std::string& modulePath) {
    const std::string key = clsidKey(entry);
    const bool independent = entry.versionIndependentProgId != nullptr && entry.versionIndependentProgId[0] != '\0';
    writeProgIdKey(registry, entry.progId, entry);
    if (independent) {
        writeProgIdKey(registry, entry.versionIndependentProgId, entry);
        registry.setValue(std::string(entry.versionIndependentProgId) + "\\CurVer", "", entry.progId);
    }
    // Removing the CLSID key first drops any subkey or ThreadingModel left by an earlier
    // registration, while ProgID keys are only overwritten.
    registry.deleteTree(key);
    registry.setValue(key, "", entry.description);
    registry.setValue(key + "\\ProgID", "", entry.progId);
    if (independent) registry.setValue(key + "\\VersionIndependentProgID", "", entry.versionIndependentProgId);
    registry.setValue(key + "\\InprocServer32", "", modulePath);
    if (entry.threadingModel != nullptr) {
        registry.setValue(key + "\\InprocServer32", "ThreadingModel", entry.threadingModel);
    }
}

void removeClassKeys(Registry& registry, const ClassRegistration& entry) {
    removeProgIdKey(registry, entry.progId, entry.clsid);
    removeProgIdKey(registry, entry.versionIndependentProgId, entry.clsid);
    registry.deleteTree(clsidKey(entry));
}

HRESULT registerServer(const ClassRegistration& entry, const void* addressInModule,
                       const std::function<bool(Registry&, const std::string&)>& extra) {
    std::string modulePath;
    // The path is found before the registry is loaded, so a module whose path is unknown changes
    // nothing.
    if (!modulePathOf(addressInModule, modulePath)) return SELFREG_E_CLASS;
    Registry registry;
    // A missing registry file loads as empty and is no error here.
    if (!registry.load(Registry::defaultPath())) return REGDB_E_READREGDB;
    writeClassKeys(registry, entry, modulePath);
    // When `extra` fails the tree is not saved, so neither the class keys nor any of the extra
    // keys reach the file.
    if (extra && !extra(registry, modulePath)) return SELFREG_E_CLASS;
    return registry.save() ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT unregisterServer(const ClassRegistration& entry, const std::function<bool(Registry&)>& extra) {
    Registry registry;
    if (!registry.load(Registry::defaultPath())) return REGDB_E_READREGDB;
    // Removals of keys that are not there are ignored, which is why an unregistered class is no
    // error.
    removeClassKeys(registry, entry);
    if (extra && !extra(registry)) return SELFREG_E_CLASS;
    return registry.save() ? S_OK : REGDB_E_WRITEREGDB;
}

}  // namespace platform
