// FileAccessTest.cpp: positioned reads through FileAccess: whole, short and past-the-end reads,
// the position after each, and files that cannot be opened.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/FileAccess.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace {

// Copies the buffer's bytes into a string for comparison; a buffer with no data block compares
// equal to the empty string, so an emptied buffer and one never filled look alike here.
std::string bytesOf(const DataBuffer& buffer) {
    return buffer.getData() ? std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getSize()) : "";
}

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.ok());
        // Each temporary stream writes and closes at the end of its statement, so ten.bin holds
        // exactly the ten digits before any test opens it.
        std::ofstream(m_scratch.file("ten.bin"), std::ios::binary) << "0123456789";
        std::ofstream(m_scratch.file("other.bin"), std::ios::binary) << "abc";
    }

    ScratchDir m_scratch;
};

TEST_F(FileAccessTest, ReadsAtOffsetsAndAdvancesByTheCountAsked) {
    FileAccess file;
    ASSERT_TRUE(file.openForRead(m_scratch.file("ten.bin").c_str(), nullptr));
    // The expected position is offset plus count in every row, whether the read succeeds, stops
    // short or starts past the end; for example offset 8 with count 4 yields only "89", returns
    // false and still leaves the position at 12.
    const struct {
        uint32_t offset;
        uint32_t count;
        bool ok;
        std::string bytes;
        uint32_t position;
    } cases[] = {
        {0, 4, true, "0123", 4},
        {6, 4, true, "6789", 10},
        {3, 1, true, "3", 4},
        {8, 4, false, "89", 12},       // past the end: what there is, and still offset + count
        {10, 4, false, "", 14},
        {4000000000u, 2, false, "", 4000000002u},
        {2, 0, true, "", 2},
    };
    DataBuffer out;
    for (const auto& c : cases) {
        // Adding "stale" before each read shows that readAt replaces the buffer's contents, since
        // no expected string keeps any trace of it.
        out.append("stale", 5);
        EXPECT_EQ(file.readAt(c.offset, c.count, out), c.ok) << c.offset << "+" << c.count;
        EXPECT_EQ(bytesOf(out), c.bytes) << c.offset << "+" << c.count;
        EXPECT_EQ(file.getPosition(), c.position) << c.offset << "+" << c.count;
    }
}

TEST_F(FileAccessTest, AZeroCountIntoABufferWithoutBlockFails) {
    FileAccess file;
    ASSERT_TRUE(file.openForRead(m_scratch.file("ten.bin").c_str(), nullptr));
    DataBuffer fresh;
    // Unlike the last row above, where a zero count succeeded on a buffer that already held data.
    EXPECT_FALSE(file.readAt(0, 0, fresh));
}

TEST_F(FileAccessTest, OpeningAgainSwitchesFilesAndClosingResets) {
    FileAccess file;
    DataBuffer out;
    EXPECT_FALSE(file.readAt(0, 1, out));
    ASSERT_TRUE(file.openForRead(m_scratch.file("ten.bin").c_str(), nullptr));
    EXPECT_TRUE(file.readAt(5, 2, out));
    ASSERT_TRUE(file.openForRead(m_scratch.file("other.bin").c_str(), nullptr));
    // Opening a second file resets the position to 0, though the read before it left it at 7.
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_TRUE(file.readAt(0, 3, out));
    EXPECT_EQ(bytesOf(out), "abc");
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.getPosition(), 0u);
    EXPECT_FALSE(file.readAt(0, 1, out));
}

TEST_F(FileAccessTest, NamesThatDoNotOpenAFile) {
    const std::string missing = m_scratch.file("missing.bin");
    const std::string directory = m_scratch.file("");
    const struct {
        const char* name;
        std::vector<std::string> log;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {missing.c_str(),
         {"E:Failed to open file (2)", "D:filename=" + missing, "D:osErrorInfo=No such file or directory"}},
        {directory.c_str(), {"E:Failed to open file (2)", "D:filename=" + directory, "D:osErrorInfo=Is a directory"}},
    };
    for (const auto& c : cases) {
        FileAccess file;
        RecordingLog log;
        EXPECT_FALSE(file.openForRead(c.name, &log));
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(log.entries(), c.log);
    }
}

}  // namespace
