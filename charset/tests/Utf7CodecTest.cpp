// Utf7CodecTest.cpp: UTF-7 to and from UTF-16LE: RFC 2152's examples, tables of edge cases,
// and random text against Python's 'utf-7' codec in both directions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "charset/UnicodeCodecs.h"
#include "charset/tests/UnicodeCodecsReference.h"
#include "core/DataBuffer.h"

using namespace unicode_test;

namespace {

// The code points of a UTF-32 literal.
std::vector<uint32_t> text(const std::u32string& characters) { return {characters.begin(), characters.end()}; }

struct EncodeCase {
    std::u32string text;
    std::string utf7;
};

std::string encode(const Bytes& utf16) {
    DataBuffer in, out;
    fill(in, utf16);
    EXPECT_TRUE(utf16ToUtf7(in, out));
    const Bytes bytes = bytesOf(out);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Utf16ToUtf7, EdgeCases) {
    const EncodeCase cases[] = {
        {U"", ""},
        {U"a+b", "a+-b"},
        {U"\u00E9", "+AOk-"},
        {U"\u00E9.", "+AOk-."},
        {U"\u00E9+", "+AOkAKw-"},
        {U"!", "+ACE-"},
        {U"a~b\\c", "a+AH4-b+AFw-c"},
        {std::u32string(1, U'\0'), "+AAA-"},
        {U"\uFEFFa", "a"},
        {U"\uFEFF", ""},
        {U"a\uFEFF", "a+/v8-"},
        {U"Hi Mom -\u263A-!", "Hi Mom -+Jjo--+ACE-"},
        {U"A\u2262\u0391.", "A+ImIDkQ-."},
        {U"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
        {U"Item 3 is \u00A31.", "Item 3 is +AKM-1."},
        {U"\U0001F600", "+2D3eAA-"},
        {U"'(),-./:? \t\r\n", "'(),-./:? \t\r\n"},
    };
    for (const EncodeCase& c : cases) EXPECT_EQ(encode(utf16le(text(c.text))), c.utf7) << c.utf7;
}

TEST(Utf16ToUtf7, ShortInputs) {
    EXPECT_EQ(encode({}), "");
    EXPECT_EQ(encode({0x41}), "");            // less than one unit
    EXPECT_EQ(encode({0x41, 0x00, 0x42}), "A");  // a trailing odd byte is ignored
}

struct DecodeCase {
    std::string utf7;
    std::u32string text;
    bool result;
};

TEST(Utf7ToUtf16, EdgeCases) {
    const DecodeCase cases[] = {
        // RFC 2152's examples.
        {"Hi Mom -+Jjo--!", U"Hi Mom -\u263A-!", true},
        {"A+ImIDkQ.", U"A\u2262\u0391.", true},
        {"+ZeVnLIqe-", U"\u65E5\u672C\u8A9E", true},
        {"Item 3 is +AKM-1.", U"Item 3 is \u00A31.", true},
        {"", U"", true},
        {"+-", U"+", true},
        {"a+-", U"a+", true},
        {"+--", U"+-", true},
        {"+AOk-x", U"\u00E9x", true},
        {"+AOk--", U"\u00E9-", true},
        {"+AOk", U"\u00E9", true},
        {"+AOk.", U"\u00E9.", true},
        {"+AOk-+AOk-", U"\u00E9\u00E9", true},
        {"+2D3eAA-", U"\U0001F600", true},
        {"!#$%", U"!#$%", true},
        // Broken rules: decoded as far as possible, reported false.
        {"+A-", U"", false},
        {"+", U"", false},
        {"+.", U".", false},
        {"+AOl-", U"\u00E9", false},
        {"+AOl", U"\u00E9", false},
        {"\xE9", U"\u00E9", false},
        {"a+A-b", U"ab", false},
    };
    for (const DecodeCase& c : cases) {
        DataBuffer in, out;
        fill(in, bytesOf(c.utf7));
        EXPECT_EQ(utf7ToUtf16(in, out), c.result) << c.utf7;
        EXPECT_TRUE(bytesOf(out) == utf16le(text(c.text))) << c.utf7 << " gave " << hex(bytesOf(out));
    }
}

TEST(Utf7Conversions, AppendToWhatTheOutputHolds) {
    DataBuffer in, out;
    fill(out, {0x5A});
    fill(in, utf16le(text(U"\u00E9")));
    EXPECT_TRUE(utf16ToUtf7(in, out));
    EXPECT_EQ(hex(bytesOf(out)), hex(bytesOf(std::string("Z+AOk-"))));
    DataBuffer encoded;
    fill(encoded, bytesOf(std::string("+AOk-")));
    EXPECT_TRUE(utf7ToUtf16(encoded, out));
    EXPECT_EQ(hex(bytesOf(out)), hex(bytesOf(std::string("Z+AOk-\xE9") + std::string(1, '\0'))));
}

// Text that switches often between direct characters, characters that must be shifted
// (optional direct characters, controls, '+', '-') and characters beyond ASCII.
std::vector<uint32_t> mixedText(std::mt19937& rng, size_t count) {
    return randomText(rng, count,
                      {{0x20, 0x7E}, {0x20, 0x7E}, {'+', '-'}, {0, 0x1F}, {0x80, 0xFF}, {0x100, 0xFFFF}, {0x10000, 0x10FFFF}});
}

// Python's encoder writes the optional direct characters as themselves and leaves runs open
// before characters that cannot be base64; our decoder must read all of it.
TEST(Utf7ToUtf16, DecodesPythonsEncoding) {
    std::mt19937 rng(65000);
    for (size_t count : {1, 2, 3, 5, 40000}) {
        const Bytes utf16 = utf16le(mixedText(rng, count));
        const Bytes utf7 = pythonTranscode("utf-16-le", "utf-7", utf16);
        DataBuffer in, out;
        fill(in, utf7);
        EXPECT_TRUE(utf7ToUtf16(in, out)) << count;
        EXPECT_TRUE(bytesOf(out) == utf16) << count;
    }
}

// Our encoding of random text is 7-bit, Python reads it back to the same text, and so do we.
TEST(Utf16ToUtf7, PythonAndWeDecodeOurEncoding) {
    std::mt19937 rng(2152);
    for (size_t count : {1, 2, 3, 5, 40000}) {
        const Bytes utf16 = utf16le(mixedText(rng, count));
        DataBuffer in, utf7, back;
        fill(in, utf16);
        EXPECT_TRUE(utf16ToUtf7(in, utf7));
        const Bytes encoded = bytesOf(utf7);
        for (unsigned char byte : encoded) ASSERT_LT(byte, 0x80);
        bool decoded = false;
        EXPECT_TRUE(pythonTranscode("utf-7", "utf-16-le", encoded, &decoded) == utf16) << count;
        EXPECT_TRUE(decoded) << count;
        EXPECT_TRUE(utf7ToUtf16(utf7, back)) << count;
        EXPECT_TRUE(bytesOf(back) == utf16) << count;
    }
}

// Several threads make the first use of the tables at once (each test runs in a fresh
// process); all must see them complete.
TEST(Utf7Conversions, FirstUseFromManyThreads) {
    const Bytes utf16 = utf16le(text(U"Hi Mom -\u263A-!"));
    std::vector<std::thread> threads;
    std::vector<std::string> encoded(8), decoded(8);
    for (size_t t = 0; t < encoded.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                DataBuffer in, utf7, back;
                fill(in, utf16);
                utf16ToUtf7(in, utf7);
                utf7ToUtf16(utf7, back);
                const Bytes bytes = bytesOf(utf7);
                encoded[t] = std::string(bytes.begin(), bytes.end());
                decoded[t] = hex(bytesOf(back));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < encoded.size(); ++t) {
        EXPECT_EQ(encoded[t], "Hi Mom -+Jjo--+ACE-");
        EXPECT_EQ(decoded[t], hex(utf16));
    }
}

}  // namespace
