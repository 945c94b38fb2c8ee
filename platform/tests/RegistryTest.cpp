// RegistryTest.cpp: the per-user registry file: where it lives, its text form with awkward names
// and values, key operations, the atomic whole-file rewrite and the file's and directory's modes.
#include "platform/com/Registry.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;
using platform::Registry;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

unsigned modeOf(const std::string& path) {
    struct stat info {};
    // On a failed stat the value 01000000 lies outside the 07777 mask, so it never equals an
    // expected mode.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000000;
}

// Sets one environment variable for the life of the object, putting the old value back after.
class EnvironmentSetting {
public:
    // Records whether the variable existed and its old value before changing it; a null value
    // unsets the variable.
    EnvironmentSetting(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts the old value back, or unsets the variable if it had none.
    ~EnvironmentSetting() {
        if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.ok());
        m_path = m_scratch.file("registry");
    }

    ScratchDir m_scratch;
    std::string m_path;
    // Both variables are unset for each test and restored afterwards, so the user's environment
    // cannot change the default path or where a registry is written.
    EnvironmentSetting m_registry{"QUILLMARK_REGISTRY", nullptr};
    EnvironmentSetting m_config{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(RegistryTest, DefaultPathFollowsTheSettings) {
    {
        // The nested settings show the order of precedence: under HOME by default, a relative
        // XDG_CONFIG_HOME ignored, an absolute one used, and the explicit path variable winning
        // over both.
        EnvironmentSetting home("HOME", "/home/someone");
        EXPECT_EQ(Registry::defaultPath(), "/home/someone/.config/quillmark/registry");
        EnvironmentSetting relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(Registry::defaultPath(), "/home/someone/.config/quillmark/registry")
            << "a relative XDG_CONFIG_HOME is ignored";
        EnvironmentSetting config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(Registry::defaultPath(), "/cfg/quillmark/registry");
        EnvironmentSetting explicitPath("QUILLMARK_REGISTRY", "/somewhere/reg.txt");
        EXPECT_EQ(Registry::defaultPath(), "/somewhere/reg.txt");
    }
}

TEST_F(RegistryTest, AwkwardNamesAndValuesSurviveTheFile) {
    struct Entry {
        std::string key;
        std::string name;
        std::string value;
    };
    // The entries put raw newlines and carriage returns in values, '=', '@' and brackets in names
    // next to the empty default name, backslashes, percent signs, control bytes and an embedded
    // NUL, non-ASCII UTF-8, surrounding spaces and an empty value through the file.
    const std::vector<Entry> kEntries = {
        {"CLSID\\{5C1E2A44-7B0D-4F3A-9E61-2D8C410B7A53}\\InprocServer32", "", "/opt/q/lib x.so"},
        {"CLSID\\{5C1E2A44-7B0D-4F3A-9E61-2D8C410B7A53}\\InprocServer32", "ThreadingModel", "Apartment"},
        {"Lines", "text", "first line\nsecond line\r\nthird\n"},
        {"Lines", "a=b", "x=y==z"},
        {"Lines", "@", "not the default value"},
        {"Lines", "", "the default value"},
        {"Lines", "[section]", "[value]"},
        {"Lines", "back\\slash", "C:\\Fenwold\\"},
        {"Lines", "percent%41", "100%41 %"},
        {"Lines", "control\x01\x7f", std::string("nul\0inside", 10)},
        {"Unicode Brücke", "名前", "Die alte Brücke € 𝄞"},
        {"Odd [key]=@%", "", "  spaces kept  "},
        {"Empty", "blank", ""},
    };
    Registry registry;
    // Loading a path that does not exist yet succeeds with nothing in it.
    ASSERT_TRUE(registry.load(m_path)) << "a missing file is an empty registry";
    for (const Entry& entry : kEntries) ASSERT_TRUE(registry.setValue(entry.key, entry.name, entry.value)) << entry.key;
    ASSERT_TRUE(registry.createKey("Only\\A\\Key"));
    ASSERT_TRUE(registry.save());

    const std::string text = readText(m_path);
    // rfind with position 0 checks that the text starts with the header line.
    EXPECT_EQ(text.rfind("QuillmarkRegistry 1\n", 0), 0u);
    // Values contain both carriage returns and a NUL, yet neither appears raw in the file, so the
    // text form escapes them.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find(std::string(1, '\0')), std::string::npos);
    EXPECT_NE(text.find("Die alte Brücke € 𝄞"), std::string::npos) << "UTF-8 is kept as it is";

    Registry again;
    ASSERT_TRUE(again.load(m_path));
    for (const Entry& entry : kEntries) {
        std::string value = "<missing>";
        // Each value read back must match byte for byte, including the embedded NUL and the
        // surrounding spaces.
        EXPECT_TRUE(again.getValue(entry.key, entry.name, value)) << entry.key << " / " << entry.name;
        EXPECT_EQ(value, entry.value) << entry.key << " / " << entry.name;
    }
    EXPECT_TRUE(again.hasKey("Only\\A\\Key"));
    // Writing what was read gives the same bytes: nothing is lost or reordered on a rewrite.
    ASSERT_TRUE(again.save());
    EXPECT_EQ(readText(m_path), text);
}

TEST_F(RegistryTest, KeyOperations) {
    Registry registry;
    ASSERT_TRUE(registry.load(m_path));
    ASSERT_TRUE(registry.setValue("CLSID\\{ABC}\\InprocServer32", "", "/lib.so"));
    ASSERT_TRUE(registry.setValue("CLSID\\{ABC}", "", "Class"));
    std::string value;
    // Looking up lower-cased key names finds the value stored under mixed case.
    ASSERT_TRUE(registry.getValue("clsid\\{abc}\\inprocserver32", "", value)) << "names ignore ASCII case";
    EXPECT_EQ(value, "/lib.so");
    // subkeyNames lists only the immediate children, in the case they were stored with.
    EXPECT_EQ(registry.subkeyNames("CLSID"), std::vector<std::string>{"{ABC}"});

    EXPECT_FALSE(registry.deleteKey("CLSID\\{ABC}")) << "a key with subkeys is not removed alone";
    EXPECT_TRUE(registry.deleteValue("CLSID\\{ABC}", ""));
    EXPECT_FALSE(registry.getValue("CLSID\\{ABC}", "", value));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(registry.deleteValue("CLSID\\{ABC}", ""));
    EXPECT_TRUE(registry.deleteTree("CLSID\\{ABC}"));
    EXPECT_TRUE(registry.hasKey("CLSID"));
    EXPECT_FALSE(registry.hasKey("CLSID\\{ABC}\\InprocServer32"));
    // Deleting a tree that no longer exists returns false; CLSID now has no subkeys, so deleteKey
    // removes it.
    EXPECT_FALSE(registry.deleteTree("CLSID\\{ABC}"));
    EXPECT_TRUE(registry.deleteKey("CLSID"));

    // An empty path, a leading or trailing backslash and an empty component between two
    // backslashes are refused by all three calls.
    for (const char* bad : {"", "\\A", "A\\", "A\\\\B"}) {
        EXPECT_FALSE(registry.setValue(bad, "", "x")) << bad;
        EXPECT_FALSE(registry.createKey(bad)) << bad;
        EXPECT_FALSE(registry.hasKey(bad)) << bad;
    }
    // An empty path lists nothing rather than the top-level keys.
    EXPECT_TRUE(registry.subkeyNames("").empty());
}

TEST_F(RegistryTest, RefusesAFileItDoesNotUnderstandWhole) {
    // The texts cover a wrong or unsupported header, a value before any key, empty or malformed
    // key names, a line without '=', an empty name, a percent sign not followed by two hex digits,
    // a raw carriage return and an unclosed bracket.
    const char* const kBad[] = {
        "garbage\n",
        "QuillmarkRegistry 2\n",
        "QuillmarkRegistry 1\nname=value before any key\n",
        "QuillmarkRegistry 1\n[]\n",
        "QuillmarkRegistry 1\n[A\\\\B]\n",
        "QuillmarkRegistry 1\n[A\\]\n",
        "QuillmarkRegistry 1\n[A]\nno equals sign\n",
        "QuillmarkRegistry 1\n[A]\n=no name\n",
        "QuillmarkRegistry 1\n[A]\nname=%4\n",
        "QuillmarkRegistry 1\n[A]\nname=%ZZ\n",
        "QuillmarkRegistry 1\n[A]\nname=raw\rreturn\n",
        "QuillmarkRegistry 1\n[A]\nna=me=x\nna[me=y\n",
        "QuillmarkRegistry 1\n[A\n",
    };
    for (const char* text : kBad) {
        writeText(m_path, text);
        Registry registry;
        EXPECT_FALSE(registry.load(m_path)) << text;
        // A failed load keeps nothing, so key A is absent even when the lines before the error
        // were well formed.
        EXPECT_FALSE(registry.hasKey("A")) << text;
    }
    writeText(m_path, "QuillmarkRegistry 1\n\n[A]\nname=ok\n");
    Registry registry;
    EXPECT_TRUE(registry.load(m_path)) << "blank lines are allowed";
    writeText(m_path, "");
    // An empty file is accepted even though it has no header line.
    EXPECT_TRUE(registry.load(m_path)) << "an empty file is an empty registry";
}

TEST_F(RegistryTest, MadePrivateInDirectoriesOfItsOwn) {
    // Under umask 022 new directories would be 0755 and files 0644, so 0700 and 0600 show that
    // save sets these modes itself.
    const mode_t oldMask = ::umask(022);
    const std::string nested = m_scratch.file("config/quillmark/registry");
    Registry registry;
    // The directories on the path do not exist yet; load still succeeds and save creates them.
    ASSERT_TRUE(registry.load(nested));
    ASSERT_TRUE(registry.setValue("Key", "", "value"));
    ASSERT_TRUE(registry.save());
    EXPECT_EQ(modeOf(nested), 0600u);
    EXPECT_EQ(modeOf(m_scratch.file("config/quillmark")), 0700u);
    EXPECT_EQ(modeOf(m_scratch.file("config")), 0700u);

    // A file that someone made readable to others is private again after a rewrite.
    ::chmod(nested.c_str(), 0644);
    // A rewrite resets the mode to 0600 whatever the file had.
    ASSERT_TRUE(registry.save());
    EXPECT_EQ(modeOf(nested), 0600u);
    ::umask(oldMask);

    writeText(m_scratch.file("plainfile"), "x");
    Registry blocked;
    // A parent that is a regular file makes load fail, and save fails as well.
    EXPECT_FALSE(blocked.load(m_scratch.file("plainfile/registry")));
    EXPECT_FALSE(blocked.save()) << "a parent that is a file";
}

TEST_F(RegistryTest, RewriteReplacesTheFileInOneStep) {
    Registry registry;
    ASSERT_TRUE(registry.load(m_path));
    ASSERT_TRUE(registry.setValue("Old", "", "old value"));
    ASSERT_TRUE(registry.save());
    const std::string oldText = readText(m_path);

    // A reader that opened the old file keeps reading all of it while the new one takes its place.
    std::ifstream reader(m_path, std::ios::binary);
    ASSERT_TRUE(registry.setValue("New", "", std::string(5000, 'n')));
    ASSERT_TRUE(registry.save());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), oldText);
    Registry fresh;
    ASSERT_TRUE(fresh.load(m_path));
    EXPECT_TRUE(fresh.hasKey("New"));

    // A rewrite that fails part way (the file-size limit here) leaves the previous file whole.
    const std::string current = readText(m_path);
    ASSERT_TRUE(registry.setValue("Bigger", "", std::string(20000, 'b')));
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The 8192-byte limit is below the size of a file holding the 20000-byte value, so the save
    // fails part way.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = registry.save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(readText(m_path), current);
    std::vector<std::string> names;
    // Only the registry file remains in the scratch directory after the failed save.
    for (const auto& entry : fs::directory_iterator(m_scratch.file(""))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"registry"}) << "no staging file is left behind";
}

}  // namespace
