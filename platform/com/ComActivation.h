// ComActivation.h: creating objects of registered classes, by class identifier or by ProgID.
//
// The road is the registry's: a ProgID names a class identifier (its CurVer, where it has one,
// names the current versioned ProgID, whose CLSID is taken); CLSID\{...}\InprocServer32 names the
// server module by absolute path; the module is loaded with dlopen (RTLD_NOW | RTLD_LOCAL), its
// DllGetClassObject gives the class factory, and the factory makes the object. A relative module
// path is refused, so nothing is ever loaded from wherever the current directory happens to be.
//
// Loaded modules stay loaded, shared by all later objects of the process, until
// CoFreeUnusedLibraries finds that a module's DllCanUnloadNow answers S_OK.
#pragma once
#include <string_view>

#include "platform/com/Bstr.h"
#include "platform/com/IUnknown.h"

// CO_E_CLASSSTRING when the ProgID is not registered or not a ProgID.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid);
// Reads the braced text form; CO_E_CLASSSTRING when it is not one.
HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
// REGDB_E_CLASSNOTREG when the class has no in-process server, CO_E_DLLNOTFOUND when its module
// path is relative or cannot be loaded, CO_E_ERRORINDLL when the module has no DllGetClassObject,
// REGDB_E_READREGDB when the registry file cannot be read; otherwise what the module answers.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Unloads the modules that say they can be unloaded.
void CoFreeUnusedLibraries();

namespace platform {

HRESULT clsidFromProgId(std::string_view progId, CLSID& clsid);
// CoCreateInstance of the class a ProgID names; an unknown ProgID is REGDB_E_CLASSNOTREG.
HRESULT createInstanceByProgId(std::string_view progId, REFIID iid, void** object);

}  // namespace platform
