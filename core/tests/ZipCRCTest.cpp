// ZipCRCTest.cpp: ZipCRC against zlib's crc32, and its text/binary decision.
#include "core/ZipCRC.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Each byte keeps only the low 8 bits of a 32-bit mt19937 output. A fixed seed makes every run see
// the same data.
Bytes randomBytes(std::mt19937& rng, size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(rng());
    return bytes;
}

// The zlib reference, started from 0. crc32_z takes a size_t length, so the megabyte case needs no
// narrowing on this side.
uint32_t zlibCrc(const unsigned char* data, size_t count) {
    return static_cast<uint32_t>(crc32_z(0, data, count));
}

// Concatenates (byte, count) runs in order; for example, {{1, 25}, {'a', 100}} gives 125 bytes.
Bytes repeated(std::initializer_list<std::pair<unsigned char, size_t>> runs) {
    Bytes bytes;
    for (auto [byte, count] : runs) bytes.insert(bytes.end(), count, byte);
    return bytes;
}

}  // namespace

// 0xCBF43926 is the well-known CRC-32 check value of "123456789". Splitting the same bytes 4 + 5
// over two updateCrc calls must give it too, so the running value carries across calls.
TEST(ZipCRCTest, CheckValue) {
    const unsigned char text[] = "123456789";
    ZipCRC crc;
    // A count of 9 rather than sizeof text leaves out the terminating NUL.
    EXPECT_EQ(crc.crcOfBuffer(text, 9), 0xCBF43926u);
    crc.beginCrc();
    crc.updateCrc(text, 4);
    crc.updateCrc(text + 4, 5);
    EXPECT_EQ(crc.endCrc(), 0xCBF43926u);
}

TEST(ZipCRCTest, EmptyOrNullInputGivesZero) {
    const unsigned char byte = 'x';
    ZipCRC crc;
    uint16_t flag = 7;
    // The flag is preset to 7 each time, so the test sees the call write 0 rather than leave the
    // flag alone.
    EXPECT_EQ(crc.crcOfBuffer(&byte, 0), 0u);
    EXPECT_EQ(crc.crcOfBuffer(nullptr, 0, &flag), 0u);
    EXPECT_EQ(flag, 0);
    flag = 7;
    EXPECT_EQ(crc.crcOfBuffer(nullptr, 10, &flag), 0u);  // no bytes to read, whatever the count
    EXPECT_EQ(flag, 0);
    crc.beginCrc();
    // A null pointer with a nonzero count, and a real pointer with count 0, must both leave the
    // running value as it was after beginCrc.
    crc.updateCrc(nullptr, 100);
    crc.updateCrc(&byte, 0);
    EXPECT_EQ(crc.endCrc(), 0u);
}

// Lengths around the 16-byte step and every start offset within a word, so both the sliced
// loop and the byte tail run from every alignment.
TEST(ZipCRCTest, MatchesZlibOverLengthsAndAlignments) {
    std::mt19937 rng(32);
    // One megabyte plus 64 spare bytes, so the longest length still fits when started at offset 7.
    Bytes data = randomBytes(rng, (1u << 20) + 64);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {4095u, 65536u, 65537u, 1u << 20}) lengths.push_back(n);

    ZipCRC crc;
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length : lengths) {
            const unsigned char* start = data.data() + offset;
            // ASSERT rather than EXPECT stops at the first mismatch instead of reporting thousands
            // of lengths.
            ASSERT_EQ(crc.crcOfBuffer(start, static_cast<uint32_t>(length)), zlibCrc(start, length))
                << "offset " << offset << " length " << length;
        }
}

TEST(ZipCRCTest, RandomChunkingEqualsOneShot) {
    std::mt19937 rng(3);
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 1000u, 100000u}) {
        Bytes data = randomBytes(rng, length);
        ZipCRC crc;
        crc.beginCrc();
        size_t done = 0;
        while (done < length) {
            // Pieces are 0 to 69 bytes, zero-length ones included, clipped to what remains. The
            // null update of 5 between them must change nothing.
            size_t piece = std::min<size_t>(rng() % 70, length - done);
            crc.updateCrc(nullptr, 5);
            crc.updateCrc(data.data() + done, static_cast<uint32_t>(piece));
            done += piece;
        }
        EXPECT_EQ(crc.endCrc(), zlibCrc(data.data(), length)) << "length " << length;
    }
}

// Each object keeps its own running value while sharing the tables.
TEST(ZipCRCTest, ObjectsRunIndependently) {
    const unsigned char a[] = "first stream", b[] = "second, longer stream of bytes";
    ZipCRC one, two;
    one.beginCrc();
    two.beginCrc();
    one.updateCrc(a, 5);
    two.updateCrc(b, 10);
    // sizeof counts the NUL, so sizeof a - 6 is the rest of the text after its first 5 bytes, and
    // sizeof b - 11 the rest after 10. The interleaved calls would expose any running value shared
    // between the two objects.
    one.updateCrc(a + 5, sizeof a - 6);
    two.updateCrc(b + 10, sizeof b - 11);
    EXPECT_EQ(one.endCrc(), zlibCrc(a, sizeof a - 1));
    EXPECT_EQ(two.endCrc(), zlibCrc(b, sizeof b - 1));
}

// Binary when the bytes of 0-6 and 128-255 exceed a quarter (rounded down) of those of 7-127.
TEST(ZipCRCTest, TextOrBinaryFlag) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t flag;
    };
    // Worked cases: 25 bytes of value 1 against 100 letters is not more than 100 / 4 = 25, so the
    // flag is 0. In "quarter rounds down", 1 high byte against 7 letters is not more than 7 / 4 =
    // 1, so it is text as well.
    const Case cases[] = {
        {"all text", repeated({{'a', 100}}), 0},
        {"30 NULs among 70 letters", repeated({{0, 30}, {'a', 70}}), 1},
        {"exactly a quarter", repeated({{1, 25}, {'a', 100}}), 0},
        {"one past a quarter", repeated({{1, 26}, {'a', 100}}), 1},
        {"6 is binary", repeated({{6, 1}, {'a', 3}}), 1},
        {"7 is text", repeated({{7, 1}, {'a', 3}}), 0},
        {"127 is text", repeated({{127, 1}, {'a', 3}}), 0},
        {"128 is binary", repeated({{128, 1}, {'a', 3}}), 1},
        {"255 is binary", repeated({{255, 1}, {'a', 3}}), 1},
        {"one binary byte alone", repeated({{0, 1}}), 1},
        {"quarter rounds down", repeated({{200, 1}, {'a', 7}}), 0},
    };
    ZipCRC crc;
    for (const auto& c : cases) {
        uint16_t flag = 9;
        uint32_t value = crc.crcOfBuffer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &flag);
        EXPECT_EQ(flag, c.flag) << c.name;
        // Asking for the flag must not change the CRC itself.
        EXPECT_EQ(value, zlibCrc(c.bytes.data(), c.bytes.size())) << c.name;
    }
}
