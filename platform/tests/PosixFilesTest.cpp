// PosixFilesTest.cpp: the POSIX file layer, the private temporary directory and the atomic
// whole-file replacement, against real files, directories, FIFOs and system error paths.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/LastError.h"
#include "platform/PosixFiles.h"
#include "platform/PrivateTempDir.h"
#include "platform/ReplacementFile.h"

namespace fs = std::filesystem;

namespace {

// Makes a uniquely named directory with mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset
// or empty, and removes it with all its contents when destroyed.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/posixfiles-XXXXXX";
        // If mkdtemp fails m_path stays empty, which the fixture's SetUp asserts against.
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~ScratchDirectory() {
        // remove_all with an error_code reports failures there instead of throwing, so clean-up
        // cannot throw out of the destructor.
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string at(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The temporary ofstream writes and closes at the end of the statement; binary mode writes the
// bytes as given.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects bare entry names, sorted, so tests can compare a directory's contents against a set
// literal.
std::set<std::string> entriesOf(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// Keeps only the permission, setuid, setgid and sticky bits; if stat fails the zeroed info makes
// the result 0.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class PosixFilesTest : public ::testing::Test {
protected:
    // Each test starts with a 10-byte regular file, an empty directory and a FIFO with neither
    // reader nor writer, giving one name for each kind of target.
    void SetUp() override {
        ASSERT_FALSE(m_scratch.path().empty());
        writeText(m_scratch.at("file.txt"), "0123456789");
        fs::create_directory(m_scratch.at("dir"));
        ASSERT_EQ(::mkfifo(m_scratch.at("fifo").c_str(), 0600), 0);
    }
    std::string at(const std::string& name) const { return m_scratch.at(name); }

    ScratchDirectory m_scratch;
};

// ---- Opening ----

struct OpenFailure {
    // A name inside the scratch directory and the errno the failing call must leave behind.
    const char* name;
    int expected;
};

TEST_F(PosixFilesTest, OpeningForReadingFailsWithTheReasonAndRefusesWhatIsNotARegularFile) {
    const OpenFailure cases[] = {
        {"missing.txt", ENOENT},
        {"dir", EISDIR},
        {"file.txt/inner", ENOTDIR},
        {"fifo", EINVAL},  // would block without a writer if it were opened as a file
    };
    for (const auto& c : cases) {
        // Clearing the error first shows that this call set it, not an earlier one.
        platform::setLastError(0);
        EXPECT_EQ(platform::openFileForReading(at(c.name).c_str()), platform::kInvalidFileHandle) << c.name;
        EXPECT_EQ(platform::lastError(), c.expected) << c.name;
    }
    platform::setLastError(0);
    // /dev/null is a character device, not a regular file, so it is refused with EINVAL just like
    // the FIFO.
    EXPECT_EQ(platform::openFileForReading("/dev/null"), platform::kInvalidFileHandle);
    EXPECT_EQ(platform::lastError(), EINVAL);
}

TEST_F(PosixFilesTest, OpeningForWritingFailsWithTheReasonAndLeavesOtherFilesAlone) {
    const OpenFailure cases[] = {
        {"dir", EISDIR},
        {"file.txt/inner", ENOTDIR},
        {"missing/inner.txt", ENOENT},
        {"fifo", ENXIO},  // no reader: refused at once instead of waiting
    };
    for (const auto& c : cases) {
        platform::setLastError(0);
        EXPECT_EQ(platform::openFileForWriting(at(c.name).c_str()), platform::kInvalidFileHandle) << c.name;
        EXPECT_EQ(platform::lastError(), c.expected) << c.name;
    }
    // None of the refused opens may create or truncate anything, so file.txt still holds its ten
    // bytes.
    EXPECT_EQ(readText(at("file.txt")), "0123456789");
}

TEST_F(PosixFilesTest, OpenedFilesAreCloseOnExecAndBlocking) {
    platform::FileHandle handle = platform::openFileForReading(at("file.txt").c_str());
    ASSERT_NE(handle, platform::kInvalidFileHandle);
    // FD_CLOEXEC keeps the descriptor out of programs started with exec; a clear O_NONBLOCK means
    // reads wait for data.
    EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(handle, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(platform::closeFile(handle));
}

TEST_F(PosixFilesTest, WritingTruncatesOrCreates) {
    platform::FileHandle handle = platform::openFileForWriting(at("file.txt").c_str());
    ASSERT_NE(handle, platform::kInvalidFileHandle);
    // Opening an existing file for writing truncates it, so three bytes replace the ten.
    EXPECT_TRUE(platform::writeFully(handle, "abc", 3));
    EXPECT_TRUE(platform::closeFile(handle));
    EXPECT_EQ(readText(at("file.txt")), "abc");

    // A name that does not exist is created as a regular file.
    handle = platform::openFileForWriting(at("new.txt").c_str());
    ASSERT_NE(handle, platform::kInvalidFileHandle);
    EXPECT_TRUE(platform::closeFile(handle));
    EXPECT_TRUE(fs::is_regular_file(at("new.txt")));
}

// ---- Reading and writing ----

TEST_F(PosixFilesTest, ReadsStopAtTheEndOfTheFile) {
    platform::FileHandle handle = platform::openFileForReading(at("file.txt").c_str());
    ASSERT_NE(handle, platform::kInvalidFileHandle);
    uint64_t size = 0;
    EXPECT_TRUE(platform::fileSize(handle, size));
    EXPECT_EQ(size, 10u);

    struct Case {
        uint64_t offset;
        size_t count;
        std::string expected;
    };
    // Offset 8 with count 5 gets only the 2 bytes left; offset 10 is exactly the end and 1000 lies
    // beyond it, and both give 0 bytes rather than an error.
    const Case cases[] = {{0, 4, "0123"}, {6, 4, "6789"}, {8, 5, "89"}, {10, 3, ""}, {1000, 3, ""}};
    for (const auto& c : cases) {
        char buffer[16] = {};
        int64_t got = platform::readFullyAt(handle, c.offset, buffer, c.count);
        // got is the number of bytes read, so only that many bytes of the buffer are compared.
        EXPECT_EQ(std::string(buffer, size_t(got)), c.expected) << "offset " << c.offset;
    }
    char all[32] = {};
    // The test expects the offset reads not to have moved the handle's position, so readFully gets
    // all 10 bytes from the start and then 0 at the end.
    EXPECT_EQ(platform::readFully(handle, all, sizeof all), 10);
    EXPECT_EQ(platform::readFully(handle, all, sizeof all), 0);
    platform::closeFile(handle);
}

TEST_F(PosixFilesTest, ReadsGatherDataThatArrivesInPieces) {
    // A pipe is used so that the 5000 bytes arrive as 50 separate 100-byte writes, and a single
    // read may return only part of them.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            char piece[100];
            std::memset(piece, 'a' + i % 26, sizeof piece);
            ASSERT_EQ(::write(fds[1], piece, sizeof piece), ssize_t(sizeof piece));
            // Yielding lets the reader run between pieces, so its reads can come back short and
            // readFully must keep going.
            std::this_thread::yield();
        }
        ::close(fds[1]);
    });
    std::vector<char> received(5000);
    // readFully keeps reading until all 5000 bytes are in; the writer closing its end comes only
    // after the last piece.
    EXPECT_EQ(platform::readFully(fds[0], received.data(), received.size()), 5000);
    writer.join();
    ::close(fds[0]);
    // The last piece is i = 49, filled with 'a' + 49 % 26, which is 'a' + 23.
    EXPECT_EQ(received[4999], char('a' + 49 % 26));
}

TEST_F(PosixFilesTest, FailedCallsRecordTheirError) {
    platform::FileHandle handle = platform::openFileForReading(at("file.txt").c_str());
    ASSERT_NE(handle, platform::kInvalidFileHandle);
    // Writing to a handle opened only for reading fails, and the error recorded is EBADF.
    EXPECT_FALSE(platform::writeFully(handle, "x", 1));
    EXPECT_EQ(platform::lastError(), EBADF);
    platform::closeFile(handle);

    const struct {
        bool (*call)(const char*);
        const char* name;
        int expected;
    } cases[] = {
        {platform::removeFile, "missing.txt", ENOENT},
        {platform::removeFile, "dir", EISDIR},
        {platform::makeDirectory, "dir", EEXIST},
        {platform::makeDirectory, "missing/sub", ENOENT},
        {platform::makeDirectory, "file.txt/sub", ENOTDIR},
        {platform::changeDirectory, "file.txt", ENOTDIR},
        {platform::changeDirectory, "missing", ENOENT},
    };
    // Each case calls one path function on a name whose kind, missing, directory or file, decides
    // the expected errno.
    for (const auto& c : cases) {
        platform::setLastError(0);
        EXPECT_FALSE(c.call(at(c.name).c_str())) << c.name;
        EXPECT_EQ(platform::lastError(), c.expected) << c.name;
    }
    // isDirectory answers false both for a regular file and for a path that does not exist, rather
    // than failing.
    EXPECT_TRUE(platform::isDirectory(at("dir").c_str()));
    EXPECT_FALSE(platform::isDirectory(at("file.txt").c_str()));
    EXPECT_FALSE(platform::isDirectory(at("missing").c_str()));
}

TEST_F(PosixFilesTest, CurrentDirectoryLongerThanAFixedBuffer) {
    // Appends 60-character components until the path is at least 700 characters long, so
    // currentDirectory must cope with a path longer than a fixed buffer of a few hundred bytes.
    std::string deep = m_scratch.path();
    while (deep.size() < 700) deep += "/" + std::string(60, 'd');
    fs::create_directories(deep);
    std::string saved;
    // The current directory is saved first and restored at the end, so later tests run where they
    // started.
    ASSERT_TRUE(platform::currentDirectory(saved));
    ASSERT_TRUE(platform::changeDirectory(deep.c_str()));
    std::string now;
    EXPECT_TRUE(platform::currentDirectory(now));
    // canonical resolves any symbolic links in the scratch path, matching the resolved path the
    // current directory is reported as.
    EXPECT_EQ(now, fs::canonical(deep).string());
    ASSERT_TRUE(platform::changeDirectory(saved.c_str()));
}

// ---- The private temporary directory ----

// Runs in a child process, so the directory is made fresh under `base` and the exit handler
// runs. Returns 0 when every check holds; a failed check prints its reason.
int checkPrivateDirectoryInChild(const std::string& base) {
    // Prints the reason to stderr and returns the non-zero exit code that the caller passes to
    // exit.
    auto fail = [](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    };
    ::setenv("TMPDIR", base.c_str(), 1);
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    // Eight threads ask at the same time; all must get the same non-empty path and base must hold
    // one entry, so the directory is made only once.
    for (auto& path : seen) threads.emplace_back([&path] { platform::privateTempDir(path); });
    for (auto& thread : threads) thread.join();
    for (const auto& path : seen) {
        if (path != seen[0] || path.empty()) return fail("threads saw different directories");
    }
    const std::string& dir = seen[0];
    if (fs::path(dir).parent_path() != fs::path(base)) return fail("not under TMPDIR");
    if (entriesOf(base).size() != 1) return fail("more than one directory made");
    // 0700 lets only the owner list, enter or write in the directory.
    if (modeOf(dir) != 0700) return fail("directory mode is not 0700");

    const std::string file = dir + "/made.tmp";
    platform::FileHandle handle = platform::createPrivateFile(file.c_str());
    if (handle == platform::kInvalidFileHandle) return fail("private file not created");
    platform::closeFile(handle);
    if (modeOf(file) != 0600) return fail("file mode is not 0600");
    // A second create of the same name must fail with EEXIST, so an existing file is never opened
    // again.
    if (platform::createPrivateFile(file.c_str()) != platform::kInvalidFileHandle || platform::lastError() != EEXIST)
        return fail("an existing name was opened again");
    const std::string link = dir + "/link.tmp";
    // The link points to a name in base that does not exist, so if createPrivateFile followed it,
    // base/outside would appear.
    if (::symlink((base + "/outside").c_str(), link.c_str()) != 0) return fail("symlink");
    if (platform::createPrivateFile(link.c_str()) != platform::kInvalidFileHandle) return fail("link followed");
    if (fs::exists(base + "/outside")) return fail("file made through a link");
    // Only a direct child of the private directory is recognised; a path one level deeper and a
    // path beside it in base are not.
    if (!platform::isInPrivateTempDir(file.c_str())) return fail("own file not recognised");
    if (platform::isInPrivateTempDir((dir + "/sub/x").c_str()) || platform::isInPrivateTempDir((base + "/x").c_str()))
        return fail("foreign path recognised");
    ::unlink(file.c_str());
    ::unlink(link.c_str());
    // Both files are unlinked, so the directory is empty when the exit handler runs and the parent
    // can check that base is empty again.
    return 0;
}

TEST(PrivateTempDirTest, MadeOnceUnderTmpdirPrivateAndRemovedAtExitWhenEmpty) {
    ScratchDirectory scratch;
    const std::string base = scratch.at("tmp");
    fs::create_directory(base);
    // EXPECT_EXIT runs the statement in a child process, so the directory is made fresh there and
    // exit handlers run before the parent looks at base.
    EXPECT_EXIT(std::exit(checkPrivateDirectoryInChild(base)), ::testing::ExitedWithCode(0), "");
    // An empty base after the child exits shows that the private directory was removed at exit.
    EXPECT_TRUE(entriesOf(base).empty());
}

TEST(PrivateTempDirTest, AFailedCreationIsReportedAndNothingIsRecognised) {
    ScratchDirectory scratch;
    const std::string base = scratch.at("missing");
    // With TMPDIR naming a directory that does not exist, creation fails with ENOENT and
    // afterwards no path counts as inside the private directory.
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", base.c_str(), 1);
            std::string path;
            bool made = platform::privateTempDir(path);
            std::exit(!made && platform::lastError() == ENOENT && !platform::isInPrivateTempDir((base + "/x").c_str())
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Atomic replacement ----

class ReplacementFileTest : public PosixFilesTest {};

// The unusual mode 0640 shows that commit carries the old file's mode onto the replacement.
TEST_F(ReplacementFileTest, ReplacesContentKeepsModeAndLeavesNoStagingFile) {
    ::chmod(at("file.txt").c_str(), 0640);
    {
        platform::ReplacementFile file;
        ASSERT_TRUE(file.open(at("file.txt").c_str()));
        EXPECT_TRUE(file.write("new ", 4));
        EXPECT_TRUE(file.write("text", 4));
        // The two writes accumulate in order, and commit puts their 8 bytes in place of the old
        // ten.
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(readText(at("file.txt")), "new text");
    EXPECT_EQ(modeOf(at("file.txt")), 0640u);
    // Only the fixture's three entries remain, so no staging file is left beside the target.
    EXPECT_EQ(entriesOf(m_scratch.path()), (std::set<std::string>{"dir", "fifo", "file.txt"}));
}

TEST_F(ReplacementFileTest, ANewFileGetsTheUmaskMode) {
    // With umask 027 a new file gets 0666 with the 027 bits cleared, which is 0640.
    mode_t old = ::umask(027);
    platform::ReplacementFile file;
    ASSERT_TRUE(file.open(at("new.txt").c_str()));
    EXPECT_TRUE(file.commit());
    ::umask(old);
    EXPECT_EQ(modeOf(at("new.txt")), 0640u);
    // Committing with no writes at all gives an empty file.
    EXPECT_EQ(readText(at("new.txt")), "");
}

TEST_F(ReplacementFileTest, UncommittedWritesNeverReachTheTarget) {
    {
        platform::ReplacementFile file;
        ASSERT_TRUE(file.open(at("file.txt").c_str()));
        // The object leaves scope without commit, so this write must never reach file.txt.
        EXPECT_TRUE(file.write("lost", 4));
    }
    platform::ReplacementFile discarded;
    ASSERT_TRUE(discarded.open(at("file.txt").c_str()));
    // After discard a commit fails and the target keeps its old content.
    discarded.discard();
    EXPECT_FALSE(discarded.commit());
    EXPECT_EQ(readText(at("file.txt")), "0123456789");
    EXPECT_EQ(entriesOf(m_scratch.path()), (std::set<std::string>{"dir", "fifo", "file.txt"}));
}

TEST_F(ReplacementFileTest, AWriteThatFailsPartWayKeepsTheOldFile) {
    // A file-size limit makes the write fail after some bytes, as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    platform::ReplacementFile file;
    ASSERT_TRUE(file.open(at("file.txt").c_str()));
    rlimit small = saved;
    // A 16-byte soft limit against a 100-byte write makes the write fail part way.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(100, 'x');
    bool wrote = file.write(big.data(), big.size());
    int error = platform::lastError();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error, EFBIG);
    file.discard();
    EXPECT_EQ(readText(at("file.txt")), "0123456789");
    EXPECT_EQ(entriesOf(m_scratch.path()), (std::set<std::string>{"dir", "fifo", "file.txt"}));
}

TEST_F(ReplacementFileTest, ADirectoryThatDisappearsFailsTheCommit) {
    fs::create_directory(at("going"));
    writeText(at("going/kept.txt"), "old");
    platform::ReplacementFile file;
    ASSERT_TRUE(file.open(at("going/kept.txt").c_str()));
    EXPECT_TRUE(file.write("new", 3));
    // Removing the target's directory between the write and commit makes the commit fail with
    // ENOENT.
    fs::remove_all(at("going"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(platform::lastError(), ENOENT);
}

TEST_F(ReplacementFileTest, TargetsThatCannotBeReplacedAreRefused) {
    const OpenFailure cases[] = {
        {"dir", EISDIR},
        {"fifo", EINVAL},
        {"file.txt/inner", ENOTDIR},
        {"missing/inner.txt", ENOENT},
    };
    for (const auto& c : cases) {
        platform::ReplacementFile file;
        platform::setLastError(0);
        // Each refusal happens at open, before anything is written, with the same errno as the
        // plain open calls give.
        EXPECT_FALSE(file.open(at(c.name).c_str())) << c.name;
        EXPECT_EQ(platform::lastError(), c.expected) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(at("dir")));
    EXPECT_EQ(readText(at("file.txt")), "0123456789");
}

TEST_F(ReplacementFileTest, ALinkIsFollowedAndStaysALink) {
    // The link's relative target resolves against the link's own directory; commit writes through
    // to file.txt and leaves link a symbolic link, not a regular file.
    ASSERT_EQ(::symlink("file.txt", at("link").c_str()), 0);
    platform::ReplacementFile file;
    ASSERT_TRUE(file.open(at("link").c_str()));
    EXPECT_TRUE(file.write("via link", 8));
    EXPECT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_EQ(readText(at("file.txt")), "via link");
}

}  // namespace
