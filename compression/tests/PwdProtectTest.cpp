// PwdProtectTest.cpp: the traditional zip encryption: key start values, round trips through
// the header, both header checks, the header bytes drawn from the (pinned) random source, and
// an entry that Info-ZIP's `zip -P` wrote, decrypted with the time check and inflated.
#include "compression/PwdProtect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compression/InflateState2.h"
#include "compression/RandomBytes.h"
#include "compression/tests/CompressionTestSupport.h"
#include "compression/tests/PipelineTestSupport.h"

namespace {

using namespace compression_test;
using pipeline_test::CollectingSink;
using pipeline_test::PinnedRandom;

// The top byte is widened to uint32_t before the 24-bit shift, so it cannot land in the sign bit
// of an int.
uint32_t le32(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24); }
uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// An empty or null password leaves all three keys at their start values after initKeys.
TEST(PwdProtect, EmptyPasswordLeavesTheStartKeys) {
    PwdProtect p;
    p.setPassword("");
    p.initKeys();
    EXPECT_EQ(p.getKey(0), 0x12345678u);
    EXPECT_EQ(p.getKey(1), 0x23456789u);
    EXPECT_EQ(p.getKey(2), 0x34567890u);
    p.setPassword(nullptr);
    p.initKeys();
    EXPECT_EQ(p.getKey(2), 0x34567890u);
}

TEST(PwdProtect, HeaderAndDataRoundTripWithTheSamePassword) {
    Bytes plain = text("Bookmarks for the week: one, two, three; and the last one.");
    const uint32_t crc = 0xA1B2C3D4u;
    PwdProtect writer;
    writer.setPassword("s3cret pass");
    uint8_t header[12];
    // The writer calls no initKeys before makeHeader, while the reader calls it before
    // checkHeader.
    writer.makeHeader(crc, header);
    Bytes data = plain;
    writer.encryptBytes(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_NE(data, plain);

    PwdProtect reader;
    reader.setPassword("s3cret pass");
    reader.initKeys();
    EXPECT_TRUE(reader.checkHeader(header, 0, crc, false));
    reader.decryptBytes(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(data, plain);

    PwdProtect wrong;
    wrong.setPassword("s3cret pasS");
    wrong.initKeys();
    Bytes garbled(12);
    std::memcpy(garbled.data(), header, 12);
    wrong.decryptBytes(garbled.data(), 12);
    // Decrypting with a password that differs by one letter leaves the last header byte unequal to
    // the CRC's high byte.
    EXPECT_NE(garbled[11], static_cast<uint8_t>(crc >> 24));
}

// The time check compares the last header byte with bits 8-15 of the time; the crc plays no part.
TEST(PwdProtect, TimeCheckUsesTheHighByteOfTheTime) {
    // The check value's high byte, 0x7F, becomes the header's last byte.
    const uint32_t check = 0x7Fu << 24;
    PwdProtect writer;
    writer.setPassword("pw");
    uint8_t header[12];
    writer.makeHeader(check, header);
    struct Case {
        uint32_t time, crc;
        bool timeFlag, passes;
    };
    // Traced: times 0x7F00 and 0x7F55 both have 0x7F in bits 8-15 and pass whatever the crc is;
    // 0x7E00 fails even with the right crc; without the flag, the crc equal to check passes and 0
    // fails.
    const Case cases[] = {{0x7F00, 0, true, true},      {0x7F55, 0x01000000, true, true}, {0x7E00, check, true, false},
                          {0, check, false, true},       {0x7F00, 0, false, false}};
    for (const Case& c : cases) {
        PwdProtect reader;
        reader.setPassword("pw");
        reader.initKeys();
        EXPECT_EQ(reader.checkHeader(header, c.time, c.crc, c.timeFlag), c.passes) << std::hex << c.time << " " << c.crc;
    }
}

// A draw whose bits 6-13 are zero gives its low byte; any other its bits 6-13.
TEST(PwdProtect, HeaderBytesFromTheRandomSource) {
    static const uint8_t draws[20] = {0x25, 0x00, 0xC0, 0x1F, 0xFF, 0x7F, 0x3F, 0x40, 0x00, 0x00,
                                      0x40, 0x00, 0x01, 0x00, 0x80, 0x80, 0x12, 0x34, 0x3F, 0x00};
    // The source hands out the 20 draws in a cycle, so the header bytes are fixed.
    RandomBytes::setSource([](uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = draws[i % 20];
    });
    PwdProtect writer;
    writer.setPassword("key");
    uint8_t header[12];
    writer.makeHeader(0x11223344u, header);
    // The source is reset before the reader runs, so only the writer used the pinned draws.
    RandomBytes::setSource(nullptr);
    PwdProtect reader;
    reader.setPassword("key");
    reader.initKeys();
    // Decrypting the header in place shows the plain bytes the writer chose.
    reader.decryptBytes(header, 12);
    // The last two expected bytes, 0x22 and 0x11, are the two high bytes of the check value
    // 0x11223344.
    const uint8_t expected[12] = {0x25, 0x7F, 0xFF, 0x3F, 0x00, 0x01, 0x01, 0x02, 0xD0, 0x3F, 0x22, 0x11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(header[i], expected[i]) << "byte " << i;
}

TEST(PwdProtect, EntryWrittenByZipDecryptsWithTheTimeCheck) {
    ScratchDir dir("pwdzip");
    std::string content;
    for (int i = 0; i < 3000; ++i) content += "line " + std::to_string(i * 7919 % 1000) + " of the list\n";
    dir.write("entry.txt", Bytes(content.begin(), content.end()));
    // Info-ZIP's zip writes an encrypted entry into a.zip inside the scratch directory.
    ASSERT_TRUE(runCommand("cd " + dir.path() + " && zip -q -P 'tolvane pw' a.zip entry.txt").has_value());
    auto zip = runCommand("cat " + dir.path() + "/a.zip");
    ASSERT_TRUE(zip.has_value());
    const Bytes& z = *zip;
    // The archive starts with a local file header whose flag bit 0 (encrypted) is set and whose
    // method is 8, deflate.
    ASSERT_EQ(le32(z, 0), 0x04034b50u);
    uint16_t flags = le16(z, 6);
    ASSERT_EQ(flags & 1, 1);
    ASSERT_EQ(le16(z, 8), 8);
    // The data starts after the 30-byte fixed header plus the name length at offset 26 and the
    // extra-field length at offset 28.
    size_t data = 30 + le16(z, 26) + le16(z, 28);
    // Sizes and CRC from the central directory: with a data descriptor the local ones are 0.
    size_t central = 0;
    // Scans forward from the data for the central-directory signature.
    for (size_t i = data; i + 4 <= z.size(); ++i)
        if (le32(z, i) == 0x02014b50u) {
            central = i;
            break;
        }
    // The scan starts past the local header, so 0 can only mean the signature was not found.
    ASSERT_NE(central, 0u);
    // Central-header offsets 16 and 20 hold the CRC and the compressed size.
    uint32_t crc = le32(z, central + 16);
    uint32_t packed = le32(z, central + 20);

    PwdProtect reader;
    reader.setPassword("tolvane pw");
    reader.initKeys();
    // Flag bit 3 means a data descriptor follows the data, so the header is checked against the
    // time at offset 10 instead of the CRC.
    bool timeCheck = (flags & 8) != 0;
    ASSERT_TRUE(reader.checkHeader(&z[data], le16(z, 10), crc, timeCheck));
    // The compressed size includes the 12-byte header, so the body is packed - 12 bytes.
    Bytes body(z.begin() + data + 12, z.begin() + data + packed);
    reader.decryptBytes(body.data(), static_cast<uint32_t>(body.size()));
    CollectingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    EXPECT_EQ(inflater.inflate(body.data(), static_cast<uint32_t>(body.size())), InflateState2::Status::Complete);
    EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), content);
}

}  // namespace
