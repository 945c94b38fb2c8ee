// FileFunctionsTest.cpp: the file and directory functions on real files, with the exact log
// entries of each failure: missing files, directories and files in the place of directories,
// names outside the ANSI page, files held busy, writes that fail part way, files too large for
// the 32-bit sizes, header files with bad headers, directory paths and temporary names.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/StringBuffer.h"
#include "core/TolvaneRand.h"
#include "core/XString.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// posix_spawn below passes this as the child's environment.
extern char** environ;

namespace {

// The system's text for a missing file, as it appears after "D:osErrorInfo=" in the log.
const std::string kNoSuchFile = "No such file or directory";

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads back as the empty string, so checks on deleted or missing
// files compare with "".
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string bytesOf(const DataBuffer& buffer) {
    return buffer.getData() ? std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getSize()) : "";
}

// Only names are collected, so a directory listing can show that a write left no extra file
// behind.
std::set<std::string> entriesOf(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

std::u16string utf16Of(const std::string& utf8) {
    XString name;
    name.setUtf8(utf8.c_str());
    return name.getUtf16();
}

// The ANSI form differs from the UTF-8 form for names outside the ANSI page, which lets a test
// plant a decoy file under the lossy name.
std::string ansiOf(const std::string& utf8) {
    XString name;
    name.setUtf8(utf8.c_str());
    return name.getAnsi();
}

// The three entries expected when an ASCII name, or a name given in ANSI, fails to open: the "(2)"
// tag, the name as given, and the system's reason.
Entries openFailure(const std::string& name, const std::string& reason) {
    return {"E:Failed to open file (2)", "D:filename=" + name, "D:osErrorInfo=" + reason};
}

// The form expected when a UTF-8 name with characters outside ASCII fails to open; the name is
// logged under the utf8Filename key.
Entries wideOpenFailure(const std::string& utf8Name, const std::string& reason) {
    return {"E:Failed to open file (3)", "D:utf8Filename=" + utf8Name, "D:osErrorInfo=" + reason};
}

Entries joined(Entries first, const Entries& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Lowers the file-size limit while alive, so that writes fail part way as on a full disk.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ keeps the process alive when a write crosses the limit, so the write fails
    // with "File too large" instead; only the soft limit is lowered, and the saved limits are
    // restored by the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

// Every test starts with file.txt holding ten digits and an empty directory named dir inside a
// fresh scratch directory.
class FileFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.ok());
        writeText(at("file.txt"), "0123456789");
        fs::create_directory(at("dir"));
    }
    std::string at(const std::string& name) const { return m_scratch.file(name); }
    // The scratch path without its trailing separator, so tests can add their own separators, as
    // in "//deep" or "\\".
    std::string root() const {
        std::string path = m_scratch.file("");
        path.pop_back();
        return path;
    }

    ScratchDir m_scratch;
    // Shared by all steps of a test, so loops clear it before each case.
    RecordingLog m_log;
};

// ---- Opening ----

struct OpenCase {
    const char* name;
    const char* reason;
};

// One case each for a missing file, a directory, and a regular file used as a directory component.
const OpenCase kOpenFailures[] = {
    {"missing.txt", "No such file or directory"},
    {"dir", "Is a directory"},
    {"file.txt/inner.txt", "Not a directory"},
};

TEST_F(FileFunctionsTest, OpeningForReadLogsTheNameAndTheSystemReason) {
    for (const auto& c : kOpenFailures) {
        m_log.clear();
        XString name;
        name.setUtf8(at(c.name).c_str());
        EXPECT_EQ(openFileForRead(name, &m_log), kInvalidFileHandle) << c.name;
        EXPECT_EQ(m_log.entries(), openFailure(at(c.name), c.reason)) << c.name;
    }
}

TEST_F(FileFunctionsTest, OpeningForWriteLogsTheSameWayAndTruncatesOnlyRegularFiles) {
    // A missing parent directory is not created when opening for write; it fails like the other
    // cases.
    const OpenCase cases[] = {
        {"dir", "Is a directory"},
        {"file.txt/inner.txt", "Not a directory"},
        {"missing/inner.txt", "No such file or directory"},
    };
    for (const auto& c : cases) {
        m_log.clear();
        XString name;
        name.setUtf8(at(c.name).c_str());
        EXPECT_EQ(openFileForWrite(name, &m_log), kInvalidFileHandle) << c.name;
        EXPECT_EQ(m_log.entries(), openFailure(at(c.name), c.reason)) << c.name;
    }
    XString name;
    name.setUtf8(at("file.txt").c_str());
    // Opening an existing regular file for write and closing it without writing leaves it empty.
    FileHandle handle = openFileForWrite(name, &m_log);
    ASSERT_NE(handle, kInvalidFileHandle);
    EXPECT_TRUE(closeFileHandle(handle));
    EXPECT_EQ(readText(at("file.txt")), "");
}

TEST_F(FileFunctionsTest, EmptyNamesFailBeforeAnyCall) {
    // An empty name makes the read open log one entry and the write open log none; a null log is
    // accepted, and closing the invalid handle still reports success.
    XString empty;
    EXPECT_EQ(openFileForRead(empty, &m_log), kInvalidFileHandle);
    EXPECT_EQ(m_log.entries(), Entries{"E:Cannot open file, filename is empty."});
    m_log.clear();
    EXPECT_EQ(openFileForWrite(empty, &m_log), kInvalidFileHandle);
    EXPECT_TRUE(m_log.entries().empty());
    EXPECT_EQ(openFileForRead(empty, nullptr), kInvalidFileHandle);
    EXPECT_TRUE(closeFileHandle(kInvalidFileHandle));
}

TEST_F(FileFunctionsTest, ANameOutsideTheAnsiPageOpensThatVeryFile) {
    const std::string name = at("\xCE\xA9mega-\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt");  // Ωmega-данные.txt
    ASSERT_NE(ansiOf(name), name);
    writeText(name, "right file");
    // Any function that turned the name into ANSI before opening would reach this decoy and return
    // its text instead.
    writeText(ansiOf(name), "decoy under the lossy ANSI name");

    DataBuffer loaded;
    EXPECT_TRUE(loadDataBufferFromFile(loaded, name.c_str(), &m_log));
    EXPECT_EQ(bytesOf(loaded), "right file");
    EXPECT_TRUE(loadDataBufferFromFileUtf16(loaded, utf16Of(name).c_str(), &m_log));
    EXPECT_EQ(bytesOf(loaded), "right file");
    bool ok = false;
    EXPECT_EQ(getFileSize(name.c_str(), &m_log, ok), 10u);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(m_log.entries().empty());

    EXPECT_TRUE(writeWholeFile(name.c_str(), "new", 3, &m_log));
    EXPECT_EQ(readText(name), "new");
    EXPECT_TRUE(deleteFile(name.c_str(), &m_log));
    EXPECT_FALSE(fs::exists(name));
    // Deleting by the UTF-8 name left the decoy alone.
    EXPECT_EQ(readText(ansiOf(name)), "decoy under the lossy ANSI name");

    EXPECT_FALSE(loadDataBufferFromFile(loaded, name.c_str(), &m_log));
    // Once the file is gone, the load fails and logs the utf8Filename form.
    EXPECT_EQ(m_log.entries(), wideOpenFailure(name, kNoSuchFile));
}

TEST_F(FileFunctionsTest, AnAnsiNameReachesTheFileOfItsUtf8Form) {
    writeText(at("caf\xC3\xA9.txt"), "utf-8 name on disk");  // café.txt
    // The single-byte ANSI form of the name written just above; each ANSI call must convert it to
    // UTF-8 to reach that file.
    const std::string ansiName = at("caf\xE9.txt");
    DataBuffer loaded;
    EXPECT_TRUE(loadDataBufferFromFileAnsi(loaded, ansiName.c_str(), &m_log));
    EXPECT_EQ(bytesOf(loaded), "utf-8 name on disk");
    EXPECT_TRUE(fileExistsAnsi(ansiName.c_str(), &m_log));
    EXPECT_TRUE(deleteFileAnsi(ansiName.c_str(), &m_log));
    EXPECT_FALSE(fileExistsAnsi(ansiName.c_str(), nullptr));
    // The log shows the name as it was given, in ANSI.
    m_log.clear();
    EXPECT_FALSE(loadDataBufferFromFileAnsi(loaded, ansiName.c_str(), &m_log));
    EXPECT_EQ(m_log.entries(), openFailure(ansiName, kNoSuchFile));
}

TEST_F(FileFunctionsTest, AFileHeldBusyIsRetriedThenReported) {
    // A running program's file cannot be opened for writing (ETXTBSY) while it runs.
    const std::string program = at("busy");
    // Starting a copy of sleep makes the copy a running program's file, which Linux refuses to
    // open for writing.
    fs::copy_file("/bin/sleep", program);
    char arg0[] = "busy";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int probe = ::open(program.c_str(), O_WRONLY);
    // errno is saved at once, before close can change it.
    int probeError = errno;
    if (probe >= 0) ::close(probe);
    // If the kernel allowed the probe, the child is killed and reaped before skipping, so no
    // process is left sleeping.
    if (probe >= 0 || probeError != ETXTBSY) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "this kernel lets a running program's file be written";
    }
    const auto sizeBefore = fs::file_size(program);
    XString name;
    name.setUtf8(program.c_str());
    // The child is killed and reaped right after the call and before the checks, so a failing
    // check never leaves it running.
    FileHandle handle = openFileForWrite(name, &m_log);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(handle, kInvalidFileHandle);
    EXPECT_EQ(m_log.entries(), openFailure(program, "Text file busy"));
    // The same size shows that the refused open did not truncate the file.
    EXPECT_EQ(fs::file_size(program), sizeBefore);
}

TEST_F(FileFunctionsTest, StdioFilesOpenOnlyRegularFiles) {
    const struct {
        const char* name;
        const char* mode;
    } quiet[] = {{nullptr, "r"}, {"", "r"}, {"x", nullptr}, {"x", ""}};
    for (const auto& c : quiet) EXPECT_EQ(openStdioFile(c.name, c.mode, &m_log), nullptr);
    EXPECT_TRUE(m_log.entries().empty());

    const struct {
        std::string name;
        const char* mode;
    } failing[] = {{at("missing.txt"), "r"}, {at("dir"), "r"}, {at("dir"), "w"}, {at("file.txt"), "q"}};
    for (const auto& c : failing) {
        m_log.clear();
        EXPECT_EQ(openStdioFile(c.name.c_str(), c.mode, &m_log), nullptr) << c.name << " " << c.mode;
        EXPECT_EQ(m_log.entries(), (Entries{"E:Failed to open file. (1)", "D:filename=" + c.name}));
    }

    FILE* out = openStdioFile(at("lines.txt").c_str(), "w", &m_log);
    ASSERT_NE(out, nullptr);
    // Files from openStdioFile carry close-on-exec, so spawned programs do not inherit them.
    EXPECT_NE(::fcntl(fileno(out), F_GETFD) & FD_CLOEXEC, 0);
    std::fputs("one\r\ntwo\r\n", out);
    EXPECT_TRUE(closeStdioFile(out));
    FILE* append = openStdioFile(at("lines.txt").c_str(), "ab", &m_log);
    ASSERT_NE(append, nullptr);
    std::fputs("three\r\n", append);
    EXPECT_TRUE(closeStdioFile(append));
    // The "\r\n" bytes come back unchanged, so neither mode translates line endings, and "ab" adds
    // after the existing content.
    EXPECT_EQ(readText(at("lines.txt")), "one\r\ntwo\r\nthree\r\n");
    EXPECT_TRUE(closeStdioFile(nullptr));
}

// ---- Whole-file writes ----

TEST_F(FileFunctionsTest, WholeFileWritesCreateAndReplace) {
    // Null or empty names fail quietly, with no log entry.
    EXPECT_FALSE(writeWholeFileAnsi(nullptr, "x", 1, &m_log));
    EXPECT_FALSE(writeWholeFileAnsi("", "x", 1, &m_log));
    EXPECT_FALSE(writeWholeFile(nullptr, "x", 1, &m_log));
    EXPECT_FALSE(writeWholeFileWide(nullptr, "x", 1, &m_log));
    EXPECT_TRUE(m_log.entries().empty());

    const struct {
        const void* bytes;
        uint32_t count;
        const char* expected;
    } cases[] = {{"abc", 3, "abc"}, {"abc", 0, ""}, {nullptr, 5, ""}, {"a\0b", 3, "a\0b"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(writeWholeFileAnsi(at("file.txt").c_str(), c.bytes, c.count, &m_log));
        // The expected length is the count only when both count and bytes are set; for {nullptr,
        // 5} it is 0.
        EXPECT_EQ(readText(at("file.txt")), std::string(c.expected, c.count && c.bytes ? c.count : 0));
        EXPECT_TRUE(writeWholeFileAnsi(at("new.txt").c_str(), c.bytes, c.count, &m_log));
        EXPECT_TRUE(fs::is_regular_file(at("new.txt")));
        // new.txt is removed each round so that the listing at the end shows only the files the
        // test wrote itself.
        fs::remove(at("new.txt"));
    }
    DataBuffer data;
    data.append("buffer", 6);
    EXPECT_TRUE(writeWholeFileBuffer(at("file.txt").c_str(), data, &m_log));
    EXPECT_EQ(readText(at("file.txt")), "buffer");
    EXPECT_TRUE(writeWholeFileWide(utf16Of(at("wide.txt")).c_str(), "w", 1, &m_log));
    EXPECT_EQ(readText(at("wide.txt")), "w");
    EXPECT_TRUE(m_log.entries().empty());
    // No stray temporary file is left beside the targets after any of these writes.
    EXPECT_EQ(entriesOf(root()), (std::set<std::string>{"dir", "file.txt", "wide.txt"}));
}

TEST_F(FileFunctionsTest, AWriteThatCannotCreateTheFileLogsPerNameForm) {
    for (const auto& c : kOpenFailures) {
        // A missing file in an existing directory would simply be created, so only the cases that
        // cannot be created are tried.
        if (std::string(c.name) == "missing.txt") continue;
        const std::string path = at(c.name);
        m_log.clear();
        EXPECT_FALSE(writeWholeFileAnsi(path.c_str(), "x", 1, &m_log)) << c.name;
        // The ANSI writer adds the name once more and its own "(7)" tag after the open failure,
        // while the two-part writer logs only the open failure.
        EXPECT_EQ(m_log.entries(), joined(openFailure(path, c.reason),
                                          {"D:filename=" + path, "E:Failed to write complete file (7)"}));
        m_log.clear();
        EXPECT_FALSE(writeWholeFileTwoParts(path.c_str(), "x", 1, "y", 1, &m_log));
        EXPECT_EQ(m_log.entries(), openFailure(path, c.reason));
    }
    const std::string wide = at("missing/\xE4\xB8\xAD.txt");  // 中.txt
    m_log.clear();
    EXPECT_FALSE(writeWholeFile(wide.c_str(), "x", 1, &m_log));
    // A UTF-8 name outside ASCII logs the utf8Filename form, then the name again and the "(6)"
    // tag.
    EXPECT_EQ(m_log.entries(), joined(wideOpenFailure(wide, kNoSuchFile),
                                      {"D:utf8Filename=" + wide, "E:Failed to write complete file (6)"}));
    // The failed write did not replace the directory.
    EXPECT_TRUE(fs::is_directory(at("dir")));
}

TEST_F(FileFunctionsTest, AWriteThatFailsPartWayKeepsTheOldFile) {
    const std::string path = at("file.txt");
    const std::string wide = at("\xE4\xB8\xAD.txt");  // 中.txt
    writeText(wide, "old wide");
    const std::string big(100, 'x');
    // Each write needs more than 16 bytes, so it fails under the limit; the header case fails in
    // its first part with tag 4 and the body case in its second with tag 5.
    const struct {
        const char* title;
        std::function<bool()> write;
        std::string file;
        Entries expected;
    } cases[] = {
        {"ansi", [&] { return writeWholeFileAnsi(path.c_str(), big.data(), 100, &m_log); }, path,
         {"D:filename=" + path, "E:File too large", "E:Failed to write complete file (1)"}},
        {"wide", [&] { return writeWholeFile(wide.c_str(), big.data(), 100, &m_log); }, wide,
         {"E:File too large", "E:Failed to write complete file (3)"}},
        {"header", [&] { return writeWholeFileTwoParts(path.c_str(), big.data(), 100, "b", 1, &m_log); }, path,
         {"D:filename=" + path, "E:File too large", "E:Failed to write complete file (4)"}},
        {"body", [&] { return writeWholeFileTwoParts(path.c_str(), "h", 1, big.data(), 100, &m_log); }, path,
         {"D:filename=" + path, "E:File too large", "E:Failed to write complete file (5)"}},
    };
    for (const auto& c : cases) {
        const std::string before = readText(c.file);
        m_log.clear();
        bool wrote;
        {
            FileSizeLimit limit(16);
            wrote = c.write();
        }
        EXPECT_FALSE(wrote) << c.title;
        EXPECT_EQ(m_log.entries(), c.expected) << c.title;
        // After a write that fails part way, the target keeps its old bytes.
        EXPECT_EQ(readText(c.file), before) << c.title;
    }
    // No partly written file is left under another name.
    EXPECT_EQ(entriesOf(root()), (std::set<std::string>{"dir", "file.txt", "\xE4\xB8\xAD.txt"}));
}

// ---- Loading ----

TEST_F(FileFunctionsTest, LoadingReplacesTheBufferWithTheWholeFile) {
    DataBuffer buffer;
    buffer.append("old content", 11);
    EXPECT_TRUE(loadDataBufferFromFile(buffer, at("file.txt").c_str(), &m_log));
    EXPECT_EQ(bytesOf(buffer), "0123456789");
    // Four zero bytes follow the content, so callers may scan it as text.
    ASSERT_GE(buffer.getCapacity(), 14u);
    // The four zero bytes sit past getSize, so only the capacity check makes reading them valid.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()) + 10, 4), std::string(4, '\0'));

    writeText(at("empty.txt"), "");
    EXPECT_TRUE(loadDataBufferFromFileAnsi(buffer, at("empty.txt").c_str(), &m_log));
    EXPECT_EQ(buffer.getSize(), 0u);
    // An empty file leaves the buffer with no block at all, not an empty one.
    EXPECT_EQ(buffer.getData(), nullptr);

    buffer.append("old", 3);
    EXPECT_FALSE(loadDataBufferFromFile(buffer, at("dir").c_str(), &m_log));
    // A failed load still empties the buffer; "old" is gone.
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(m_log.entries(), openFailure(at("dir"), "Is a directory"));
}

TEST_F(FileFunctionsTest, TextFilesAppendAndLoseOnlyALeadingByteOrderMark) {
    const struct {
        // A leading mark is dropped only when content follows it: a file holding just the three
        // mark bytes is appended as is, while the mark followed by "A" gives "A".
        std::string before;
        std::string file;
        std::string after;
    } cases[] = {
        {"", "plain", "plain"},
        {"head:", "tail", "head:tail"},
        {"", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        {"", "\xEF\xBB\xBF" "A", "A"},
        {"", "", ""},
        {"kept", "", "kept"},
    };
    for (const auto& c : cases) {
        writeText(at("text.txt"), c.file);
        StringBuffer text;
        text.append(c.before.c_str());
        XString name;
        name.setUtf8(at("text.txt").c_str());
        EXPECT_TRUE(appendFileToStringBuffer(text, name, &m_log));
        EXPECT_EQ(std::string(text.getString(), size_t(text.getSize())), c.after);
    }
    StringBuffer text("unchanged");
    XString missing;
    missing.setUtf8(at("missing.txt").c_str());
    // A missing file returns false and leaves the text as it was.
    EXPECT_FALSE(appendFileToStringBuffer(text, missing, &m_log));
    EXPECT_STREQ(text.getString(), "unchanged");
}

TEST_F(FileFunctionsTest, CreatingFromAFileAcceptsFileUrls) {
    writeText(at("urls.txt"), "http://a.example/\r\n");
    writeText(at("c:data.txt"), "drive style");
    const struct {
        std::string name;
        const char* expected;  // null: no buffer
    } cases[] = {
        {at("urls.txt"), "http://a.example/\r\n"},
        {"file://" + at("urls.txt"), "http://a.example/\r\n"},
        {"FILE://" + at("urls.txt"), "http://a.example/\r\n"},
        {at("c|data.txt"), "drive style"},
        {"file://" + at("c|data.txt"), "drive style"},
        {at("missing.txt"), nullptr},
        {at("dir"), nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<StringBuffer> text(createStringBufferFromFileUtf8(c.name.c_str(), &m_log));
        if (c.expected == nullptr) {
            EXPECT_EQ(text, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_STREQ(text->getString(), c.expected);
    }
    writeText(at("empty.txt"), "");
    std::unique_ptr<StringBuffer> empty(createStringBufferFromFileUtf8(at("empty.txt").c_str(), &m_log));
    ASSERT_NE(empty, nullptr);
    // An empty file gives a buffer of size 0, not null.
    EXPECT_EQ(empty->getSize(), 0);

    const std::string tooLong = at(std::string(1000, 'n'));
    m_log.clear();
    // A 1000-character component is refused before any open, with the full path logged.
    EXPECT_EQ(createStringBufferFromFileUtf8(tooLong.c_str(), &m_log), nullptr);
    EXPECT_EQ(m_log.entries(), (Entries{"E:Path is too long", "D:path=" + tooLong}));
}

// The header size goes first as four bytes, low byte first, and counts those four bytes too:
// headerFile(7, "HHHbody") makes a 3-byte header "HHH" followed by the body "body".
std::string headerFile(uint32_t headerSize, const std::string& rest) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += char(headerSize >> (8 * i));
    return bytes + rest;
}

TEST_F(FileFunctionsTest, HeaderFilesAreBoundedByTheirHeaderSize) {
    const std::string path = at("cache.dat");
    // Traced rows: size 9 over "HHHHH" gives a 5-byte header and an empty body; size 5 with
    // maximum 5 passes, so the maximum is inclusive; size 4 leaves no header bytes and is refused;
    // 0x80000000 is refused as a negative size; 1000000 is within its maximum but longer than the
    // file. Each failure leaves the header as "keep" and the body empty.
    const struct {
        const char* title;
        std::string file;
        int maximum;
        bool ok;
        std::string header;
        std::string body;
        Entries log;
    } cases[] = {
        {"header and body", headerFile(7, "HHHbody"), 100, true, "HHH", "body", {}},
        {"exactly the header", headerFile(9, "HHHHH"), 100, true, "HHHHH", "", {}},
        {"smallest header", headerFile(5, "Hb"), 5, true, "H", "b", {}},
        {"two bytes", std::string("\x05\x00", 2), 100, false, "keep", "", {"E:File is empty or too small"}},
        {"empty", "", 100, false, "keep", "", {"E:File is empty or too small"}},
        {"size 4 counts only itself", headerFile(4, "body"), 100, false, "keep", "",
         {"E:Invalid header size", "D:filename=" + path}},
        {"above the maximum", headerFile(101, std::string(200, 'h')), 100, false, "keep", "",
         {"E:Invalid header size", "D:filename=" + path}},
        {"negative as signed", headerFile(0x80000000u, "body"), 100, false, "keep", "",
         {"E:Invalid header size", "D:filename=" + path}},
        {"longer than the file", headerFile(1000000, "short"), 2000000, false, "keep", "",
         {"E:Failed to read the entire header", "D:filename=" + path}},
    };
    for (const auto& c : cases) {
        writeText(path, c.file);
        DataBuffer header;
        header.append("keep", 4);
        DataBuffer body;
        body.append("old", 3);
        m_log.clear();
        EXPECT_EQ(loadDataBufferWithHeader(body, path.c_str(), header, c.maximum, &m_log), c.ok) << c.title;
        EXPECT_EQ(bytesOf(header), c.header) << c.title;
        EXPECT_EQ(bytesOf(body), c.body) << c.title;
        EXPECT_EQ(m_log.entries(), c.log) << c.title;
    }
    DataBuffer header;
    DataBuffer body;
    // A missing file fails, and a null log is accepted.
    EXPECT_FALSE(loadDataBufferWithHeader(body, at("missing.dat").c_str(), header, 100, nullptr));
}

TEST_F(FileFunctionsTest, TwoPartWritesRoundTripThroughTheHeaderLoader) {
    const std::string header = headerFile(9, "meta!");
    ASSERT_TRUE(writeWholeFileTwoParts(at("cache.dat").c_str(), header.data(), 9, "the body", 8, &m_log));
    // A null body with count 0 writes the header alone, which loads back as an empty body.
    ASSERT_TRUE(writeWholeFileTwoParts(at("bare.dat").c_str(), header.data(), 9, nullptr, 0, &m_log));
    DataBuffer meta;
    DataBuffer body;
    EXPECT_TRUE(loadDataBufferWithHeader(body, at("cache.dat").c_str(), meta, 64, &m_log));
    EXPECT_EQ(bytesOf(meta), "meta!");
    EXPECT_EQ(bytesOf(body), "the body");
    EXPECT_TRUE(loadDataBufferWithHeader(body, at("bare.dat").c_str(), meta, 64, &m_log));
    EXPECT_EQ(body.getSize(), 0u);
    EXPECT_TRUE(m_log.entries().empty());
}

TEST_F(FileFunctionsTest, FilesTooLargeForThirtyTwoBitSizesFailInsteadOfLoadingPart) {
    // Sparse files: no disk space is used.
    const std::string huge = at("huge.bin");
    const std::string large = at("large.bin");
    {
        std::ofstream(huge).put('x');
        std::ofstream(large).put('x');
    }
    // resize_file extends without writing, so huge.bin is 5 GiB plus 7 bytes, past any 32-bit
    // size, and large.bin is 3 GiB, which still fits in 32 bits.
    fs::resize_file(huge, (uint64_t(5) << 30) + 7);
    fs::resize_file(large, uint64_t(3) << 30);
    const Entries sizeFailure = {"E:File too large", "D:filename=" + huge, "E:Failed to get file size"};

    // ok starts true to show that the call clears it.
    bool ok = true;
    EXPECT_EQ(getFileSize(huge.c_str(), &m_log, ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_log.entries(), sizeFailure);
    EXPECT_EQ(getFileSize(large.c_str(), nullptr, ok), uint32_t(3) << 30);
    EXPECT_TRUE(ok);

    DataBuffer buffer;
    m_log.clear();
    EXPECT_FALSE(loadDataBufferFromFile(buffer, huge.c_str(), &m_log));
    // The loaders log only "File too large", without the name, and load nothing.
    EXPECT_EQ(m_log.entries(), Entries{"E:File too large"});
    m_log.clear();
    DataBuffer header;
    EXPECT_FALSE(loadDataBufferWithHeader(buffer, huge.c_str(), header, 100, &m_log));
    EXPECT_EQ(m_log.entries(), Entries{"E:File too large"});

    // Text buffers hold less than 2 GiB.
    StringBuffer text("kept");
    XString name;
    name.setUtf8(large.c_str());
    m_log.clear();
    EXPECT_FALSE(appendFileToStringBuffer(text, name, &m_log));
    EXPECT_EQ(m_log.entries(), (Entries{"E:File too large", "D:filename=" + large, "E:Failed to get file size"}));
    EXPECT_STREQ(text.getString(), "kept");
    m_log.clear();
    EXPECT_EQ(createStringBufferFromFile(name, &m_log), nullptr);
    EXPECT_EQ(m_log.entries(), (Entries{"E:File too large", "D:filename=" + large, "E:Failed to get file size"}));
}

// ---- Size, existence, deletion ----

TEST_F(FileFunctionsTest, SizeAndExistenceOfFilesAndOfWhatIsNoFile) {
    const struct {
        std::string name;
        bool exists;
        uint32_t size;
    } cases[] = {
        {at("file.txt"), true, 10},
        {at("missing.txt"), false, 0},
        {at("dir"), false, 0},
        {at("file.txt/inner"), false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // ok starts opposite to the expected answer, so the first call must set it; later calls
        // only check the size.
        bool ok = !c.exists;
        EXPECT_EQ(getFileSize(c.name.c_str(), nullptr, ok), c.size) << c.name;
        EXPECT_EQ(ok, c.exists) << c.name;
        EXPECT_EQ(getFileSizeAnsi(c.name.c_str(), nullptr, ok), c.size) << c.name;
        EXPECT_EQ(getFileSizeWide(utf16Of(c.name).c_str(), nullptr, ok), c.size) << c.name;
        EXPECT_EQ(fileExists(c.name.c_str(), nullptr), c.exists) << c.name;
        EXPECT_EQ(fileExistsAnsi(c.name.c_str(), nullptr), c.exists) << c.name;
        EXPECT_EQ(fileExistsWide(utf16Of(c.name).c_str(), nullptr), c.exists) << c.name;
    }
    // A null name fails with no log entry.
    EXPECT_FALSE(fileExists(nullptr, &m_log));
    bool ok = true;
    EXPECT_EQ(getFileSize(nullptr, &m_log, ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(m_log.entries().empty());
    // An existence check that fails says why.
    EXPECT_FALSE(fileExists(at("dir").c_str(), &m_log));
    EXPECT_EQ(m_log.entries(), openFailure(at("dir"), "Is a directory"));
}

TEST_F(FileFunctionsTest, DeletionReportsEachReasonItFails) {
    const std::string missing = at("missing.txt");
    const struct {
        const char* title;
        const char* name;
        Entries expected;
    } cases[] = {
        {"null", nullptr, {"E:Cannot delete file, filename is null or empty"}},
        {"empty", "", {"E:Cannot delete file, filename is null or empty"}},
        {"missing", missing.c_str(),
         joined(openFailure(missing, kNoSuchFile),
                {"D:delete_filename=" + missing, "I:Cannot delete file, file does not exist"})},
    };
    for (const auto& c : cases) {
        // Both deletion functions share one signature, so each case checks that they log exactly
        // the same entries.
        for (auto call : {deleteFile, deleteFileAnsi}) {
            m_log.clear();
            EXPECT_FALSE(call(c.name, &m_log)) << c.title;
            EXPECT_EQ(m_log.entries(), c.expected) << c.title;
        }
    }
    EXPECT_TRUE(deleteFile(at("file.txt").c_str(), &m_log));
    EXPECT_FALSE(fs::exists(at("file.txt")));

    // A file that opens but may not be removed, even by root.
    const char* fixed = "/proc/version";
    if (!fs::is_regular_file(fixed)) GTEST_SKIP() << "no /proc";
    m_log.clear();
    EXPECT_FALSE(deleteFileAnsi(fixed, &m_log));
    EXPECT_EQ(m_log.entries(), (Entries{"I:Cannot delete file", "D:delete_filename=/proc/version",
                                        "I:DeleteFile: Operation not permitted"}));
}

// ---- Directories ----

class DirectoryFunctionsTest : public FileFunctionsTest {
protected:
    // The working directory is saved here and restored in TearDown, so a test that changes it does
    // not affect later ones.
    void SetUp() override {
        FileFunctionsTest::SetUp();
        ASSERT_TRUE(getCurrentDirectory(m_saved));
    }
    void TearDown() override {
        EXPECT_TRUE(setCurrentDirectory(m_saved));
    }
    std::string currentDirectory() {
        XString now;
        getCurrentDirectory(now);
        return now.getUtf8();
    }

    XString m_saved;
};

TEST_F(DirectoryFunctionsTest, PathsAreCreatedWithoutChangingTheCurrentDirectory) {
    const std::string before = currentDirectory();
    // Repeated slashes, backslashes, an existing directory, "." and ".." components and a doubled
    // slash after the root each resolve to the directory in made, e.g. "dir/./again/../other" to
    // dir/other.
    const struct {
        std::string path;
        const char* made;  // a directory that must exist afterwards
    } cases[] = {
        {at("x//y/"), "x/y"},
        {at("a\\b\\c"), "a/b/c"},
        {at("dir"), "dir"},
        {at("dir/./again/../other"), "dir/other"},
        {root() + "//deep///er", "deep/er"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(createDirectoryPath(c.path.c_str(), &m_log)) << c.path;
        EXPECT_TRUE(fs::is_directory(at(c.made))) << c.path;
        EXPECT_EQ(currentDirectory(), before);
    }
    EXPECT_TRUE(ensureDirectoryPath(at("ensured/one").c_str(), &m_log));
    EXPECT_TRUE(fs::is_directory(at("ensured/one")));
    EXPECT_TRUE(m_log.entries().empty());
    EXPECT_FALSE(createDirectoryPath(nullptr, &m_log));
}

TEST_F(DirectoryFunctionsTest, RelativePathsStartAtTheCurrentDirectory) {
    XString scratch;
    scratch.setUtf8(root().c_str());
    ASSERT_TRUE(setCurrentDirectory(scratch));
    EXPECT_TRUE(createDirectoryPath("rel/one", &m_log));
    EXPECT_TRUE(enterOrCreateDirectory("single", &m_log));
    // A second call on an existing directory still succeeds.
    EXPECT_TRUE(enterOrCreateDirectory("single", &m_log));
    EXPECT_TRUE(ensureFileDirectories("files/inner/name.txt", &m_log));
    EXPECT_TRUE(fs::is_directory(at("rel/one")));
    EXPECT_TRUE(fs::is_directory(at("single")));
    EXPECT_TRUE(fs::is_directory(at("files/inner")));
    // ensureFileDirectories creates the directories above the last component, never the file
    // itself.
    EXPECT_FALSE(fs::exists(at("files/inner/name.txt")));
    // The current directory is still the scratch root after every call; it is compared in
    // canonical form, the form in which it is reported.
    EXPECT_EQ(currentDirectory(), fs::canonical(root()).string());
    EXPECT_TRUE(m_log.entries().empty());
}

TEST_F(DirectoryFunctionsTest, FailuresNameTheDirectoryAndTheReason) {
    const std::string part(200, 'p');
    // Four 200-character components after the root make a path that is refused before any
    // component is created, as the check after the loop shows.
    const std::string tooLong = root() + "/" + part + "/" + part + "/" + part + "/" + part;
    const struct {
        const char* title;
        std::function<bool()> call;
        Entries expected;
    } cases[] = {
        {"a file in the way", [&] { return createDirectoryPath(at("file.txt/sub").c_str(), &m_log); },
         {"E:Failed to create directory", "D:path=" + at("file.txt"), "E:CreateDirectory: File exists"}},
        {"a drive-style component", [&] { return createDirectoryPath(at("c:/x").c_str(), &m_log); },
         {"I:Cannot set directory, bad path", "D:path=c:"}},
        {"too long", [&] { return createDirectoryPath(tooLong.c_str(), &m_log); },
         {"E:Path is too long", "D:path=" + tooLong}},
        {"too long for a file path", [&] { return ensureFileDirectories((tooLong + "/f").c_str(), &m_log); },
         {"E:Path is too long", "D:path=" + tooLong + "/f"}},
        {"file's directory is a file", [&] { return ensureFileDirectories(at("file.txt/f.txt").c_str(), &m_log); },
         {"E:Failed to create directory", "D:path=" + at("file.txt"), "E:CreateDirectory: File exists"}},
    };
    for (const auto& c : cases) {
        m_log.clear();
        EXPECT_FALSE(c.call()) << c.title;
        EXPECT_EQ(m_log.entries(), c.expected) << c.title;
    }
    EXPECT_FALSE(fs::exists(root() + "/" + part));
    EXPECT_FALSE(ensureFileDirectories(nullptr, &m_log));
    // A bare name or a name directly under "/" leaves no directory to create and succeeds.
    EXPECT_TRUE(ensureFileDirectories("name-only.txt", &m_log));
    EXPECT_TRUE(ensureFileDirectories("/at-the-root.txt", &m_log));
}

TEST_F(DirectoryFunctionsTest, OneComponentAtATime) {
    const struct {
        const char* component;
        const char* logged;
    } refused[] = {{nullptr, "null"}, {"", ""}, {"a:b", "a:b"}, {"a\\b", "a\\b"}, {"a/b", "a/b"}};
    for (const auto& c : refused) {
        m_log.clear();
        EXPECT_FALSE(enterOrCreateDirectory(c.component, &m_log)) << c.logged;
        EXPECT_EQ(m_log.entries(), (Entries{"I:Cannot set directory, bad path", std::string("D:path=") + c.logged}));
    }
    XString scratch;
    scratch.setUtf8(root().c_str());
    ASSERT_TRUE(setCurrentDirectory(scratch));
    m_log.clear();
    EXPECT_FALSE(enterOrCreateDirectory("file.txt", &m_log));
    EXPECT_EQ(m_log.entries(),
              (Entries{"E:Failed to create directory", "D:path=file.txt", "E:CreateDirectory: File exists"}));
}

TEST_F(DirectoryFunctionsTest, CurrentDirectoryAndSingleDirectories) {
    const struct {
        std::string path;
        bool created;
    } cases[] = {{at("fresh"), true}, {at("fresh"), false}, {at("none/fresh"), false}, {at("file.txt/x"), false}};
    for (const auto& c : cases) {
        XString path;
        path.setUtf8(c.path.c_str());
        EXPECT_EQ(createDirectory(path), c.created) << c.path;
    }
    XString target;
    target.setUtf8(at("fresh").c_str());
    EXPECT_TRUE(setCurrentDirectory(target));
    EXPECT_EQ(currentDirectory(), fs::canonical(at("fresh")).string());
    XString missing;
    missing.setUtf8(at("none").c_str());
    EXPECT_FALSE(setCurrentDirectory(missing));
    // A failed change leaves the current directory where it was.
    EXPECT_EQ(currentDirectory(), fs::canonical(at("fresh")).string());
}

// ---- Temporary names ----

struct TempNameCase {
    const char* base;
    const char* stem;
    const char* extension;
};

// The stem is the part of base before its last dot, and the extension is the last dot onward, or
// ".tmp" when there is none; "a.b.c" gives "a.b" and ".c", and a null or empty base gives stem
// "x".
const TempNameCase kTempNames[] = {
    {"", "x", ".tmp"},
    {nullptr, "x", ".tmp"},
    {"rkZ.dat", "rkZ", ".dat"},
    {"noext", "noext", ".tmp"},
    {"a.b.c", "a.b", ".c"},
    {"report.txt", "report", ".txt"},
};

// Matches directory + stem + "_" + four capitals or digits + extension; for directory "/t/" and
// "rkZ.dat" the name is 15 characters, "/t/rkZ_" then four drawn characters and ".dat".
bool hasTempForm(const std::string& name, const std::string& directory, const TempNameCase& c) {
    const std::string head = directory + c.stem + "_";
    if (name.size() != head.size() + 4 + std::strlen(c.extension) || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < head.size() + 4; ++i) {
        if (!std::isupper(static_cast<unsigned char>(name[i])) && !std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return name.compare(head.size() + 4, std::string::npos, c.extension) == 0;
}

TEST_F(FileFunctionsTest, TemporaryNamesLieInThePrivateDirectory) {
    XString temp;
    ASSERT_TRUE(getTempDirectory(temp));
    const std::string directory = temp.getUtf8();
    ASSERT_EQ(directory.back(), '/');
    struct stat info {};
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The private temporary directory must be accessible to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (const auto& c : kTempNames) {
        StringBuffer out("prefix|");
        // makeTempFilename appends to what the buffer already holds, so "prefix|" stays in front
        // of the name.
        EXPECT_TRUE(makeTempFilename(c.base, out));
        std::string name = out.getString();
        ASSERT_EQ(name.compare(0, 7, "prefix|"), 0);
        EXPECT_TRUE(hasTempForm(name.substr(7), directory, c)) << name;
        // Only the name is made; no file is created.
        EXPECT_FALSE(fs::exists(name.substr(7)));
    }
}

TEST_F(FileFunctionsTest, FilesWrittenUnderTemporaryNamesArePrivate) {
    StringBuffer name;
    ASSERT_TRUE(makeTempFilename("private.dat", name));
    const std::string path = name.getString();
    // With umask 0, the mode seen afterwards is exactly what writeWholeFile asks for, 0600.
    mode_t old = ::umask(0);
    bool written = writeWholeFile(path.c_str(), "secret", 6, &m_log);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat info {};
    // lstat checks the file itself rather than anything a link would point to.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(deleteFile(path.c_str(), &m_log));

    // A link planted under a temporary name is not followed by a plain open for writing.
    ASSERT_EQ(::symlink(at("file.txt").c_str(), path.c_str()), 0);
    XString linked;
    linked.setUtf8(path.c_str());
    EXPECT_EQ(openFileForWrite(linked, &m_log), kInvalidFileHandle);
    ::unlink(path.c_str());
    EXPECT_EQ(readText(at("file.txt")), "0123456789");
}

TEST_F(FileFunctionsTest, TemporaryNamesInAGivenDirectoryAvoidExistingFiles) {
    const struct {
        std::string directory;
        std::string prefix;
    } directories[] = {{root(), root() + "/"}, {root() + "/", root() + "/"}, {root() + "\\", root() + "\\"}};
    for (const auto& d : directories) {
        for (const auto& c : kTempNames) {
            StringBuffer out;
            EXPECT_TRUE(makeTempFilenameInDir(c.base, d.directory.c_str(), out));
            EXPECT_TRUE(hasTempForm(out.getString(), d.prefix, c)) << out.getString();
        }
    }
    // Learn the name the next draw gives, take it, and draw again from the same state.
    TolvaneRand::reseed(4242);
    StringBuffer chars;
    appendRandomChars(chars);
    const std::string taken = root() + "/rkZ_" + chars.getString() + ".dat";
    // Reseeding repeats the draw, so the first name must be exactly the one just taken.
    TolvaneRand::reseed(4242);
    StringBuffer first;
    makeTempFilenameInDir("rkZ.dat", root().c_str(), first);
    EXPECT_EQ(first.getString(), taken);

    writeText(taken, "taken");
    TolvaneRand::reseed(4242);
    StringBuffer second;
    // The same seed now lands on an existing file, so a different name of the same form must come
    // back.
    makeTempFilenameInDir("rkZ.dat", root().c_str(), second);
    EXPECT_NE(second.getString(), taken);
    EXPECT_TRUE(hasTempForm(second.getString(), root() + "/", kTempNames[2]));
}

TEST(TempNamesTest, RandomCharsAreLettersAndDigits) {
    TolvaneRand::reseed(99);
    std::set<char> seen;
    for (int i = 0; i < 1000; ++i) {
        StringBuffer out("x");
        appendRandomChars(out);
        // "x" plus four drawn characters.
        ASSERT_EQ(out.getSize(), 5);
        for (int k = 1; k < 5; ++k) {
            char c = out.charAt(k);
            ASSERT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
            seen.insert(c);
        }
    }
    // Four thousand draws must cover all 26 capitals and 10 digits, 36 characters in all.
    EXPECT_EQ(seen.size(), 36u);
}

}  // namespace
