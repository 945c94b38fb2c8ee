// ComActivation.cpp: from ProgID to class identifier to loaded module to object.
#include "platform/com/ComActivation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/com/IClassFactory.h"
#include "platform/com/InprocServer.h"
#include "platform/com/Registry.h"

namespace {

// CurVer chains longer than this are taken as a loop.
constexpr int kMaxCurVerHops = 8;

// The server modules this process has loaded, by path, each with one dlopen reference.
class LoadedModules {
public:
    // A function-local static, built on first use; its construction is thread-safe under C++11.
    static LoadedModules& instance() {
        static LoadedModules modules;
        return modules;
    }

    // A path already in the map returns its stored handle with no new dlopen, so each path holds
    // one dlopen reference. The mutex is held across dlopen, so two threads cannot open the same
    // path twice. A failed dlopen is not stored, so the next call tries again.
    void* load(const std::string& path) {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_handles.find(path);
        if (found != m_handles.end()) return found->second;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) m_handles.emplace(path, handle);
        return handle;
    }

    void freeUnused() {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_handles.begin(); it != m_handles.end();) {
            // A module without DllCanUnloadNow is never unloaded. erase returns the following
            // iterator, so the loop advances in both branches.
            auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(it->second, "DllCanUnloadNow"));
            if (canUnload != nullptr && canUnload() == S_OK) {
                ::dlclose(it->second);
                it = m_handles.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::mutex m_mutex;
    std::map<std::string, void*> m_handles;
};

// ProgIDs and class identifier texts are ASCII; anything else is not one.
bool asciiText(const OLECHAR* text, std::string& out) {
    if (text == nullptr) return false;
    out.clear();
    for (; *text != 0; ++text) {
        if (*text >= 0x80) return false;
        out += static_cast<char>(*text);
    }
    return true;
}

bool isUsableProgId(std::string_view progId) {
    // A backslash would make the key built from the ProgID ("\\CLSID", "\\CurVer") name a
    // different key.
    return !progId.empty() && progId.find('\\') == std::string_view::npos &&
           progId.find('\0') == std::string_view::npos;
}

// The ProgID whose CLSID counts: the end of the CurVer chain that still names a class.
std::string currentProgId(const platform::Registry& registry, std::string_view progId) {
    // A hop is taken only when the next ProgID has its own CLSID key, so a dangling CurVer leaves
    // the last usable name. For example, "A.B" with CurVer "A.B.2" gives "A.B.2". A cycle such as
    // A to B to A stops after kMaxCurVerHops hops.
    std::string current(progId);
    for (int hop = 0; hop < kMaxCurVerHops; ++hop) {
        std::string next;
        if (!registry.getValue(current + "\\CurVer", "", next) || !isUsableProgId(next)) break;
        if (!registry.hasKey(next + "\\CLSID")) break;
        current = next;
    }
    return current;
}

HRESULT serverPath(REFCLSID clsid, std::string& path) {
    // The registry file is loaded anew on every call.
    platform::Registry registry;
    if (!registry.load(platform::Registry::defaultPath())) return REGDB_E_READREGDB;
    std::string key = "CLSID\\" + platform::formatGuid(clsid) + "\\InprocServer32";
    // An empty server value counts as not registered; a relative path or one with an embedded NUL
    // is refused as not found.
    if (!registry.getValue(key, "", path) || path.empty()) return REGDB_E_CLASSNOTREG;
    if (path[0] != '/' || path.find('\0') != std::string::npos) return CO_E_DLLNOTFOUND;
    return S_OK;
}

}  // namespace

namespace platform {

HRESULT clsidFromProgId(std::string_view progId, CLSID& clsid) {
    if (!isUsableProgId(progId)) return CO_E_CLASSSTRING;
    Registry registry;
    if (!registry.load(Registry::defaultPath())) return REGDB_E_READREGDB;
    std::string text;
    // A missing CLSID value and an unreadable GUID text both give CO_E_CLASSSTRING, the same code
    // as a malformed ProgID.
    if (!registry.getValue(currentProgId(registry, progId) + "\\CLSID", "", text)) return CO_E_CLASSSTRING;
    return parseGuid(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT createInstanceByProgId(std::string_view progId, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    HRESULT hr = clsidFromProgId(progId, clsid);
    // Only the not-a-class code is turned into REGDB_E_CLASSNOTREG; a registry read failure passes
    // through unchanged.
    if (hr == CO_E_CLASSSTRING) return REGDB_E_CLASSNOTREG;
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

}  // namespace platform

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) {
    if (clsid == nullptr) return E_INVALIDARG;
    std::string text;
    if (!asciiText(progId, text)) return CO_E_CLASSSTRING;
    return platform::clsidFromProgId(text, *clsid);
}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
    if (clsid == nullptr) return E_INVALIDARG;
    std::string ascii;
    if (!asciiText(text, ascii) || !platform::parseGuid(ascii, *clsid)) return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Only in-process servers exist, so a context without that bit finds no class.
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    std::string path;
    HRESULT hr = serverPath(clsid, path);
    if (FAILED(hr)) return hr;
    // The module stays in the map even when a later step fails, until freeUnused finds it can be
    // unloaded.
    void* module = LoadedModules::instance().load(path);
    if (module == nullptr) return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(module, "DllGetClassObject"));
    if (getClassObject == nullptr) return CO_E_ERRORINDLL;
    // `reserved` is not passed on.
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, iid, object);
    // The factory reference is dropped once CreateInstance returns; the created object holds its
    // own reference.
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() { LoadedModules::instance().freeUnused(); }
