// ComModuleProbe.h: looks at a component module from outside, for the tests of the COM layer and of
// the component: whether the process has it loaded, what its DllCanUnloadNow answers (asked without
// loading it), and which symbols it exports.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "platform/com/ComTypes.h"

namespace commodule {

inline bool isLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

// The module's own answer; E_UNEXPECTED when it is not loaded or has no such export.
inline HRESULT canUnloadNow(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return E_UNEXPECTED;
    using CanUnloadNow = HRESULT (*)();
    auto canUnload = reinterpret_cast<CanUnloadNow>(::dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = canUnload != nullptr ? canUnload() : E_UNEXPECTED;
    ::dlclose(handle);
    return hr;
}

// The names of the defined dynamic symbols, as `nm -D --defined-only` lists them.
inline std::set<std::string> exportedSymbols(const std::string& path) {
    std::set<std::string> names;
    FILE* pipe = ::popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return names;
    std::string output;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    ::pclose(pipe);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        names.insert(name);
    }
    return names;
}

}  // namespace commodule
