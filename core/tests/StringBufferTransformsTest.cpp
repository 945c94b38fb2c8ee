// StringBufferTransformsTest.cpp: escaping, line ends, case, whitespace, comparisons, system
// error text and the English plural and singular rules of StringBuffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "core/StringBuffer.h"
#include "platform/LastError.h"

namespace {

// Builds the string from getSize rather than stopping at a NUL, so embedded NULs in the content
// stay visible to the checks.
std::string text(const StringBuffer& b) { return std::string(b.getString(), static_cast<size_t>(b.getSize())); }

// Applies `edit` to a buffer holding `input` and returns the result.
template <typename Edit>
std::string edited(const std::string& input, Edit edit) {
    // The length is passed explicitly, so inputs such as "A\0B" keep all three bytes instead of
    // ending at the NUL.
    StringBuffer b(input.data(), static_cast<int>(input.size()), 0);
    edit(b);
    return text(b);
}

}  // namespace

TEST(StringBufferTransforms, EscapingAndLineEnds) {
    // An existing entity is not recognised: "&lt;" becomes "&amp;lt;", and '>' becomes "&gt;".
    EXPECT_EQ(edited("a&lt;b>", [](StringBuffer& b) { b.xmlEscape(); }), "a&amp;lt;b&gt;");
    EXPECT_EQ(edited("\"x\" < y", [](StringBuffer& b) { b.xmlEscape(); }), "&quot;x&quot; &lt; y");
    // Existing CRLF pairs are kept, a lone LF gains a CR, and a lone CR is dropped: "b\rc" becomes
    // "bc".
    EXPECT_EQ(edited("a\r\nb\rc\n", [](StringBuffer& b) { b.toCrlf(); }), "a\r\nbc\r\n");
    // Only CR LF pairs shrink; a trailing lone CR stays as it is.
    EXPECT_EQ(edited("a\r\nb\r", [](StringBuffer& b) { b.crlfToLf(); }), "a\nb\r");
}

TEST(StringBufferTransforms, CaseFoldingUsesFixedLatin1Rules) {
    // Every byte value through both directions against the rules written out independently.
    for (int c = 1; c < 256; ++c) {
        // Lowering moves A–Z and 0xC0–0xDF up by 0x20, so 0xC9 becomes 0xE9; raising moves a–z and
        // 0xE0–0xFF down, so 0xFF becomes 0xDF. The loop starts at 1 because a NUL would stop
        // folding.
        int lower = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF) ? c + 0x20 : c;
        int upper = (c >= 'a' && c <= 'z') || c >= 0xE0 ? c - 0x20 : c;
        std::string one(1, static_cast<char>(c));
        EXPECT_EQ(static_cast<unsigned char>(edited(one, [](StringBuffer& b) { b.toLowerCase(); })[0]), lower) << c;
        EXPECT_EQ(static_cast<unsigned char>(edited(one, [](StringBuffer& b) { b.toUpperCase(); })[0]), upper) << c;
    }
    // Folding stops at the first NUL.
    EXPECT_EQ(edited(std::string("A\0B", 3), [](StringBuffer& b) { b.toLowerCase(); }), std::string("a\0B", 3));
}

TEST(StringBufferTransforms, CollapseWhitespace) {
    // A run of spaces, tabs, CR and LF becomes one space; leading and trailing runs shrink to one
    // space but are not removed.
    EXPECT_EQ(edited(" a \t\r\n b ", [](StringBuffer& b) { b.collapseWhitespace(); }), " a b ");
    // Byte 0xA0 counts as whitespace too, so the two leading 0xA0 bytes collapse into a single
    // space.
    EXPECT_EQ(edited("\xA0\xA0x", [](StringBuffer& b) { b.collapseWhitespace(); }), " x");
    EXPECT_EQ(edited("", [](StringBuffer& b) { b.collapseWhitespace(); }), "");
}

TEST(StringBufferTransforms, SimpleEdits) {
    // The call takes a start and a count: (2, 3) drops "cde". A range that runs past the end or
    // starts below zero leaves the text unchanged, while (6, 1) removes exactly the last
    // character.
    EXPECT_EQ(edited("abcdefg", [](StringBuffer& b) { b.removeRange(2, 3); }), "abfg");
    EXPECT_EQ(edited("abcdefg", [](StringBuffer& b) { b.removeRange(5, 3); }), "abcdefg");
    EXPECT_EQ(edited("abcdefg", [](StringBuffer& b) { b.removeRange(-1, 2); }), "abcdefg");
    EXPECT_EQ(edited("abcdefg", [](StringBuffer& b) { b.removeRange(6, 1); }), "abcdef");
    // Shortening by more than the length empties the buffer rather than failing.
    EXPECT_EQ(edited("abc", [](StringBuffer& b) { b.shorten(10); }), "");
    EXPECT_EQ(edited("abc", [](StringBuffer& b) { b.shorten(1); }), "ab");
    EXPECT_EQ(edited("banana", [](StringBuffer& b) { b.removeChar('a'); }), "bnn");
    StringBuffer b("banana");
    EXPECT_EQ(b.countChar('a'), 3);
    EXPECT_EQ(b.lastChar(), 'a');
    EXPECT_EQ(b.charAt(0), 'b');
    // Out-of-range indexes on either side give NUL rather than failing.
    EXPECT_EQ(b.charAt(6), '\0');
    EXPECT_EQ(b.charAt(-1), '\0');
    EXPECT_EQ(StringBuffer().lastChar(), '\0');
    EXPECT_TRUE(StringBuffer().is7bit());
    EXPECT_FALSE(StringBuffer("caf\xE9").is7bit());
}

TEST(StringBufferTransforms, Comparisons) {
    StringBuffer empty;
    StringBuffer word("Hello");
    // A null argument counts as equal only to an empty buffer.
    EXPECT_TRUE(empty.equals(nullptr));
    EXPECT_FALSE(word.equals(nullptr));
    EXPECT_TRUE(word.equals("Hello"));
    EXPECT_FALSE(word.equals("Hell"));
    EXPECT_FALSE(StringBuffer("a\0b", 3, 0).equals("a"));  // the whole content counts
    EXPECT_TRUE(word.equalsBuffer(StringBuffer("Hello")));
    EXPECT_FALSE(word.equalsBuffer(StringBuffer("hello")));
    EXPECT_TRUE(word.equalsIgnoreCase("hELLO"));
    EXPECT_FALSE(word.equalsIgnoreCase("hELL"));
    EXPECT_TRUE(empty.equalsIgnoreCase(nullptr));
    EXPECT_FALSE(StringBuffer("\xC9").equalsIgnoreCase("\xE9"));  // only ASCII letters fold
    // The two searches differ on an empty needle: contains finds it, containsIgnoreCase does not.
    EXPECT_TRUE(word.contains(""));
    EXPECT_FALSE(word.contains(nullptr));
    EXPECT_TRUE(word.contains("ell"));
    EXPECT_FALSE(word.containsIgnoreCase(""));
    EXPECT_FALSE(word.containsIgnoreCase(nullptr));
    EXPECT_TRUE(word.containsIgnoreCase("ELL"));
    EXPECT_FALSE(word.containsIgnoreCase("xyz"));
}

TEST(StringBufferTransforms, Pluralize) {
    // Words already ending in 's' are left alone, a one-letter "y" just gains 's', and "quiz" gets
    // no doubled 'z'.
    const std::pair<const char*, const char*> cases[] = {
        {"box", "boxes"}, {"church", "churches"}, {"day", "days"},  {"city", "cities"},
        {"wife", "wives"}, {"shelf", "shelves"},  {"bus", "bus"},   {"y", "ys"},
        {"bush", "bushes"}, {"path", "paths"},    {"quiz", "quizes"}, {"page", "pages"},
        {"cat", "cats"},   {"", ""},
    };
    for (const auto& [word, plural] : cases) {
        EXPECT_EQ(edited(word, [](StringBuffer& b) { b.pluralize(); }), plural) << word;
    }
}

TEST(StringBufferTransforms, Singularize) {
    // Uppercase words, "heroes", "gas" and "1990s" are left unchanged, "s" shrinks to nothing, and
    // "eves" follows the ves-to-f rule to "ef".
    const std::pair<const char*, const char*> cases[] = {
        {"cities", "city"}, {"boxes", "box"},   {"wolves", "wolf"},   {"gloves", "glove"},
        {"glass", "glass"}, {"heroes", "heroes"}, {"always", "always"}, {"ALWAYS", "ALWAYS"},
        {"days", "day"},    {"sizes", "size"},  {"buzzes", "buzz"},   {"its", "it"},
        {"s", ""},          {"gas", "gas"},     {"bus", "bus"},       {"1990s", "1990s"},
        {"sleeves", "sleeve"}, {"olives", "olive"}, {"dishes", "dish"}, {"dress", "dress"},
        {"cats", "cat"},    {"word", "word"},   {"", ""},             {"CATS", "CATS"},
        {"eves", "ef"},
    };
    for (const auto& [word, singular] : cases) {
        EXPECT_EQ(edited(word, [](StringBuffer& b) { b.singularize(); }), singular) << word;
    }
}

TEST(StringBufferTransforms, SystemMessageIsAppendedAndTrimmed) {
    // The two starting spaces do not survive, so trimming covers the whole buffer and not only the
    // appended message.
    StringBuffer b("  ");
    EXPECT_TRUE(b.appendSystemMessage(ENOENT));
    EXPECT_EQ(text(b), "No such file or directory");
    StringBuffer none;
    // An unknown error number returns false and appends nothing.
    EXPECT_FALSE(none.appendSystemMessage(999999));
    EXPECT_EQ(none.getSize(), 0);
    platform::setLastError(EACCES);
    StringBuffer last;
    EXPECT_TRUE(last.appendLastError());
    EXPECT_EQ(text(last), "Permission denied");
}

TEST(StringBufferTransforms, StaticIntegerTextIsPerThread) {
    // The first pointer is read after the other thread's call and still shows "-42", so each
    // thread has its own static text.
    const char* mine = intToStaticText(-42);
    std::string other;
    std::thread([&other] { other = intToStaticText(7); }).join();
    EXPECT_STREQ(mine, "-42");
    EXPECT_EQ(other, "7");
}
