// MemoryDataTest.cpp: ranges out of memory and out of real files.
//
// File mode is checked against the bytes on disk, and against files that change under it: a
// window reused where it may be, re-read where it must be, and never served after a failed
// read has replaced its bytes. Hostile offsets and lengths must not decide the memory taken.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "compression/MemoryData.h"
#include "core/LogNull.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRST";

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string text(const unsigned char* p, uint32_t n) { return p ? std::string(reinterpret_cast<const char*>(p), n) : "(null)"; }

struct RangeCase {
    uint32_t offset;
    uint32_t length;
    bool served;
};

TEST(MemoryDataMemory, RangesOfTenBytes) {
    static const unsigned char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const RangeCase cases[] = {
        {6, 4, true},           {6, 5, false},          {10, 0, false},        {0, 10, true},
        {9, 1, true},           {0, 0, true},           {9, 0, true},          {11, 0, false},
        {0xFFFFFFFFu, 2, false}, {5, 0xFFFFFFFFu, false}, {1, 0xFFFFFFFFu, false},
    };
    MemoryData data;
    data.setOwnsMemory(false);
    data.setMemory(block, 10);
    for (const auto& c : cases) {
        const unsigned char* p = data.getRange(c.offset, c.length);
        if (c.served) {
            EXPECT_EQ(p, block + c.offset) << c.offset << "," << c.length;
        } else {
            EXPECT_EQ(p, nullptr) << c.offset << "," << c.length;
        }
    }
}

// The sanitizer run catches a block that is not freed, or one freed that was not ours.
TEST(MemoryDataMemory, OwnedBlockIsFreed) {
    auto* block = static_cast<unsigned char*>(std::malloc(16));
    std::memset(block, 7, 16);
    MemoryData data;
    data.setMemory(block, 16);
    EXPECT_EQ(data.getRange(0, 16), block);
}

TEST(MemoryDataMemory, ReplacedOwnedBlockIsFreed) {
    MemoryData data;
    data.setMemory(std::malloc(16), 16);
    auto* second = static_cast<unsigned char*>(std::malloc(8));
    data.setMemory(second, 8);
    EXPECT_EQ(data.getRange(0, 8), second);
    EXPECT_EQ(data.getRange(0, 9), nullptr);
}

TEST(MemoryDataMemory, NoBlockServesNothing) {
    MemoryData data;
    EXPECT_EQ(data.getRange(0, 0), nullptr);
    data.setMemory(nullptr, 100);
    EXPECT_EQ(data.getRange(0, 1), nullptr);
}

class MemoryDataFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        path = dir.file("cache.caf");
        writeFile(path, kAlphabet);
        ASSERT_TRUE(data.openFile(path.c_str(), log));
    }
    // Changes bytes of the file in place, without the reader's knowledge.
    void overwrite(off_t offset, const std::string& bytes) {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(offset);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    ScratchDir dir;
    std::string path;
    LogNull log;
    MemoryData data;
};

TEST_F(MemoryDataFile, ServesTheFileBytes) {
    EXPECT_TRUE(data.isFileMode());
    EXPECT_STREQ(data.getPath().getString(), path.c_str());
    for (uint32_t offset = 0; offset < 20; offset += 3) {
        uint32_t length = std::min<uint32_t>(5, 20 - offset);
        EXPECT_EQ(text(data.getRange(offset, length), length), kAlphabet.substr(offset, length));
    }
    EXPECT_EQ(text(data.getRange(0, 20), 20), kAlphabet);
    EXPECT_EQ(data.getRange(18, 3), nullptr);
    EXPECT_EQ(data.getRange(0xFFFFFFF0u, 0x20), nullptr);
}

TEST_F(MemoryDataFile, RepeatAtSameOffsetUsesTheWindow) {
    ASSERT_EQ(text(data.getRange(4, 6), 6), "EFGHIJ");
    overwrite(4, "efghij");
    EXPECT_EQ(text(data.getRange(4, 6), 6), "EFGHIJ");
    EXPECT_EQ(text(data.getRange(4, 3), 3), "EFG");
    // A longer request or another offset reads again and sees the change.
    EXPECT_EQ(text(data.getRange(4, 7), 7), "efghijK");
    EXPECT_EQ(text(data.getRange(5, 2), 2), "fg");
}

// A failed read has already written part of the file into the window; serving the old range
// from it afterwards would hand out the wrong bytes.
TEST_F(MemoryDataFile, FailedReadForgetsTheWindow) {
    ASSERT_EQ(text(data.getRange(0, 4), 4), "ABCD");
    ASSERT_EQ(::truncate(path.c_str(), 6), 0);
    EXPECT_EQ(data.getRange(2, 10), nullptr);
    EXPECT_EQ(text(data.getRange(0, 4), 4), "ABCD");
}

TEST_F(MemoryDataFile, HostileLengthTakesNoMemory) {
    EXPECT_EQ(data.getRange(0, 0xFFFFFF00u), nullptr);
    EXPECT_EQ(data.getRange(10, 0x7FFFFFFFu), nullptr);
    EXPECT_LT(data.getWindowCapacity(), 1000u);
    EXPECT_EQ(text(data.getRange(0, 3), 3), "ABC");
}

TEST_F(MemoryDataFile, GrownFileIsServed) {
    EXPECT_EQ(data.getRange(20, 5), nullptr);
    std::ofstream(path, std::ios::binary | std::ios::app) << "UVWXY";
    EXPECT_EQ(text(data.getRange(20, 5), 5), "UVWXY");
}

TEST_F(MemoryDataFile, RemovedFileFailsCleanly) {
    ASSERT_TRUE(std::filesystem::remove(path));
    // The open handle still reads the unlinked file within its known size.
    EXPECT_EQ(text(data.getRange(1, 2), 2), "BC");
    EXPECT_EQ(data.getRange(15, 10), nullptr);
}

TEST(MemoryDataOpen, MissingFileFails) {
    ScratchDir dir;
    RecordingLog log;
    MemoryData data;
    EXPECT_FALSE(data.openFile(dir.file("absent.caf").c_str(), log));
    EXPECT_FALSE(data.isFileMode());
    EXPECT_FALSE(log.entries().empty());
    EXPECT_EQ(data.getRange(0, 1), nullptr);
}

}  // namespace
