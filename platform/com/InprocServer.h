// InprocServer.h: the four functions that an in-process server module exports.
//
// A component module defines them with C linkage and exports nothing else (platform/CMakeLists.txt
// offers quillmark_inproc_server(<target>), which links such a module with a version script that
// keeps every other symbol local). Hosts find them with dlsym under these names.
#pragma once
#include "platform/com/Guid.h"
#include "platform/com/ComTypes.h"

// Default visibility, so that the four stay visible in a module compiled with hidden visibility.
#define QUILLMARK_INPROC_EXPORT __attribute__((visibility("default")))

extern "C" {

QUILLMARK_INPROC_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object of the module is alive and no lock is held, S_FALSE otherwise.
QUILLMARK_INPROC_EXPORT HRESULT DllCanUnloadNow();
QUILLMARK_INPROC_EXPORT HRESULT DllRegisterServer();
QUILLMARK_INPROC_EXPORT HRESULT DllUnregisterServer();

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();
}
