// DataDirectoryTest.cpp: where the data directory is for each combination of settings, and that
// it and its files are made private.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "control/DataDirectory.h"
#include "control/tests/ControlTestSupport.h"

namespace {

// Gives the permission bits of path, with setuid, setgid and sticky kept and the file type masked
// off; a failed stat is reported, and since info starts zeroed the result is then 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A null value unsets the setting, which keeps "unset" apart from the empty string that the fourth
// case sets.
void setOrUnset(const char* name, const char* value) {
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

}  // namespace

TEST(DataDirectory, PathFromTheSettings) {
    controltest::IsolatedSettings settings;
    const struct {
        const char* own;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/quill", "/xdg", "/home/u", "/srv/quill/"},
        {"/srv/quill/", "/xdg", "/home/u", "/srv/quill/"},
        {nullptr, "/xdg", "/home/u", "/xdg/Fenwold/"},
        {"", "/xdg/", "/home/u", "/xdg/Fenwold/"},
        {"relative", "also/relative", "/home/u", "/home/u/.local/share/Fenwold/"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/Fenwold/"},
    };
    // The cases show the order: an absolute QUILLMARK_DATA_DIR wins, always ending in exactly one
    // slash; an unset, empty or relative one falls to an absolute XDG_DATA_HOME plus "Fenwold/"; a
    // relative XDG_DATA_HOME falls to HOME plus ".local/share/Fenwold/".
    for (const auto& c : cases) {
        setOrUnset("QUILLMARK_DATA_DIR", c.own);
        setOrUnset("XDG_DATA_HOME", c.xdg);
        setOrUnset("HOME", c.home);
        EXPECT_EQ(DataDirectory::path(), c.expected);
        EXPECT_EQ(DataDirectory::filePath("lastLogin.txt"), std::string(c.expected) + "lastLogin.txt");
    }
}

TEST(DataDirectory, MadePrivateWithItsParents) {
    controltest::IsolatedSettings settings;
    ::unsetenv("QUILLMARK_DATA_DIR");
    // QUILLMARK_DATA_DIR is unset, so the directory comes from the XDG_DATA_HOME that
    // IsolatedSettings pointed at its own "xdg-data".
    std::string directory = settings.file("xdg-data/Fenwold");
    ASSERT_TRUE(DataDirectory::ensure(nullptr));
    EXPECT_EQ(modeOf(directory), 0700u);
    // A second ensure on a directory that already exists must succeed too.
    ASSERT_TRUE(DataDirectory::ensure(nullptr));

    std::string file = directory + "/note.txt";
    ASSERT_TRUE(DataDirectory::writePrivateFile(file, "one", 3, nullptr));
    EXPECT_EQ(modeOf(file), 0600u);
    // Rewriting must replace "one" rather than append to it, and must leave the file at 0600.
    ASSERT_TRUE(DataDirectory::writePrivateFile(file, "two", 3, nullptr));
    EXPECT_EQ(controltest::readFile(file), "two");
    EXPECT_EQ(modeOf(file), 0600u);
}
