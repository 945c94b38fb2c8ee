// DataSourceTest.cpp: the file and memory sources on real files in a private directory.
//
// The file source is checked against what was written to disk, chunk by chunk, and against
// descriptors that fail to read, which must come back as errors and never as the end of a
// complete input. The caller's handle must survive the source.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compression/DataSource.h"
#include "compression/FileDataSource.h"
#include "compression/MemoryDataSource.h"
#include "core/ProgressMeter.h"
#include "testsupport/ScratchDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The same seed always yields the same bytes, so every test's content is reproducible; each byte
// is the low eight bits of one 32-bit draw.
Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& byte : out) byte = static_cast<unsigned char>(rng());
    return out;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens it again; a failed open or write is not reported here.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// F_GETFD returns -1 on a descriptor that is not open, so the tests use this to check that the
// source left the caller's handle open.
bool isOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Each test gets its own scratch directory, and every descriptor recorded in fds is closed in
// TearDown, so the test owns the handles and the source never has to close them.
class FileDataSourceTest : public ::testing::Test {
protected:
    // Writes the content to input.bin, replacing any earlier content, then opens it read-only.
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
    // returning void; a failed open still returns -1 and records it.
    int openForRead(const Bytes& content) {
        std::string path = dir.file("input.bin");
        writeFile(path, content);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        fds.push_back(fd);
        return fd;
    }
    // Runs after the test body's locals, including the source, are destroyed, so each descriptor
    // outlives the source that used it.
    void TearDown() override {
        for (int fd : fds) ::close(fd);
    }

    ScratchDir dir;
    std::vector<int> fds;
};

// The base class has no data: read fails and still resets the count, shown by the 77 becoming 0.
TEST(DataSourceBase, HasNoBytes) {
    DataSource source;
    uint32_t got = 77;
    unsigned char buffer[4];
    EXPECT_FALSE(source.read(buffer, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(source.atEnd());
}

// Unlike the base class, a file source with no handle returns true with zero bytes and sets no
// error; the 9 proves the count is written.
TEST_F(FileDataSourceTest, WithoutHandleIsAtEndAndReadsNothing) {
    FileDataSource source;
    unsigned char buffer[4];
    uint32_t got = 9;
    EXPECT_TRUE(source.atEnd());
    EXPECT_TRUE(source.read(buffer, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(source.hasError());
}

// Ten bytes in reads of four arrive as 4, 4 and 2. The short read of 2 does not yet set atEnd;
// only the following read that gets nothing does.
TEST_F(FileDataSourceTest, TenBytesInFours) {
    Bytes content = randomBytes(10, 1);
    int fd = openForRead(content);
    ProgressMeter meter(nullptr, 100);
    FileDataSource source;
    source.setProgressMeter(&meter);
    source.setHandle(fd);
    EXPECT_FALSE(source.atEnd());

    Bytes seen;
    for (uint32_t expected : {4u, 4u, 2u}) {
        unsigned char buffer[4];
        uint32_t got = 0;
        ASSERT_TRUE(source.read(buffer, 4, &got));
        ASSERT_EQ(got, expected);
        seen.insert(seen.end(), buffer, buffer + got);
        EXPECT_FALSE(source.atEnd());
    }
    unsigned char buffer[4];
    // Preset to 5 so the check below proves the empty read resets the count.
    uint32_t got = 5;
    EXPECT_TRUE(source.read(buffer, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(source.atEnd());
    EXPECT_FALSE(source.hasError());
    EXPECT_EQ(seen, content);
    EXPECT_EQ(source.getBytesRead(), 10u);
    EXPECT_EQ(meter.getCurrent(), 10u);
    // The source must not close the caller's descriptor when it finishes.
    EXPECT_TRUE(isOpenDescriptor(fd));
}

// 150001 bytes in chunks of 60000 come back as 60000, 60000 and 30001, then a zero-byte read sets
// atEnd and ends the loop.
TEST_F(FileDataSourceTest, ChunksReassembleALargeFile) {
    Bytes content = randomBytes(150001, 2);
    FileDataSource source;
    source.setHandle(openForRead(content));
    Bytes seen;
    Bytes chunk(60000);
    while (!source.atEnd()) {
        uint32_t got = 0;
        ASSERT_TRUE(source.read(chunk.data(), static_cast<uint32_t>(chunk.size()), &got));
        seen.insert(seen.end(), chunk.begin(), chunk.begin() + got);
    }
    EXPECT_EQ(seen, content);
}

// A null count pointer is allowed; the three bytes are still counted.
TEST_F(FileDataSourceTest, CountIsOptional) {
    FileDataSource source;
    source.setHandle(openForRead(randomBytes(3, 3)));
    unsigned char buffer[8];
    EXPECT_TRUE(source.read(buffer, 8, nullptr));
    EXPECT_EQ(source.getBytesRead(), 3u);
}

// A zero-length request and a null buffer are both refused and reset the count, and neither is
// taken as the end of the input.
TEST_F(FileDataSourceTest, EmptyRequestsFail) {
    FileDataSource source;
    source.setHandle(openForRead(randomBytes(3, 4)));
    unsigned char buffer[8];
    uint32_t got = 1;
    EXPECT_FALSE(source.read(buffer, 0, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(source.read(nullptr, 8, &got));
    EXPECT_FALSE(source.atEnd());
}

// A descriptor open for writing only cannot be read: the source must say so instead of
// ending quietly, and must not keep retrying it.
TEST_F(FileDataSourceTest, ReadErrorIsNotTheEnd) {
    // The file is written first so that the write-only open finds content that could otherwise be
    // read.
    std::string path = dir.file("output.bin");
    writeFile(path, randomBytes(10, 5));
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);

    FileDataSource source;
    source.setHandle(fd);
    unsigned char buffer[4];
    uint32_t got = 3;
    EXPECT_FALSE(source.read(buffer, 4, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(source.hasError());
    // atEnd is true after the error, which is what stops a loop like the one in
    // ChunksReassembleALargeFile from retrying.
    EXPECT_TRUE(source.atEnd());
    EXPECT_TRUE(isOpenDescriptor(fd));
}

// dir.file("") gives the directory's own path; reading a directory descriptor fails, and the
// source must report that as an error.
TEST_F(FileDataSourceTest, DirectoryDescriptorIsAnError) {
    int fd = ::open(dir.file("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    FileDataSource source;
    source.setHandle(fd);
    unsigned char buffer[4];
    EXPECT_FALSE(source.read(buffer, 4, nullptr));
    EXPECT_TRUE(source.hasError());
}

// -1000 is never an open descriptor, so the first read fails. Setting a good handle must clear the
// error, and the next read then gets all four bytes.
TEST_F(FileDataSourceTest, NewHandleClearsTheError) {
    FileDataSource source;
    source.setHandle(-1000);
    unsigned char buffer[4];
    EXPECT_FALSE(source.read(buffer, 4, nullptr));
    ASSERT_TRUE(source.hasError());
    source.setHandle(openForRead(randomBytes(4, 6)));
    EXPECT_FALSE(source.hasError());
    uint32_t got = 0;
    EXPECT_TRUE(source.read(buffer, 4, &got));
    EXPECT_EQ(got, 4u);
}

// Unlike the file source, the memory source is at its end as soon as the last byte is handed out,
// and a read past the end returns false instead of true with zero bytes.
TEST(MemoryDataSource, FiveBytesAskedForTen) {
    const unsigned char block[5] = {1, 2, 3, 4, 5};
    MemoryDataSource source;
    source.setData(block, 5);
    unsigned char buffer[10] = {};
    uint32_t got = 0;
    EXPECT_TRUE(source.read(buffer, 10, &got));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(block, block + 5));
    EXPECT_TRUE(source.atEnd());
    EXPECT_FALSE(source.read(buffer, 10, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(source.atEnd());
}

// 1000 bytes in reads of 333 come as 333, 333, 333 and 1, after which read returns false and ends
// the loop.
TEST(MemoryDataSource, PiecesFollowEachOther) {
    Bytes block = randomBytes(1000, 7);
    ProgressMeter meter(nullptr, 1000);
    MemoryDataSource source;
    source.setProgressMeter(&meter);
    source.setData(block.data(), 1000);
    Bytes seen;
    unsigned char buffer[333];
    uint32_t got = 0;
    while (source.read(buffer, sizeof buffer, &got)) seen.insert(seen.end(), buffer, buffer + got);
    EXPECT_EQ(seen, block);
    EXPECT_EQ(source.getBytesRead(), 1000u);
    EXPECT_EQ(meter.getCurrent(), 1000u);
}

// Reading the whole block into its own storage is accepted: all 64 bytes are counted and the
// content is unchanged.
TEST(MemoryDataSource, WholeBlockIntoItselfIsHandedOverInPlace) {
    Bytes block = randomBytes(64, 8);
    Bytes original = block;
    MemoryDataSource source;
    source.setData(block.data(), 64);
    uint32_t got = 0;
    EXPECT_TRUE(source.read(block.data(), 64, &got));
    EXPECT_EQ(got, 64u);
    EXPECT_EQ(block, original);
    EXPECT_TRUE(source.atEnd());
    EXPECT_EQ(source.getBytesRead(), 64u);
}

// After four bytes are read, a request into the block's own storage is refused: nothing is
// delivered and the position stays at 4.
TEST(MemoryDataSource, WholeBlockAfterAPartialReadIsRefused) {
    Bytes block = randomBytes(64, 9);
    MemoryDataSource source;
    source.setData(block.data(), 64);
    unsigned char buffer[4];
    ASSERT_TRUE(source.read(buffer, 4, nullptr));
    uint32_t got = 5;
    EXPECT_FALSE(source.read(block.data(), 64, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(source.getPosition(), 4u);
}

// setData resets the position and the end flag, so the second block is read from its first byte.
TEST(MemoryDataSource, SetDataStartsOver) {
    const unsigned char first[3] = {1, 2, 3};
    const unsigned char second[2] = {8, 9};
    MemoryDataSource source;
    source.setData(first, 3);
    unsigned char buffer[8];
    ASSERT_TRUE(source.read(buffer, 8, nullptr));
    source.setData(second, 2);
    EXPECT_FALSE(source.atEnd());
    uint32_t got = 0;
    EXPECT_TRUE(source.read(buffer, 8, &got));
    EXPECT_EQ(Bytes(buffer, buffer + got), Bytes({8, 9}));
}

// A null pointer with a nonzero size is treated as an empty block.
TEST(MemoryDataSource, NullBlockIsEmpty) {
    MemoryDataSource source;
    source.setData(nullptr, 100);
    unsigned char buffer[8];
    EXPECT_TRUE(source.atEnd());
    EXPECT_FALSE(source.read(buffer, 8, nullptr));
}

}  // namespace
