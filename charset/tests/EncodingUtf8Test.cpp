// EncodingUtf8Test.cpp: the one-character UTF-8 coder, by a table of edge cases and against
// Python's UTF-8 codec for every 16-bit unit and every lead byte.
#include "charset/EncodingUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset/ConvertState.h"
#include "charset/UnicodeCodecs.h"
#include "charset/tests/UnicodeCodecsReference.h"
#include "core/DataBuffer.h"

using namespace unicode_test;

namespace {

struct DecodeCase {
    std::string bytes;
    int32_t available;
    int32_t result;
    uint16_t unit;  // checked when the result is positive
};

TEST(EncodingUtf8, DecodeCharEdgeCases) {
    const DecodeCase cases[] = {
        {"00", 1, 1, 0x0000},       {"41 42", 2, 1, 0x0041},    {"7F", 1, 1, 0x007F},
        {"C2 80", 2, 2, 0x0080},    {"DF BF", 2, 2, 0x07FF},    {"E0 A0 80", 3, 3, 0x0800},
        {"E2 82 AC", 3, 3, 0x20AC}, {"ED A0 BD", 3, 3, 0xD83D}, {"EF BF BF", 3, 3, 0xFFFF},
        // Not a character.
        {"80", 1, -1, 0},           {"BF", 1, -1, 0},           {"C0 80", 2, -1, 0},
        {"C1 BF", 2, -1, 0},        {"C2 41", 2, -1, 0},        {"C2 C0", 2, -1, 0},
        {"E0 9F 80", 3, -1, 0},     {"E2 28 AC", 3, -1, 0},     {"E2 82 2C", 3, -1, 0},
        {"F0 9F 98 80", 4, -1, 0},  {"F4 8F BF BF", 4, -1, 0},  {"FF", 1, -1, 0},
        // The bytes end inside the character.
        {"C2", 1, -2, 0},           {"E2 82", 2, -2, 0},        {"E2", 1, -2, 0},
        {"41", 0, -2, 0},
    };
    const EncodingUtf8& coder = globalUtf8Coder();
    for (const DecodeCase& c : cases) {
        ConvertState state;
        Bytes bytes = fromHex(c.bytes);
        uint16_t unit = 0xBEEF;
        EXPECT_EQ(coder.decodeChar(state, bytes.data(), c.available, unit), c.result) << c.bytes;
        if (c.result > 0) {
            EXPECT_EQ(unit, c.unit) << c.bytes;
        }
        EXPECT_EQ(state.state, 0);
    }
}

struct EncodeCase {
    uint16_t unit;
    std::string bytes;
};

TEST(EncodingUtf8, EncodeCharEdgeCases) {
    const EncodeCase cases[] = {
        {0x0000, "00"},       {0x0041, "41"},       {0x007F, "7F"},       {0x0080, "C2 80"},
        {0x07FF, "DF BF"},    {0x0800, "E0 A0 80"}, {0x20AC, "E2 82 AC"}, {0xD83D, "ED A0 BD"},
        {0xDE00, "ED B8 80"}, {0xFFFF, "EF BF BF"},
    };
    const EncodingUtf8& coder = globalUtf8Coder();
    for (const EncodeCase& c : cases) {
        ConvertState state;
        DataBuffer out;
        fill(out, {0x5A});
        const int32_t expected = static_cast<int32_t>(fromHex(c.bytes).size());
        EXPECT_EQ(coder.encodeChar(state, c.unit, out), expected) << std::hex << c.unit;
        EXPECT_EQ(hex(bytesOf(out)), "5A " + c.bytes) << std::hex << c.unit;
    }
}

TEST(EncodingUtf8, GlobalCoderIsOneMultiByteCoder) {
    initGlobalUtf8Coder();
    EncodingBase& coder = globalUtf8Coder();
    EXPECT_EQ(&coder, &globalUtf8Coder());
    EXPECT_TRUE(coder.isMultiByte());
}

// Every unit, surrogates included, encodes as Python's UTF-8 codec (surrogatepass) encodes it
// and decodes back to itself.
TEST(EncodingUtf8, EveryUnitAgreesWithPythonAndRoundTrips) {
    std::vector<uint32_t> units;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) units.push_back(u);
    const Bytes expected = pythonTranscode("utf-32-le", "utf-8", utf32le(units));

    const EncodingUtf8& coder = globalUtf8Coder();
    ConvertState state;
    DataBuffer out;
    for (uint32_t u : units) ASSERT_GT(coder.encodeChar(state, static_cast<uint16_t>(u), out), 0);
    ASSERT_TRUE(bytesOf(out) == expected);

    const unsigned char* at = out.getData();
    const unsigned char* end = at + out.getSize();
    for (uint32_t u : units) {
        uint16_t unit = 0;
        const int32_t used = coder.decodeChar(state, at, static_cast<int32_t>(end - at), unit);
        ASSERT_GT(used, 0) << std::hex << u;
        ASSERT_EQ(unit, u);
        at += used;
    }
    EXPECT_EQ(at, end);
}

// Every lead byte with every second byte: a sequence of up to three bytes decodes exactly
// when Python's decoder takes it as one character; four-byte sequences are never decoded.
TEST(EncodingUtf8, DecodeCharAgreesWithPython) {
    const std::vector<Bytes> sequences = utf8Candidates();
    const std::vector<int32_t> expected = pythonUtf8Values(sequences);
    ASSERT_EQ(expected.size(), sequences.size());
    const EncodingUtf8& coder = globalUtf8Coder();
    ConvertState state;
    for (size_t i = 0; i < sequences.size(); ++i) {
        const Bytes& sequence = sequences[i];
        const auto length = static_cast<int32_t>(sequence.size());
        uint16_t unit = 0;
        const int32_t result = coder.decodeChar(state, sequence.data(), length, unit);
        if (length <= 3 && expected[i] >= 0) {
            ASSERT_EQ(result, length) << hex(sequence);
            ASSERT_EQ(unit, expected[i]) << hex(sequence);
            // The same character cut short is still to come, not wrong.
            if (length > 1) {
                ASSERT_EQ(coder.decodeChar(state, sequence.data(), length - 1, unit), -2) << hex(sequence);
            }
        } else {
            ASSERT_EQ(result, -1) << hex(sequence);
        }
    }
}

}  // namespace
