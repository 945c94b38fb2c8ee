// TextHelpersTest.cpp: the C-text helpers against the C library (toupper, strcasestr and
// fnmatch in the "C" locale) and against the cases callers rely on.
#include "core/TextHelpers.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string randomText(std::mt19937& rng, const std::string& alphabet, size_t maxLength) {
    std::uniform_int_distribution<size_t> lengthPick(0, maxLength);
    std::uniform_int_distribution<size_t> charPick(0, alphabet.size() - 1);
    std::string text(lengthPick(rng), ' ');
    for (char& c : text) {
        c = alphabet[charPick(rng)];
    }
    return text;
}

TEST(TextHelpersTest, ToUpperAsciiAgreesWithCLocaleToupperOnEveryByte) {
    // The test program never calls setlocale, so toupper runs in the "C" locale.
    for (int byte = 0; byte < 256; ++byte) {
        char c = char(byte);
        EXPECT_EQ(toUpperAscii(c), char(std::toupper(byte))) << "byte " << byte;
    }
}

TEST(TextHelpersTest, FindNoCaseCases) {
    struct Case {
        const char* haystack;
        const char* needle;
        int expected;  // offset of the hit, -1 for null
    };
    const Case cases[] = {
        {"Hello", "LL", 2},
        {"Hello", "", -1},
        {"", "a", -1},
        {"", "", -1},
        {"abc", "ABCD", -1},           // needle runs past the haystack
        {"xxABC", "abc", 2},           // hit at the very end
        {"aaab", "AAB", 1},            // a partial match must not hide the real one
        {"\xe4\xc4", "\xc4", 1},       // bytes above 0x7F are not folded
        {"[@`{", "[@`{", 0},           // neighbours of the letter ranges stay themselves
        {"x@y", "`", -1},
    };
    for (const Case& c : cases) {
        const char* hit = findNoCase(c.haystack, c.needle);
        int offset = hit ? int(hit - c.haystack) : -1;
        EXPECT_EQ(offset, c.expected) << '"' << c.haystack << "\" / \"" << c.needle << '"';
    }
    EXPECT_EQ(findNoCase(static_cast<const char*>(nullptr), "a"), nullptr);
    EXPECT_EQ(findNoCase("a", nullptr), nullptr);

    char mutableText[] = "say HELLO";
    char* hit = findNoCase(mutableText, "hello");
    ASSERT_EQ(hit, mutableText + 4);
    *hit = 'h';
    EXPECT_STREQ(mutableText, "say hELLO");
}

TEST(TextHelpersTest, FindNoCaseAgreesWithStrcasestrOnRandomText) {
    std::mt19937 rng(1111);
    const std::string alphabet = "aAbB@`\xe4\xc4";
    for (int round = 0; round < 20000; ++round) {
        std::string haystack = randomText(rng, alphabet, 12);
        std::string needle = randomText(rng, alphabet, 4);
        if (needle.empty()) {
            continue;  // strcasestr finds an empty needle; ours reports nothing
        }
        const char* expected = strcasestr(haystack.c_str(), needle.c_str());
        EXPECT_EQ(findNoCase(haystack.c_str(), needle.c_str()), expected)
            << '"' << haystack << "\" / \"" << needle << '"';
    }
}

TEST(TextHelpersTest, WildcardMatchCases) {
    struct Case {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool expected;
    };
    const Case cases[] = {
        {"a.txt", "*.txt", true, true},
        {"a.txt.bak", "*.txt", true, false},
        {"axbyc", "a*b*c", true, true},
        {"", "*", true, true},
        {"", "**", true, true},
        {"", "", true, true},
        {"", "a*", true, false},
        {"a", "", true, false},
        {"abc", "ABC", true, false},
        {"abc", "ABC", false, true},
        {"abc", "abc", true, true},
        {"abcd", "abc", true, false},        // no '*': the whole text must match
        {"ab", "abc*", true, false},         // text shorter than the leading piece
        {"abc", "abc*", true, true},
        {"abab", "*ab", true, true},         // the last piece is anchored at the end
        {"ab", "a*ab", true, false},         // ...and may not reuse the leading piece's chars
        {"a?c", "a?c", true, true},          // '?' is an ordinary char
        {"abc", "a?c", true, false},
        {"xyz", "*", true, true},
        {"AxBxC", "a*b*c", false, true},
        {"AxBxC", "a*b*c", true, false},
        {"\xe4", "\xc4", false, false},      // bytes above 0x7F never fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.text, c.pattern, c.caseSensitive), c.expected)
            << '"' << c.text << "\" ~ \"" << c.pattern << "\" caseSensitive=" << c.caseSensitive;
    }
}

TEST(TextHelpersTest, WildcardNullArguments) {
    EXPECT_FALSE(wildcardMatch(nullptr, "*", true));
    EXPECT_FALSE(wildcardMatch("a", nullptr, true));
    EXPECT_FALSE(wildcardMatch(nullptr, nullptr, true));
    // The core settles nulls itself: an empty text matches a null pattern, a non-empty one not.
    EXPECT_TRUE(wildcardMatchCore(nullptr, nullptr, true));
    EXPECT_TRUE(wildcardMatchCore("", nullptr, true));
    EXPECT_TRUE(wildcardMatchCore(nullptr, "**", true));
    EXPECT_FALSE(wildcardMatchCore(nullptr, "a", true));
    EXPECT_FALSE(wildcardMatchCore("a", nullptr, true));
}

TEST(TextHelpersTest, WildcardMatchAgreesWithFnmatchOnRandomPatterns) {
    // Only '*' is special to us, so patterns avoid '?', '[' and '\\'; flags 0 let fnmatch's '*'
    // match any char, as ours does.
    std::mt19937 rng(20240111);
    const std::string textAlphabet = "abAB.";
    const std::string patternAlphabet = "abAB.***";
    for (int round = 0; round < 40000; ++round) {
        std::string text = randomText(rng, textAlphabet, 8);
        std::string pattern = randomText(rng, patternAlphabet, 8);
        for (bool caseSensitive : {true, false}) {
            int flags = caseSensitive ? 0 : FNM_CASEFOLD;
            bool expected = fnmatch(pattern.c_str(), text.c_str(), flags) == 0;
            ASSERT_EQ(wildcardMatch(text.c_str(), pattern.c_str(), caseSensitive), expected)
                << '"' << text << "\" ~ \"" << pattern << "\" caseSensitive=" << caseSensitive;
        }
    }
}

TEST(TextHelpersTest, ReplaceCharInPlace) {
    struct Case {
        const char* text;
        char from;
        char to;
        std::string expected;  // compared over the original length, NULs included
    };
    const Case cases[] = {
        {"a/b/c", '/', '\\', "a\\b\\c"},
        {"none", 'x', 'y', "none"},
        {"", 'a', 'b', ""},
        {"a,b,c", ',', '\0', std::string("a\0b\0c", 5)},  // every ',' even after the first NUL
        {"abc", '\0', 'x', "abc"},                         // the terminator is not "in" the text
    };
    for (const Case& c : cases) {
        std::string buffer(c.text, std::strlen(c.text) + 1);
        replaceCharInPlace(buffer.data(), c.from, c.to);
        EXPECT_EQ(buffer.substr(0, buffer.size() - 1), c.expected) << c.text;
        EXPECT_EQ(buffer.back(), '\0');
    }
    replaceCharInPlace(nullptr, 'a', 'b');  // must simply return
}

}  // namespace
