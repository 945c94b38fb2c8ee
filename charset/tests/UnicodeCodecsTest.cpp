// UnicodeCodecsTest.cpp: the UTF-8 legality test and UTF-8 to and from 32-bit code points, by
// tables of edge cases and against Python's codecs on random text.
#include "charset/UnicodeCodecs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "charset/tests/UnicodeCodecsReference.h"
#include "core/DataBuffer.h"

using namespace unicode_test;

namespace {

struct LegalityCase {
    std::string bytes;
    bool legal;
};

TEST(IsLegalUtf8, EdgeCases) {
    const LegalityCase cases[] = {
        {"41", true},           {"7F", true},           {"C2 80", true},        {"DF BF", true},
        {"C0 80", false},       {"C1 BF", false},       {"C2 7F", false},       {"C2 C0", false},
        {"E0 9F 80", false},    {"E0 A0 80", true},     {"ED A0 80", true},     {"ED BF BF", true},
        {"EF BF BF", true},     {"E2 28 A1", false},    {"E2 82 2C", false},    {"F0 8F BF BF", false},
        {"F0 90 80 80", true},  {"F4 8F BF BF", true},  {"F4 90 80 80", false}, {"F5 80 80 80", false},
        {"F0 90 80 7F", false}, {"80", false},          {"BF", false},          {"FF", false},
        {"F4 00 80 80", false}, {"F4 7F 80 80", false}, {"F4 80 80 80", true},
    };
    for (const LegalityCase& c : cases) {
        Bytes bytes = fromHex(c.bytes);
        EXPECT_EQ(isLegalUtf8(bytes.data(), static_cast<int32_t>(bytes.size())), c.legal) << c.bytes;
    }
}

TEST(IsLegalUtf8, LengthOutsideOneToFourIsIllegal) {
    const Bytes bytes = fromHex("F0 90 80 80 80");
    for (int32_t length : {-1, 0, 5}) EXPECT_FALSE(isLegalUtf8(bytes.data(), length)) << length;
    EXPECT_FALSE(isLegalUtf8(nullptr, 1));
}

// Whole texts: every sequence whole, none overlong, no encoded surrogate, nothing past U+10FFFF.
TEST(IsWellFormedUtf8, WholeTexts) {
    const LegalityCase cases[] = {
        {"", true},
        {"41 42 43", true},
        {"2F E6 97 A5 E6 9C AC 3F 71 3D D0 BF D1 80", true},
        {"C3 A9 F0 9F 98 80 EF BF BF F4 8F BF BF", true},
        {"63 61 66 E9", false},        // a Latin-1 byte alone
        {"E6 97 A5 E9", false},        // valid text, then one byte that is not
        {"E6 97", false},              // cut short at the end
        {"E6 97 41", false},           // cut short before ASCII
        {"C0 AF", false},              // overlong
        {"ED A0 80", false},           // an encoded surrogate
        {"ED 9F BF", true},            // the last character before them
        {"F4 90 80 80", false},        // past U+10FFFF
        {"80 41", false},              // a continuation byte alone
        {"F8 88 80 80 80", false},     // the obsolete five-byte form
        {"41 41 41 41 41 41 41 C3", false},  // a cut sequence past a run of ASCII
    };
    for (const LegalityCase& c : cases) {
        Bytes bytes = fromHex(c.bytes);
        EXPECT_EQ(isWellFormedUtf8(bytes.data(), static_cast<uint32_t>(bytes.size())), c.legal) << c.bytes;
    }
    EXPECT_TRUE(isWellFormedUtf8(nullptr, 0));
    EXPECT_FALSE(isWellFormedUtf8(nullptr, 1));
}

// Each candidate sequence as a whole text, and between ASCII letters, is well formed exactly
// when Python's strict UTF-8 decoder reads it (one character that is no surrogate).
TEST(IsWellFormedUtf8, AgreesWithPythonOnEverySequence) {
    const std::vector<Bytes> sequences = utf8Candidates();
    const std::vector<int32_t> expected = pythonUtf8Values(sequences);
    ASSERT_EQ(expected.size(), sequences.size());
    for (size_t i = 0; i < sequences.size(); ++i) {
        const bool wellFormed = expected[i] >= 0 && !(expected[i] >= 0xD800 && expected[i] <= 0xDFFF);
        const Bytes& alone = sequences[i];
        ASSERT_EQ(isWellFormedUtf8(alone.data(), static_cast<uint32_t>(alone.size())), wellFormed) << hex(alone);
        Bytes between = {'a'};
        between.insert(between.end(), alone.begin(), alone.end());
        between.push_back('b');
        ASSERT_EQ(isWellFormedUtf8(between.data(), static_cast<uint32_t>(between.size())), wellFormed)
            << hex(between);
    }
}

// Every lead byte with every second byte, decoded alone, agrees with Python's UTF-8 decoder
// (which passes encoded surrogates through, as ours does).
TEST(Utf8ToUtf32, SingleSequencesAgreeWithPython) {
    const std::vector<Bytes> sequences = utf8Candidates();
    const std::vector<int32_t> expected = pythonUtf8Values(sequences);
    ASSERT_EQ(expected.size(), sequences.size());
    for (size_t i = 0; i < sequences.size(); ++i) {
        const Bytes& sequence = sequences[i];
        const bool valid = expected[i] >= 0;
        if (sequence.size() <= 4) {
            ASSERT_EQ(isLegalUtf8(sequence.data(), static_cast<int32_t>(sequence.size())), valid) << hex(sequence);
        }
        DataBuffer in, out;
        fill(in, sequence);
        ASSERT_EQ(utf8ToUtf32LE(in, out), valid) << hex(sequence);
        if (valid) {
            ASSERT_EQ(bytesOf(out), utf32le({static_cast<uint32_t>(expected[i])})) << hex(sequence);
        } else {
            ASSERT_EQ(out.getSize(), 0u) << hex(sequence);
        }
    }
}

struct Utf8ToUtf32Case {
    std::string utf8;
    std::string le;
    std::string be;
    bool result;
};

TEST(Utf8ToUtf32, EdgeCases) {
    const Utf8ToUtf32Case cases[] = {
        {"", "", "", true},
        {"41 E2 82 AC", "41 00 00 00 AC 20 00 00", "00 00 00 41 00 00 20 AC", true},
        {"F0 9F 98 80", "00 F6 01 00", "00 01 F6 00", true},
        {"F4 8F BF BF", "FF FF 10 00", "00 10 FF FF", true},
        {"ED A0 80", "00 D8 00 00", "00 00 D8 00", true},
        {"00", "00 00 00 00", "00 00 00 00", true},
        // Stops at the first bad or cut sequence, keeping what came before it.
        {"41 E2 82", "41 00 00 00", "00 00 00 41", false},
        {"41 80 42", "41 00 00 00", "00 00 00 41", false},
        {"C0 80 41", "", "", false},
        {"41 F4 90 80 80", "41 00 00 00", "00 00 00 41", false},
        {"F4 3C 80 80", "", "", false},
        {"F8 88 80 80 80", "", "", false},
        {"41 FC", "41 00 00 00", "00 00 00 41", false},
    };
    for (const Utf8ToUtf32Case& c : cases) {
        DataBuffer in, le, be;
        fill(in, fromHex(c.utf8));
        EXPECT_EQ(utf8ToUtf32LE(in, le), c.result) << c.utf8;
        EXPECT_EQ(hex(bytesOf(le)), c.le) << c.utf8;
        EXPECT_EQ(utf8ToUtf32BE(in, be), c.result) << c.utf8;
        EXPECT_EQ(hex(bytesOf(be)), c.be) << c.utf8;
    }
}

struct Utf32ToUtf8Case {
    std::string utf32;
    std::string utf8;
    bool result;
};

TEST(Utf32ToUtf8, EdgeCases) {
    const Utf32ToUtf8Case cases[] = {
        {"", "", true},
        {"41", "", false},
        {"41 00 00", "", false},
        {"00 00 00 00", "00", true},
        {"7F 00 00 00 80 00 00 00 FF 07 00 00", "7F C2 80 DF BF", true},
        {"00 08 00 00 FF D7 00 00 00 E0 00 00 FF FF 00 00", "E0 A0 80 ED 9F BF EE 80 80 EF BF BF", true},
        {"00 00 01 00 FF FF 10 00", "F0 90 80 80 F4 8F BF BF", true},
        // No UTF-8 form: surrogates and values past U+10FFFF become U+FFFD.
        {"00 D8 00 00", "EF BF BD", true},
        {"FF DF 00 00", "EF BF BD", true},
        {"00 00 11 00", "EF BF BD", true},
        {"00 00 20 00", "EF BF BD", true},
        {"FF FF FF FF", "EF BF BD", true},
        // Bytes after the last whole value are ignored.
        {"41 00 00 00 42 00", "41", true},
    };
    for (const Utf32ToUtf8Case& c : cases) {
        DataBuffer in, out;
        fill(in, fromHex(c.utf32));
        EXPECT_EQ(utf32ToUtf8(in, out), c.result) << c.utf32;
        EXPECT_EQ(hex(bytesOf(out)), c.utf8) << c.utf32;
    }
}

TEST(Utf32Conversions, AppendToWhatTheOutputHolds) {
    DataBuffer in, out;
    fill(out, bytesOf(std::string("xy")));
    fill(in, fromHex("E2 82 AC"));
    EXPECT_TRUE(utf8ToUtf32LE(in, out));
    EXPECT_TRUE(utf8ToUtf32BE(in, out));
    EXPECT_EQ(hex(bytesOf(out)), "78 79 AC 20 00 00 00 00 20 AC");
    DataBuffer wide;
    fill(wide, fromHex("AC 20 00 00"));
    EXPECT_TRUE(utf32ToUtf8(wide, out));
    EXPECT_EQ(hex(bytesOf(out)), "78 79 AC 20 00 00 00 00 20 AC E2 82 AC");
}

// Random text from all four UTF-8 lengths, characters above U+FFFF included, converted both
// ways and in both byte orders, against Python's 'utf-8', 'utf-32-le' and 'utf-32-be'.
TEST(Utf32Conversions, RandomTextAgreesWithPython) {
    std::mt19937 rng(2104);
    std::vector<uint32_t> text = randomText(rng, 40000, {{0, 0x7F}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}});
    for (uint32_t boundary : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        text.push_back(boundary);
    }
    const Bytes le = utf32le(text);
    const Bytes utf8 = pythonTranscode("utf-32-le", "utf-8", le);
    const Bytes be = pythonTranscode("utf-32-le", "utf-32-be", le);
    ASSERT_FALSE(utf8.empty());

    DataBuffer wide, narrow, ourUtf8, ourLe, ourBe;
    fill(wide, le);
    fill(narrow, utf8);
    EXPECT_TRUE(utf32ToUtf8(wide, ourUtf8));
    EXPECT_TRUE(bytesOf(ourUtf8) == utf8);
    EXPECT_TRUE(utf8ToUtf32LE(narrow, ourLe));
    EXPECT_TRUE(bytesOf(ourLe) == le);
    EXPECT_TRUE(utf8ToUtf32BE(narrow, ourBe));
    EXPECT_TRUE(bytesOf(ourBe) == be);
}

// Any 32-bit values, valid or not, give well-formed UTF-8: Python's decoder with 'replace'
// puts one U+FFFD for each value that is no Unicode scalar value, as ours does.
TEST(Utf32ToUtf8, RandomValuesGiveWellFormedUtf8) {
    std::mt19937 rng(65005);
    std::vector<uint32_t> values;
    for (int i = 0; i < 20000; ++i) {
        switch (rng() % 4) {
            case 0: values.push_back(std::uniform_int_distribution<uint32_t>(0xD800, 0xDFFF)(rng)); break;
            case 1: values.push_back(std::uniform_int_distribution<uint32_t>(0x110000, 0x1FFFFF)(rng)); break;
            case 2: values.push_back(static_cast<uint32_t>(rng())); break;
            default: values.push_back(std::uniform_int_distribution<uint32_t>(0, 0x10FFFF)(rng)); break;
        }
    }
    const Bytes le = utf32le(values);
    const Bytes expected = pythonTranscode("utf-32-le", "utf-8", le, nullptr, "replace");
    DataBuffer in, out;
    fill(in, le);
    EXPECT_TRUE(utf32ToUtf8(in, out));
    EXPECT_TRUE(bytesOf(out) == expected);
}

}  // namespace
