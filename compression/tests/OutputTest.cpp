// OutputTest.cpp: the memory and file outputs, and the file creation for the zip writer.
//
// File outputs are checked by reading back what reached the disk; memory outputs by their
// buffer. Writes past the end of a buffer, writes of a buffer's own bytes, borrowed blocks and
// sizes that overflow 32 bits check that nothing is read or written outside what was given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "compression/FileDataSink.h"
#include "compression/Output.h"
#include "compression/OutputDataBuffer.h"
#include "compression/OutputFile.h"
#include "core/DataBuffer.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace {

// Returns an empty string when the buffer has no data pointer, so a buffer that was never
// allocated compares equal to "".
std::string contents(const DataBuffer& buffer) {
    return buffer.getData() ? std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getSize()) : "";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// F_GETFD fails with -1 on a descriptor that is not open, so this tells whether a handle survived
// its OutputFile.
bool isOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The base Output reports success for both seeks, yet tell stays 0 and a write takes 0 bytes, so
// it behaves as an output that discards everything.
TEST(OutputBase, DoesNothing) {
    Output output;
    EXPECT_TRUE(output.seekToEnd());
    EXPECT_TRUE(output.seek(10));
    EXPECT_EQ(output.tell(), 0u);
    EXPECT_EQ(output.write("a", 1, 1), 0u);
}

// An OutputDataBuffer over a buffer that already holds "abc" starts at its end (tell 3); after
// seeking to 1 and overwriting two bytes, the position is 3, not the end.
TEST(OutputDataBuffer, AppendsThenOverwrites) {
    DataBuffer buffer;
    ASSERT_TRUE(buffer.append("abc", 3));
    OutputDataBuffer output(&buffer);
    EXPECT_EQ(output.tell(), 3u);
    EXPECT_EQ(output.write("de", 1, 2), 2u);
    EXPECT_EQ(contents(buffer), "abcde");
    ASSERT_TRUE(output.seek(1));
    EXPECT_EQ(output.write("XY", 1, 2), 2u);
    EXPECT_EQ(contents(buffer), "aXYde");
    EXPECT_EQ(output.tell(), 3u);
    ASSERT_TRUE(output.seekToEnd());
    EXPECT_EQ(output.tell(), 5u);
}

// Two items of 2 bytes from position 2 overwrite 'c' and run 3 bytes past the old end; the result
// counts bytes (4), and the size grows from 3 to 6.
TEST(OutputDataBuffer, OverwriteRunsPastTheEnd) {
    DataBuffer buffer;
    buffer.append("abc", 3);
    OutputDataBuffer output(&buffer);
    output.seek(2);
    EXPECT_EQ(output.write("WXYZ", 2, 2), 4u);
    EXPECT_EQ(contents(buffer), "abWXYZ");
    EXPECT_EQ(output.tell(), 6u);
}

// Seeking past the end does not change the size; the later write must zero the gap instead of
// exposing whatever sits in the spare capacity.
TEST(OutputDataBuffer, GapAfterSeekPastTheEndIsZero) {
    DataBuffer buffer;
    buffer.append("abc", 3);
    // Fill the spare capacity with non-zero bytes, as earlier content would have left it.
    ASSERT_TRUE(buffer.ensureCapacity(64));
    // Fills everything from the third byte to the 64-byte capacity (64 - 3 = 61) with 'Q'.
    std::memset(buffer.getData() + 3, 'Q', 61);
    OutputDataBuffer output(&buffer);
    ASSERT_TRUE(output.seek(10));
    EXPECT_EQ(buffer.getSize(), 3u);
    EXPECT_EQ(output.write("Z", 1, 1), 1u);
    // The gap is 10 - 3 = 7 zero bytes between "abc" and the byte written at position 10.
    EXPECT_EQ(contents(buffer), std::string("abc") + std::string(7, '\0') + "Z");
}

// A seek on its own only records the position: the buffer stays unallocated even at 0xFFFFFF00.
TEST(OutputDataBuffer, SeekAloneTakesNoMemory) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    ASSERT_TRUE(output.seek(0xFFFFFF00u));
    EXPECT_EQ(buffer.getCapacity(), 0u);
    EXPECT_EQ(output.tell(), 0xFFFFFF00u);
    // 0x100 bytes from there would end exactly at 2^32, past what 32-bit lengths can hold.
    std::string bytes(0x100, 'x');
    // The write is refused as a whole; nothing is allocated and the size stays 0.
    EXPECT_EQ(output.write(bytes.data(), 1, 0x100), 0u);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(buffer.getCapacity(), 0u);
}

// 0x10000 * 0x10001 = 0x100010000, which does not fit in 32 bits; the write must be refused
// outright, not truncated to a smaller length.
TEST(OutputDataBuffer, OverflowingSizeTimesCountWritesNothing) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    char byte = 'x';
    EXPECT_EQ(output.write(&byte, 0x10000, 0x10001), 0u);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(output.tell(), 0u);
}

// The memory form returns size times count in bytes, here 4 * 3 = 12.
TEST(OutputDataBuffer, SizeTimesCountBytes) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    EXPECT_EQ(output.write("abcdefghijkl", 4, 3), 12u);
    EXPECT_EQ(contents(buffer), "abcdefghijkl");
}

// A null source, a zero item size and a zero count each give 0 and leave the buffer empty.
TEST(OutputDataBuffer, EmptyWritesWriteNothing) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    EXPECT_EQ(output.write(nullptr, 1, 4), 0u);
    EXPECT_EQ(output.write("abc", 0, 3), 0u);
    EXPECT_EQ(output.write("abc", 3, 0), 0u);
    EXPECT_EQ(buffer.getSize(), 0u);
}

// Unlike the base Output, seeks without a target buffer report failure.
TEST(OutputDataBuffer, WithoutBufferFails) {
    OutputDataBuffer output(nullptr);
    EXPECT_FALSE(output.seekToEnd());
    EXPECT_FALSE(output.seek(3));
    EXPECT_EQ(output.tell(), 0u);
    EXPECT_EQ(output.write("abc", 1, 3), 0u);
}

// Writing the buffer's own bytes must survive the block moving when it grows.
TEST(OutputDataBuffer, OwnBytesSurviveGrowth) {
    // appendExact leaves the capacity at exactly 100, so the second 100 bytes force a reallocation
    // while the source pointer still points into the old block.
    DataBuffer buffer;
    std::string text(100, 'a');
    for (int i = 0; i < 100; ++i) text[i] = static_cast<char>('a' + i % 26);
    buffer.appendExact(text.data(), 100);
    ASSERT_EQ(buffer.getCapacity(), 100u);
    OutputDataBuffer output(&buffer);
    EXPECT_EQ(output.write(buffer.getData(), 1, 100), 100u);
    EXPECT_EQ(contents(buffer), text + text);
}

// The buffer borrows the lender's 32 bytes; a write must copy them into a block of its own first.
TEST(OutputDataBuffer, BorrowedBlockIsNotWrittenInPlace) {
    std::string original = "abcdefghijklmnopqrstuvwxyz012345";
    std::string lender = original;
    DataBuffer buffer;
    buffer.borrowData(lender.data(), 32);
    OutputDataBuffer output(&buffer);
    output.seek(0);
    EXPECT_EQ(output.write("XY", 1, 2), 2u);
    EXPECT_EQ(contents(buffer), "XY" + original.substr(2));
    // The lender's bytes are untouched, and the buffer no longer borrows once it has written.
    EXPECT_EQ(lender, original);
    EXPECT_FALSE(buffer.isBorrowed());
}

// 100000 one-byte writes may pass through at most 30 distinct capacities, so growth cannot be a
// fixed step per write; doubling from 1 would reach 131072 in 18 steps.
TEST(OutputDataBuffer, SmallWritesReallocateRarely) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    std::set<uint32_t> capacities;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(output.write("z", 1, 1), 1u);
        capacities.insert(buffer.getCapacity());
    }
    EXPECT_EQ(buffer.getSize(), 100000u);
    EXPECT_LE(capacities.size(), 30u);
}

// Each test gets its own scratch directory for the files it creates.
class OutputFileTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(OutputFileTest, StreamFormWritesThroughTheStream) {
    std::string path = dir.file("stream.bin");
    // "wb+" creates or truncates the file, so earlier runs leave nothing behind.
    FILE* stream = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(stream, nullptr);
    {
        OutputFile output(stream);
        // The stream form returns items as fwrite does: two 4-byte items give 2, while tell
        // advances 8 bytes.
        EXPECT_EQ(output.write("abcdefgh", 4, 2), 2u);  // fwrite's count of items
        EXPECT_EQ(output.tell(), 8u);
        ASSERT_TRUE(output.seek(2));
        EXPECT_EQ(output.tell(), 2u);
        EXPECT_EQ(output.write("XY", 1, 2), 2u);
        ASSERT_TRUE(output.seekToEnd());
        EXPECT_EQ(output.tell(), 8u);
        EXPECT_EQ(output.write("!", 1, 1), 1u);
        // A null source writes nothing and gives 0.
        EXPECT_EQ(output.write(nullptr, 1, 1), 0u);
    }
    // The stream is still the caller's to write to and close.
    EXPECT_EQ(std::fputc('?', stream), '?');
    ASSERT_EQ(std::fclose(stream), 0);
    // Traced: "abcdefgh", then "XY" over positions 2 and 3, then '!' at the end, then the caller's
    // '?'.
    EXPECT_EQ(readFile(path), "abXYefgh!?");
}

// The handle form counts bytes and tracks the highest position reached, apart from the current
// one.
TEST_F(OutputFileTest, HandleFormKeepsPositions) {
    std::string path = dir.file("handle.bin");
    bool ok = false;
    // The null log means a failure here would go unlogged; ok alone tells whether the open worked.
    FileHandle handle = openFileForWriteUtf8(path.c_str(), &ok, nullptr);
    ASSERT_TRUE(ok);
    {
        OutputFile output(handle);
        EXPECT_EQ(output.tell(), 0u);
        EXPECT_EQ(output.write("hello", 1, 5), 5u);
        EXPECT_EQ(output.tell(), 5u);
        ASSERT_TRUE(output.seek(1));
        EXPECT_EQ(output.write("EY", 2, 1), 2u);  // bytes, not items, in the handle form
        EXPECT_EQ(output.tell(), 3u);
        // After seeking back to 1 and writing two bytes, the position is 3 but the highest
        // position stays at 5.
        EXPECT_EQ(output.getHighestPosition(), 5u);
        ASSERT_TRUE(output.seekToEnd());
        EXPECT_EQ(output.tell(), 5u);
        EXPECT_EQ(output.write("!", 1, 1), 1u);
        EXPECT_EQ(output.getHighestPosition(), 6u);
    }
    // Destroying the OutputFile leaves the descriptor open; closing it stays the caller's job.
    EXPECT_TRUE(isOpenDescriptor(handle));
    ::close(handle);
    EXPECT_EQ(readFile(path), "hEYlo!");
}

// The file already holds 10 bytes that this OutputFile never wrote; seekToEnd must still land at
// 10.
TEST_F(OutputFileTest, SeekToEndFindsBytesWrittenBeforeUs) {
    std::string path = dir.file("existing.bin");
    writeFile(path, "0123456789");
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    OutputFile output(fd);
    ASSERT_TRUE(output.seekToEnd());
    EXPECT_EQ(output.tell(), 10u);
    output.write("ab", 1, 2);
    ::close(fd);
    EXPECT_EQ(readFile(path), "0123456789ab");
}

// On a read-only descriptor the write takes 0 bytes and the position does not move.
TEST_F(OutputFileTest, HandleThatCannotWriteWritesNothing) {
    std::string path = dir.file("readonly.bin");
    writeFile(path, "abc");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    OutputFile output(fd);
    EXPECT_EQ(output.write("xyz", 1, 3), 0u);
    EXPECT_EQ(output.tell(), 0u);

    // The sink over it fails and stays failed.
    FileDataSink sink;
    sink.setOutput(&output);
    // A FileDataSink over the failing output returns false, and hasError stays set afterwards.
    EXPECT_FALSE(sink.write("xyz", 3));
    EXPECT_TRUE(sink.hasError());
    ::close(fd);
    // The file keeps its original three bytes.
    EXPECT_EQ(readFile(path), "abc");
}

// With no handle, writes return 0, tell returns 0 and both seeks report failure.
TEST_F(OutputFileTest, WithoutHandle) {
    OutputFile output(kInvalidFileHandle);
    EXPECT_EQ(output.write("abc", 1, 3), 0u);
    EXPECT_EQ(output.tell(), 0u);
    EXPECT_FALSE(output.seek(2));
    EXPECT_FALSE(output.seekToEnd());
}

// A thousand small pieces go through a FileDataSink; its running total and the file on disk must
// both match their concatenation.
TEST_F(OutputFileTest, SinkOverFileMatchesTheInput) {
    std::string path = dir.file("sink.bin");
    bool ok = false;
    FileHandle handle = openFileForWriteUtf8(path.c_str(), &ok, nullptr);
    ASSERT_TRUE(ok);
    std::string expected;
    {
        OutputFile output(handle);
        FileDataSink sink;
        sink.setOutput(&output);
        for (int i = 0; i < 1000; ++i) {
            std::string piece = std::to_string(i * 7919) + ",";
            ASSERT_TRUE(sink.write(piece.data(), static_cast<uint32_t>(piece.size())));
            expected += piece;
        }
        // totalWritten counts every byte accepted across all the writes.
        EXPECT_EQ(sink.totalWritten(), expected.size());
    }
    ::close(handle);
    EXPECT_EQ(readFile(path), expected);
}

// Opening for write empties a file that already exists.
TEST_F(OutputFileTest, CreateTruncatesAnExistingFile) {
    std::string path = dir.file("again.bin");
    writeFile(path, "old content");
    bool ok = false;
    FileHandle handle = openFileForWriteUtf8(path.c_str(), &ok, nullptr);
    ASSERT_TRUE(ok);
    ASSERT_NE(handle, kInvalidFileHandle);
    ::close(handle);
    EXPECT_EQ(readFile(path), "");
}

// The parent directory does not exist, so the open fails, ok becomes false and the file layer logs
// at least one entry.
TEST_F(OutputFileTest, CreateFailureIsLoggedByTheFileLayer) {
    std::string path = dir.file("missing/child.bin");
    RecordingLog log;
    bool ok = true;
    EXPECT_EQ(openFileForWriteUtf8(path.c_str(), &ok, &log), kInvalidFileHandle);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(log.entries().empty());

    // ok is set to true again so that the null-path case has to clear it on its own.
    ok = true;
    EXPECT_EQ(openFileForWriteUtf8(nullptr, &ok, nullptr), kInvalidFileHandle);
    EXPECT_FALSE(ok);
}

}  // namespace
