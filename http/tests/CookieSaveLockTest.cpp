// CookieSaveLockTest.cpp: saves that overlap, from two threads and from two processes, each
// making many saves of names of its own into one cookie file: every name must be in the file at
// the end. And a save waits for a lock held on the cookie directory, goes through once it is
// released, and fails when it is not released in time.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/StringBuffer.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/CookieMgr.h"
#include "platform/FileLock.h"
#include "testsupport/ScratchDir.h"

namespace {

// Saves names "<prefix>0" to "<prefix><count - 1>", one save each; returns how many saves failed.
int saveNames(const std::string& jarDir, const std::string& prefix, int count) {
    CookieMgr manager;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        Cookie cookie;
        cookie.setDomain("example.test");
        cookie.setPath("/");
        cookie.setHostOnly(true);
        cookie.setPair((prefix + std::to_string(i)).c_str(), "1");
        if (!manager.saveCookie(jarDir.c_str(), cookie)) ++failed;
    }
    return failed;
}

std::set<std::string> namesInFile(const std::string& jarDir) {
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), "example.test", "/"));
    std::set<std::string> names;
    StringBuffer name;
    for (int i = 0; jar && i < jar->getCount(); ++i) {
        for (int p = 0; jar->getCookieAt(i)->getPairName(p, name); ++p) names.insert(name.getString());
    }
    return names;
}

std::set<std::string> expectedNames(const std::vector<std::string>& prefixes, int count) {
    std::set<std::string> names;
    for (const std::string& prefix : prefixes) {
        for (int i = 0; i < count; ++i) names.insert(prefix + std::to_string(i));
    }
    return names;
}

class CookieSaveLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }

    // The file holds every name of the prefixes and nothing else.
    void expectEveryName(const std::vector<std::string>& prefixes, int count) const {
        const std::set<std::string> names = namesInFile(m_jarDir);
        EXPECT_EQ(names.size(), prefixes.size() * count);
        EXPECT_EQ(names, expectedNames(prefixes, count));
    }

    ScratchDir m_dir;
    const std::string m_jarDir = m_dir.file("jar");
};

TEST_F(CookieSaveLock, TwoThreadsLoseNoSave) {
    constexpr int kSaves = 200;
    int failed[2] = {0, 0};
    std::thread first([&] { failed[0] = saveNames(m_jarDir, "a", kSaves); });
    std::thread second([&] { failed[1] = saveNames(m_jarDir, "b", kSaves); });
    first.join();
    second.join();
    EXPECT_EQ(failed[0] + failed[1], 0);
    expectEveryName({"a", "b"}, kSaves);
}

TEST_F(CookieSaveLock, TwoProcessesLoseNoSave) {
    constexpr int kSaves = 150;
    std::vector<pid_t> children;
    for (const char* prefix : {"p", "q"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(saveNames(m_jarDir, prefix, kSaves) == 0 ? 0 : 1);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's saves failed";
    }
    expectEveryName({"p", "q"}, kSaves);
}

TEST_F(CookieSaveLock, ASaveWaitsForTheLockOfItsDirectory) {
    ASSERT_EQ(saveNames(m_jarDir, "before", 1), 0);
    platform::FileLock held;
    ASSERT_TRUE(held.acquire(m_jarDir.c_str(), 0));
    const auto start = std::chrono::steady_clock::now();
    int failed = -1;
    std::thread saver([&] { failed = saveNames(m_jarDir, "waiting", 1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(namesInFile(m_jarDir), expectedNames({"before"}, 1)) << "the save did not wait";
    held.release();
    saver.join();
    EXPECT_EQ(failed, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(namesInFile(m_jarDir), (std::set<std::string>{"before0", "waiting0"}));
}

// A save that cannot take the lock within its wait (five seconds) fails, as a save that cannot
// write its file does, and leaves the file as it was.
TEST_F(CookieSaveLock, ASaveThatCannotTakeTheLockFailsAndChangesNothing) {
    ASSERT_EQ(saveNames(m_jarDir, "before", 1), 0);
    platform::FileLock held;
    ASSERT_TRUE(held.acquire(m_jarDir.c_str(), 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(saveNames(m_jarDir, "locked", 1), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    expectEveryName({"before"}, 1);
}

}  // namespace
