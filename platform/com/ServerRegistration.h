// ServerRegistration.h: what a server module's DllRegisterServer and DllUnregisterServer write
// into the per-user registry and take out of it again.
//
// For one class: the versioned ProgID (default value the description, CLSID), the
// version-independent ProgID (the same plus CurVer), and CLSID\{clsid}, which is replaced whole:
// default value the description, ProgID, VersionIndependentProgID, and InprocServer32 with the
// module's absolute path and its ThreadingModel. Unregistering removes CLSID\{clsid} and those
// ProgID keys that still name this class; the CLSID key itself, shared by every class, stays.
// A module adds its own keys (type library, control flags, ...) through the `extra` callbacks,
// which run on the same loaded registry before it is saved once.
#pragma once
#include <functional>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Registry.h"

namespace platform {

struct ClassRegistration {
    CLSID clsid;
    const char* description;               // "QuillmarkSubmit Class"
    const char* progId;                    // versioned, "Vendor.Class.1"
    const char* versionIndependentProgId;  // "Vendor.Class"; null for none
    const char* threadingModel;            // "Apartment"
};

// The absolute path of the loaded module that holds `address` (a function of the module).
bool modulePathOf(const void* address, std::string& path);

void writeClassKeys(Registry& registry, const ClassRegistration& entry, const std::string& modulePath);
void removeClassKeys(Registry& registry, const ClassRegistration& entry);

// DllRegisterServer's body: SELFREG_E_CLASS when the module's path is unknown or `extra` fails,
// REGDB_E_READREGDB / REGDB_E_WRITEREGDB when the registry file cannot be read / written.
HRESULT registerServer(const ClassRegistration& entry, const void* addressInModule,
                       const std::function<bool(Registry&, const std::string& modulePath)>& extra = {});
// DllUnregisterServer's body; a class that is not registered is no error.
HRESULT unregisterServer(const ClassRegistration& entry, const std::function<bool(Registry&)>& extra = {});

}  // namespace platform
