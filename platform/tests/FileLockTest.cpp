// FileLockTest.cpp: the advisory lock on a directory: two locks of one process exclude each other
// as a lock of another process does, a wait that runs out fails with EWOULDBLOCK after about its
// time-out, and a released lock lets the next one in.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/FileLock.h"
#include "platform/LastError.h"
#include "testsupport/ScratchDir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(FileLock, ExcludesAnotherLockOfTheSameProcessUntilReleased) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("");
    platform::FileLock first;
    ASSERT_TRUE(first.acquire(path.c_str(), 0));
    EXPECT_TRUE(first.held());

    bool taken = true;
    int error = 0;
    steady_clock::duration waited{};
    std::thread other([&] {
        platform::FileLock second;
        const auto start = steady_clock::now();
        taken = second.acquire(path.c_str(), 100);
        waited = steady_clock::now() - start;
        error = platform::lastError();
    });
    other.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_GE(waited, milliseconds(100));
    EXPECT_LT(waited, milliseconds(2000));

    std::thread waiter([&] {
        platform::FileLock second;
        taken = second.acquire(path.c_str(), 5000);
    });
    std::this_thread::sleep_for(milliseconds(50));
    first.release();
    EXPECT_FALSE(first.held());
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST(FileLock, ExcludesALockOfAnotherProcess) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::FileLock held;
        const char mark = held.acquire(path.c_str(), 0) ? 'y' : 'n';
        if (write(ready[1], &mark, 1) != 1) _exit(1);
        usleep(300 * 1000);
        _exit(0);
    }
    char mark = 0;
    ASSERT_EQ(read(ready[0], &mark, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(mark, 'y');
    platform::FileLock mine;
    EXPECT_FALSE(mine.acquire(path.c_str(), 50));
    EXPECT_TRUE(mine.acquire(path.c_str(), 5000));  // once the child has ended
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
}

TEST(FileLock, FailsOnAPathThatDoesNotExist) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    platform::FileLock lock;
    EXPECT_FALSE(lock.acquire(dir.file("missing").c_str(), 0));
    EXPECT_EQ(platform::lastError(), ENOENT);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.acquire(nullptr, 0));
}

}  // namespace
