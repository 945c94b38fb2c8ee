// UserDirectories.cpp: the per-user directories from the environment and the account entry.
#include "platform/UserDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// An environment value usable as a base directory: set and absolute.
const char* absoluteSetting(const char* name) {
    // An unset variable and an empty or relative value both give null, so each caller falls
    // through to its next source.
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// Adds the slash only when it is missing, so "/home/a" and "/home/a/" both give "/home/a/"; an
// empty path would become "/", which is why callers check for empty first.
std::string withFinalSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::string homeDirectory() {
    if (const char* home = absoluteSetting("HOME")) return home;
    // getpwuid_r copies the entry's strings into the 4096-byte buffer; a nonzero result, such as a
    // buffer too small, or no entry for the user, ends in the empty answer.
    struct passwd entry {};
    struct passwd* found = nullptr;
    char text[4096];
    if (getpwuid_r(geteuid(), &entry, text, sizeof text, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "";
}

std::string configHome() {
    if (const char* config = absoluteSetting("XDG_CONFIG_HOME")) return config;
    std::string home = homeDirectory();
    // An unknown home stays empty rather than becoming the relative "/.config" under the root.
    return home.empty() ? home : withFinalSlash(home) + ".config";
}

std::string dataDirectory() {
    // This variable names the data directory itself, while XDG_DATA_HOME only names the parent
    // that gets the component's subdirectory.
    if (const char* own = absoluteSetting("QUILLMARK_DATA_DIR")) return withFinalSlash(own);
    if (const char* data = absoluteSetting("XDG_DATA_HOME")) return withFinalSlash(data) + "Fenwold/";
    std::string home = homeDirectory();
    return home.empty() ? home : withFinalSlash(home) + ".local/share/Fenwold/";
}

}  // namespace platform
