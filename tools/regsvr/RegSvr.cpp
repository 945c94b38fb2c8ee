// RegSvr.cpp: quillmark-regsvr, which has a component module write its class registration into
// the per-user registry (DllRegisterServer) or take it out again (-u, DllUnregisterServer).
//
// It prints one line with the outcome and exits 0 on success, 1 on failure, 2 on a usage error.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/com/HResultText.h"
#include "platform/com/InprocServer.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

struct Request {
    bool unregister = false;
    std::string module;
};

bool parseArguments(int argc, char** argv, Request& request) {
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "-u") == 0) {
        request.unregister = true;
        ++at;
    }
    if (at + 1 != argc || argv[at][0] == '-' || argv[at][0] == '\0') return false;
    request.module = argv[at];
    return true;
}

// dlopen would search the library path for a bare name; the module meant is the file named.
bool absoluteModulePath(const std::string& module, std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(module, error);
    if (error) return false;
    path = absolute.lexically_normal().string();
    return true;
}

int callEntry(void* handle, const char* entry, const std::string& path) {
    auto function = reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, entry));
    if (function == nullptr) {
        std::fprintf(stderr, "quillmark-regsvr: %s does not export %s\n", path.c_str(), entry);
        return kFailure;
    }
    HRESULT hr = function();
    if (SUCCEEDED(hr)) {
        std::printf("quillmark-regsvr: %s in %s succeeded.\n", entry, path.c_str());
        return kSuccess;
    }
    const char* reason = platform::hresultText(hr);
    std::fprintf(stderr, "quillmark-regsvr: %s in %s failed: HRESULT 0x%08X (%s)\n", entry, path.c_str(),
                 static_cast<unsigned>(hr), reason != nullptr ? reason : "unknown error");
    return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (!parseArguments(argc, argv, request)) {
        std::fprintf(stderr, "usage: quillmark-regsvr [-u] MODULE\n");
        return kUsage;
    }
    std::string path;
    if (!absoluteModulePath(request.module, path)) {
        std::fprintf(stderr, "quillmark-regsvr: cannot make %s an absolute path\n", request.module.c_str());
        return kFailure;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        std::fprintf(stderr, "quillmark-regsvr: cannot load %s: %s\n", path.c_str(), reason ? reason : "unknown error");
        return kFailure;
    }
    int status = callEntry(handle, request.unregister ? "DllUnregisterServer" : "DllRegisterServer", path);
    ::dlclose(handle);
    return status;
}
