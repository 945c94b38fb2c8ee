// UserDataDirectoryTest.cpp: the data directory the window names, for each combination of
// settings.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "frontend/UserDataDirectory.h"

namespace {

// Sets or clears one environment variable for the life of the object.
class EnvSetting {
public:
    // Saves the current value first, so the destructor can put it back or unset it again if it was
    // absent.
    EnvSetting(const char* name, std::optional<std::string> value) : m_name(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;
    // The three settings in the loop are destroyed at the end of each pass, so every case starts
    // from the runner's own environment.
    ~EnvSetting() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Home from the password database for the effective user, or empty when there is no entry;
// expected when HOME is unset or relative.
std::string accountHome() {
    struct passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

TEST(UserDataDirectoryTest, SettingsInOrderOfPrecedence) {
    using Maybe = std::optional<std::string>;
    struct Case {
        const char* name;
        Maybe own, dataHome, home;
        std::string expected;
    };
    // Precedence, judged by the rows: an absolute QUILLMARK_DATA_DIR, else an absolute
    // XDG_DATA_HOME plus Fenwold, else an absolute HOME plus .local/share/Fenwold, else the
    // account home. Relative and empty values are skipped. Each result ends in exactly one slash,
    // e.g. "/x/data/" gives "/x/data/Fenwold/".
    const Case cases[] = {
        {"OwnSetting", "/srv/fenwold", "/x/data", "/x/home", "/srv/fenwold/"},
        {"OwnSettingWithSlash", "/srv/fenwold/", std::nullopt, "/x/home", "/srv/fenwold/"},
        {"XdgDataHome", std::nullopt, "/x/data", "/x/home", "/x/data/Fenwold/"},
        {"RelativeOwnSettingIgnored", "fenwold", "/x/data/", "/x/home", "/x/data/Fenwold/"},
        {"EmptySettingsIgnored", "", "", "/x/home", "/x/home/.local/share/Fenwold/"},
        {"RelativeXdgIgnored", std::nullopt, "data", "/x/home/", "/x/home/.local/share/Fenwold/"},
        {"AccountHomeWithoutHome", std::nullopt, std::nullopt, std::nullopt, accountHome() + "/.local/share/Fenwold/"},
        {"AccountHomeForRelativeHome", std::nullopt, std::nullopt, "home", accountHome() + "/.local/share/Fenwold/"},
    };
    for (const Case& setting : cases) {
        SCOPED_TRACE(setting.name);
        // All three variables are set or cleared in every case, so no row depends on the runner's
        // environment.
        EnvSetting own("QUILLMARK_DATA_DIR", setting.own);
        EnvSetting dataHome("XDG_DATA_HOME", setting.dataHome);
        EnvSetting home("HOME", setting.home);
        EXPECT_EQ(UserDataDirectory::path().toStdString(), setting.expected);
    }
}

TEST(UserDataDirectoryTest, NonAsciiDirectoryNamesAreUtf8) {
    // The raw bytes must come back as the single character in the expected QString, so the setting
    // is read as UTF-8.
    EnvSetting own("QUILLMARK_DATA_DIR", std::string("/srv/f\xC3\xA9nwold"));
    EXPECT_EQ(UserDataDirectory::path(), QStringLiteral("/srv/f\u00e9nwold/"));
}
