// UserDataDirectory.cpp: the data directory from the environment and the account's home.
#include "frontend/UserDataDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// An environment value usable as a base directory: set and absolute.
QString absoluteSetting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? QString::fromUtf8(value) : QString();
}

QString withFinalSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QString homeDirectory() {
    QString home = absoluteSetting("HOME");
    if (!home.isEmpty()) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char text[4096];
    if (getpwuid_r(geteuid(), &entry, text, sizeof text, &found) == 0 && found != nullptr && found->pw_dir != nullptr) {
        return QString::fromUtf8(found->pw_dir);
    }
    return QString();
}

}  // namespace

QString UserDataDirectory::path() {
    QString own = absoluteSetting("QUILLMARK_DATA_DIR");
    if (!own.isEmpty()) return withFinalSlash(own);
    QString data = absoluteSetting("XDG_DATA_HOME");
    if (!data.isEmpty()) return withFinalSlash(data) + QStringLiteral("Fenwold/");
    QString home = homeDirectory();
    return home.isEmpty() ? QString() : withFinalSlash(home) + QStringLiteral(".local/share/Fenwold/");
}
