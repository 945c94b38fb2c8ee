// ControlTestSupport.h: what the bookmarking component's tests share: settings of their own for
// each test, a sleeper that only records, and the local stand-in of the bookmarking service.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "charset/ContentCoding.h"
#include "control/ComponentSleep.h"
#include "core/DataBuffer.h"
#include "platform/HostResolver.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StandInService.h"
#include "testsupport/TestPki.h"

namespace controltest {

inline std::string sourceDir() {
    const char* source = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
    if (source != nullptr && *source != '\0') return source;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Points every per-user setting of the component at a scratch directory of the test's own,
// names the service, and replaces the sleeper; all of it is put back afterwards.
class IsolatedSettings {
public:
    static constexpr const char* kNames[] = {
        "QUILLMARK_DATA_DIR",    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUILLMARK_REGISTRY",
        "QUILLMARK_SERVICE_URL", "SSL_CERT_FILE",   "SSL_CERT_DIR",  "HOME"};

    IsolatedSettings() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("QUILLMARK_DATA_DIR", dataDir().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_scratch.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_scratch.file("xdg-data").c_str(), 1);
        ::setenv("QUILLMARK_REGISTRY", m_scratch.file("registry").c_str(), 1);
        ::setenv("HOME", m_scratch.file("home").c_str(), 1);
        ComponentSleep::setSleeper([this](int64_t milliseconds) { m_sleeps.push_back(milliseconds); });
    }
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;
    ~IsolatedSettings() {
        ComponentSleep::setSleeper(nullptr);
        platform::clearHostOverrides();
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    bool ok() const { return m_scratch.ok(); }
    std::string file(const std::string& name) const { return m_scratch.file(name); }
    std::string dataDir() const { return m_scratch.file("fenwold"); }
    std::string dataFile(const std::string& name) const { return dataDir() + "/" + name; }
    void setService(const std::string& url) { ::setenv("QUILLMARK_SERVICE_URL", url.c_str(), 1); }
    // The pauses asked for so far, in milliseconds.
    const std::vector<int64_t>& sleeps() const { return m_sleeps; }

private:
    ScratchDir m_scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::vector<int64_t> m_sleeps;
};

using ::StandIn;

// A test CA whose "server" certificate names 127.0.0.1 and bookmarks.test, trusted through
// SSL_CERT_FILE (IsolatedSettings puts the setting back).
inline bool trustTestPki(TestPki& pki) {
    pki.makeRoot("root", "Quillmark Control Test Root");
    pki.makeServer("server", "DNS:bookmarks.test,IP:127.0.0.1", "root");
    ::setenv("SSL_CERT_FILE", pki.pem("root").c_str(), 1);
    ::setenv("SSL_CERT_DIR", pki.file("no-directory").c_str(), 1);
    return pki.ok();
}

}  // namespace controltest
