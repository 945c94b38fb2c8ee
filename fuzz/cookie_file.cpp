// Cookie files as read from the cookie directory: the input is a host's cookie file, loaded as a
// jar, asked for the Cookie line of a few requests, and its cookies saved into a fresh directory.
// A saved file, loaded and saved once more, loads to the same cookies (saving may merge and drop,
// but only once), and no Cookie line carries a control byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/CookieMgr.h"
#include "platform/PrivateTempDir.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;
// Each save rewrites the whole file; more cookies add time, not paths.
constexpr int kMaxSaved = 16;
constexpr char kHost[] = "www.example.com";
constexpr char kFileName[] = "example_com.xml";

// One directory for the whole run; each input empties it.
const fuzz::WorkDirectory& workDir() {
    static const fuzz::WorkDirectory directory("cookie-file");
    return directory;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void checkCookieLines(const CookieJar& jar) {
    for (const char* host : {kHost, "example.com", "a.www.example.com", "www.example.org"}) {
        for (const char* path : {"/", "/docs/a.html", ""}) {
            for (bool tls : {false, true}) {
                StringBuffer line;
                jar.getCookieHeader(host, path, tls, line);
                for (int i = 0; i < line.getSize(); ++i) {
                    const auto c = static_cast<unsigned char>(line.getString()[i]);
                    if (c < 0x20 || c == 0x7F) std::abort();
                }
            }
        }
    }
}

void saveAll(const CookieJar& jar, const std::string& directory) {
    CookieMgr manager;
    for (int i = 0; i < jar.getCount() && i < kMaxSaved; ++i) {
        const Cookie* cookie = jar.getCookieAt(i);
        if (cookie != nullptr) manager.saveCookie(directory.c_str(), *cookie);
    }
}

// What a cookie stands for once stored: attributes and the pairs that can be kept. A lifetime
// is stored as the date it ends, counted from the moment of saving, so that date is left out.
std::string describe(const Cookie& cookie) {
    std::string text;
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; cookie.getPairName(i, name) && cookie.getPairValue(i, value); ++i) {
        if (!CookieJar::isStorableName(name.getString()) || !CookieJar::isSendableValue(value.getString())) continue;
        text += std::string(name.getString()) + '=' + value.getString() + '\n';
    }
    if (text.empty()) return text;  // nothing of it is saved
    text += std::string("domain ") + cookie.getDomain().getString() + "\npath " + cookie.getPath().getString() +
            "\nversion " + std::to_string(cookie.getVersion()) + "\nmaxAge " + std::to_string(cookie.getMaxAge()) +
            (cookie.getSecure() ? "\nsecure" : "") + (cookie.getDiscard() ? "\ndiscard" : "");
    if (cookie.getMaxAge() <= 0) text += std::string("\nexpires ") + cookie.getExpires().getString();
    return text;
}

std::vector<std::string> describe(const CookieJar* jar) {
    std::vector<std::string> cookies;
    for (int i = 0; jar != nullptr && i < jar->getCount() && i < kMaxSaved; ++i) {
        std::string text = describe(*jar->getCookieAt(i));
        if (!text.empty()) cookies.push_back(text);
    }
    return cookies;
}

std::unique_ptr<CookieJar> load(const std::string& directory) {
    CookieMgr manager;
    return std::unique_ptr<CookieJar>(manager.loadJar(directory.c_str(), kHost, "/"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string given = workDir().path() + "/given";
    const std::string saved = workDir().path() + "/saved";
    const std::string savedAgain = workDir().path() + "/saved-again";
    if (!writeFile(given + "/" + kFileName, data, size)) std::abort();

    std::unique_ptr<CookieJar> jar = load(given);
    if (jar != nullptr) {
        checkCookieLines(*jar);
        saveAll(*jar, saved);
        std::unique_ptr<CookieJar> reloaded = load(saved);
        if (reloaded != nullptr) {
            checkCookieLines(*reloaded);
            saveAll(*reloaded, savedAgain);
        }
        std::unique_ptr<CookieJar> again = load(savedAgain);
        if (describe(reloaded.get()) != describe(again.get())) std::abort();
    }
    workDir().empty();
    return 0;
}
