// CodePageLettersTest.cpp: the per-page case tables against Python's codecs and str.lower, what
// a page holds, the sorting of characters into letters, marks and symbols and by script, the base
// letters against Python's unicodedata, and a word list that counts in a page of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "markup/CodePageLetters.h"
#include "markup/LetterBases.h"
#include "markup/WordList.h"
#include "testsupport/PythonReference.h"

namespace {

const struct {
    int codePage;
    const char* pythonCodec;
} kPages[] = {
    {1250, "cp1250"},       {1251, "cp1251"},       {1252, "cp1252"},       {1253, "cp1253"},
    {1254, "cp1254"},       {1257, "cp1257"},       {1258, "cp1258"},       {28591, "iso8859_1"},
    {28592, "iso8859_2"},   {28593, "iso8859_3"},   {28594, "iso8859_4"},   {28595, "iso8859_5"},
    {28597, "iso8859_7"},   {28599, "iso8859_9"},   {28605, "iso8859_15"},
};

// For each codec named in the input, one line of 256 fields: the hex byte of the single-byte
// lower-case of each byte, or "--" where Python has no single character to compare.
const char kLowerProgram[] =
    "import sys\n"
    "for codec in open(sys.argv[1]).read().split():\n"
    "    fields = []\n"
    "    for b in range(256):\n"
    "        try:\n"
    "            low = bytes([b]).decode(codec).lower()\n"
    "            enc = low.encode(codec) if len(low) == 1 else b\"\"\n"
    "        except (UnicodeDecodeError, UnicodeEncodeError):\n"
    "            enc = b\"\"\n"
    "        fields.append(\"%02X\" % enc[0] if len(enc) == 1 else \"--\")\n"
    "    print(\" \".join(fields))\n";

StringBuffer lowered(const CodePageLetters& page, const char* bytes) {
    StringBuffer text(bytes);
    for (int i = 0; i < text.getSize(); ++i) {
        *text.charPtrAt(i) = static_cast<char>(page.lowerTable()[static_cast<unsigned char>(text.charAt(i))]);
    }
    return text;
}

}  // namespace

TEST(CodePageLettersTest, LowerCaseTablesAgreeWithPython) {
    std::string codecs;
    for (const auto& page : kPages) codecs += std::string(page.pythonCodec) + " ";
    std::istringstream lines(pythonref::runOverBytes(kLowerProgram, codecs));
    for (const auto& page : kPages) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << page.pythonCodec;
        const CodePageLetters* letters = CodePageLetters::forCodePage(page.codePage);
        ASSERT_NE(letters, nullptr) << page.codePage;
        std::istringstream fields(line);
        int compared = 0;
        for (int b = 0; b < 256; ++b) {
            std::string field;
            ASSERT_TRUE(fields >> field) << page.pythonCodec;
            if (field == "--") continue;
            EXPECT_EQ(letters->lowerTable()[b], std::stoi(field, nullptr, 16))
                << page.pythonCodec << " byte " << std::hex << b;
            ++compared;
        }
        EXPECT_GT(compared, 200) << page.pythonCodec;
    }
}

TEST(CodePageLettersTest, TheLettersThatTheLatinOneRuleGetsWrong) {
    const struct {
        int codePage;
        const char* capitals;
        const char* expected;
    } cases[] = {
        // ISO-8859-5: А Б П Я ; а-п stay themselves.
        {28595, "\xB0\xB1\xBF\xCF\xD0\xDF", "\xD0\xD1\xDF\xEF\xD0\xDF"},
        // ISO-8859-7: Ά Ω ; ά έ ή ί stay.
        {28597, "\xB6\xD9\xDC\xDD\xDE\xDF", "\xDC\xF9\xDC\xDD\xDE\xDF"},
        // Latin-1 and Windows-1252: ß and the multiplication sign stay; Š Œ Ž Ÿ lower.
        {28591, "\xDF\xD7\xC0", "\xDF\xD7\xE0"},
        {1252, "\xDF\x8A\x8C\x8E\x9F", "\xDF\x9A\x9C\x9E\xFF"},
        // Windows-1251: Ё Ґ А Я.
        {1251, "\xA8\xA5\xC0\xDF", "\xB8\xB4\xE0\xFF"},
        // Turkish dotted capital I becomes i; the dotless small i stays.
        {1254, "\xDD\xFD", "i\xFD"},
    };
    for (const auto& c : cases) {
        const CodePageLetters* page = CodePageLetters::forCodePage(c.codePage);
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(lowered(*page, c.capitals).getString(), c.expected) << c.codePage;
    }
}

TEST(CodePageLettersTest, WhatAPageHolds) {
    const CodePageLetters* cyrillic = CodePageLetters::forCodePage(28595);
    ASSERT_NE(cyrillic, nullptr);
    EXPECT_TRUE(cyrillic->holds(0x0416));   // Ж
    EXPECT_TRUE(cyrillic->holds('a'));
    EXPECT_FALSE(cyrillic->holds(0x2013));  // en dash
    EXPECT_FALSE(cyrillic->holds(0x00E9));  // é
    EXPECT_FALSE(cyrillic->holds(0x1F600));
    const CodePageLetters* windows = CodePageLetters::forCodePage(1252);
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(windows->holds(0x2013));
    EXPECT_TRUE(windows->holds(0x20AC));
    // Pages without a single-byte table have none.
    EXPECT_EQ(CodePageLetters::forCodePage(65001), nullptr);
    EXPECT_EQ(CodePageLetters::forCodePage(932), nullptr);
    EXPECT_EQ(CodePageLetters::forCodePage(-1), nullptr);
}

TEST(CodePageLettersTest, LettersMarksAndSymbols) {
    using Kind = CodePageLetters::Kind;
    const struct {
        uint32_t codePoint;
        Kind kind;
    } cases[] = {
        {'a', Kind::Letter},     {'7', Kind::Letter},     {0x00E9, Kind::Letter},  {0x00AA, Kind::Letter},
        {0x00B5, Kind::Letter},  {0x0436, Kind::Letter},  {0x03AC, Kind::Letter},  {0x65E5, Kind::Letter},
        {0x3042, Kind::Letter},  {0x20000, Kind::Letter}, {'-', Kind::Symbol},     {' ', Kind::Symbol},
        {0x00A0, Kind::Symbol},  {0x00AB, Kind::Symbol},  {0x00D7, Kind::Symbol},  {0x2013, Kind::Symbol},
        {0x2014, Kind::Symbol},  {0x201C, Kind::Symbol},  {0x2026, Kind::Symbol},  {0x2022, Kind::Symbol},
        {0x20AC, Kind::Symbol},  {0x2122, Kind::Symbol},  {0x3001, Kind::Symbol},  {0xFF01, Kind::Symbol},
        {0x1F600, Kind::Symbol}, {0xFFFD, Kind::Symbol},  {0x0301, Kind::Mark},    {0xFE0F, Kind::Mark},
        // Signs among the letters of the pages' scripts: koronis, psili, varia, oxia, the
        // reversed lunate epsilon, the Slavonic asterisk and kavyka, the modifier colon; an
        // unassigned code point of the Greek block.
        {0x1FBD, Kind::Symbol},  {0x1FBF, Kind::Symbol},  {0x1FEF, Kind::Symbol},  {0x1FFD, Kind::Symbol},
        {0x03F6, Kind::Symbol},  {0xA673, Kind::Symbol},  {0xA67E, Kind::Symbol},  {0xA789, Kind::Symbol},
        {0x0378, Kind::Symbol},
        // The modifier letters U+02B9-U+02FF stay signs; the others, digits of other scripts and
        // spacing marks of other scripts are what their category says.
        {0x02BC, Kind::Symbol},  {0x02B0, Kind::Letter},  {0x1F71, Kind::Letter},  {0x0660, Kind::Letter},
        {0x0903, Kind::Mark},    {0xE0100, Kind::Symbol}, {0x110000, Kind::Symbol},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageLetters::classify(c.codePoint), c.kind) << std::hex << c.codePoint;
    }
}

// Against Python's unicodedata, every code point: punctuation, symbols, separators and others
// (unassigned ones too) are never letters, and marks never letters either; a letter is a letter or
// a number there. What a few blocks decide beyond the category (the modifier letters as signs,
// unassigned code points of the combining blocks as marks) is allowed for, not listed.
TEST(CodePageLettersTest, ClassesAgreeWithPythonsGeneralCategories) {
    const std::string categories = pythonref::runOverBytes(
        "import sys, unicodedata as u\n"
        "sys.stdout.write(\"\".join(u.category(chr(c)) for c in range(0x110000)))\n",
        "");
    ASSERT_EQ(categories.size(), 2u * 0x110000);
    int wrong = 0;
    for (uint32_t c = 0; c < 0x110000; ++c) {
        const char major = categories[2 * c];
        const bool unassigned = categories.compare(2 * c, 2, "Cn") == 0;
        const CodePageLetters::Kind kind = CodePageLetters::classify(c);
        const bool agrees = kind == CodePageLetters::Kind::Letter ? (major == 'L' || major == 'N')
                            : kind == CodePageLetters::Kind::Mark ? (major == 'M' || unassigned)
                                                                  : true;
        const bool markKept = major != 'M' || kind != CodePageLetters::Kind::Letter;
        if (agrees && markKept) continue;
        if (++wrong <= 10) ADD_FAILURE() << std::hex << "U+" << c << " (" << categories.substr(2 * c, 2) << ") is kind " << int(kind);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CodePageLettersTest, BaseLettersAgreeWithPythonsCanonicalDecompositions) {
    // Every letter of the BMP with a canonical decomposition, and the first character of its
    // full decomposition, followed one level at a time.
    const char* program =
        "import unicodedata as u\n"
        "for code in range(0x10000):\n"
        "    base = chr(code)\n"
        "    if u.category(base)[0] != \"L\":\n"
        "        continue\n"
        "    d = u.decomposition(base)\n"
        "    while d and not d.startswith(\"<\"):\n"
        "        base = chr(int(d.split()[0], 16))\n"
        "        d = u.decomposition(base)\n"
        "    if ord(base) != code:\n"
        "        print(code, ord(base))\n";
    std::istringstream pairs(pythonref::runOverBytes(program, ""));
    std::vector<uint32_t> expected(0x10000);
    for (uint32_t c = 0; c < expected.size(); ++c) expected[c] = c;
    int listed = 0;
    for (uint32_t letter = 0, base = 0; pairs >> letter >> base; ++listed) expected.at(letter) = base;
    ASSERT_GT(listed, 1000);
    int wrong = 0;
    for (uint32_t c = 0; c < expected.size(); ++c) {
        if (canonicalBaseLetter(c) == expected[c]) continue;
        if (++wrong <= 10) ADD_FAILURE() << std::hex << "U+" << c << " gave " << canonicalBaseLetter(c);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(canonicalBaseLetter(0x1D400), 0x1D400u);  // beyond the BMP: nothing
}

TEST(CodePageLettersTest, BaseLettersThatAPageHolds) {
    const struct {
        int codePage;
        uint32_t letter;
        uint32_t base;  // 0: none the page holds
    } cases[] = {
        {28591, 0x0101, 'a'},     // ā
        {28591, 0x0100, 'A'},     // Ā
        {28591, 0x0219, 's'},     // ș, s and a comma below
        {28591, 0x0159, 'r'},     // ř
        {28591, 0x1EC5, 'e'},     // ễ: e, not the ê of its first decomposition
        {1258, 0x1EC5, 'e'},      // also where the page holds ê
        {28591, 0x00E9, 0},       // é: held itself
        {28591, 0x0153, 0},       // œ: no decomposition
        {1252, 0x0153, 0},        // held
        {28591, 0x0142, 0},       // ł: no decomposition
        {28591, 0xFB01, 0},       // ﬁ: a compatibility decomposition only
        {28591, 0x1F00, 0},       // ἀ: Latin-1 has no α
        {28597, 0x1F00, 0x03B1},  // ἀ: α
        {28597, 0x1FC6, 0x03B7},  // ῆ: η
        {28597, 0x1F71, 0x03B1},  // ά with oxia: the α of its full decomposition
        {28595, 0x045D, 0x0438},  // ѝ: и
        {28595, 0x04D1, 0x0430},  // ӑ: а
        {28595, 0x0491, 0},       // ґ: no decomposition
        {28595, 0x0101, 'a'},     // ā: every page holds a
        {28591, 0xAC00, 0},       // 가
        {28591, 0x1D400, 0},      // beyond the BMP
    };
    for (const auto& c : cases) {
        const CodePageLetters* page = CodePageLetters::forCodePage(c.codePage);
        ASSERT_NE(page, nullptr) << c.codePage;
        EXPECT_EQ(page->heldBaseLetter(c.letter), c.base) << c.codePage << std::hex << " U+" << c.letter;
    }
}

TEST(CodePageLettersTest, TheScriptsThePagesCarry) {
    const uint32_t latinGreekCyrillic[] = {
        'a',    0x00E9, 0x0142, 0x01C6, 0x0283, 0x02B0, 0x03B1, 0x1F00, 0x0436, 0x0491, 0x052F, 0x1C80,
        0x1D00, 0x1E43, 0x2C6D, 0xA640, 0xA732, 0xAB30, 0xFB01, 0xFF21, 0xFF5A,
    };
    const uint32_t others[] = {
        0x0561, 0x05D0, 0x0627, 0x0915, 0x0E01, 0x10D0, 0x2DE0, 0x3042, 0x65E5, 0xAC00, 0xFB13, 0xFB50,
        0x1D400, 0x20B9F,
    };
    for (uint32_t c : latinGreekCyrillic) EXPECT_TRUE(CodePageLetters::inPageScripts(c)) << std::hex << c;
    for (uint32_t c : others) EXPECT_FALSE(CodePageLetters::inPageScripts(c)) << std::hex << c;
}

TEST(CodePageLettersTest, AWordListLowersThroughItsPagesTable) {
    // "МОСКВА", "Москва" and "москва" in ISO-8859-5 are one word there; the Latin-1 rule would
    // have made three.
    const char* words = "\xBC\xBE\xC1\xBA\xB2\xB0 \xBC\xDE\xE1\xDA\xD2\xD0 \xDC\xDE\xE1\xDA\xD2\xD0";
    WordList list;
    list.setLowerCaseTable(CodePageLetters::forCodePage(28595)->lowerTable());
    ASSERT_TRUE(list.addText(words, nullptr, 1, false));
    ASSERT_EQ(list.getSize(), 1);
    int count = 0;
    EXPECT_STREQ(list.getWordAt(0, &count), "\xDC\xDE\xE1\xDA\xD2\xD0");
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(list.contains("\xBC\xBE\xC1\xBA\xB2\xB0", false));

    WordList latin;
    ASSERT_TRUE(latin.addText(words, nullptr, 1, false));
    EXPECT_EQ(latin.getSize(), 3);
}
