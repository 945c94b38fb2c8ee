// CharsetNamesTest.cpp: the charset table's size and shape, name normalisation, and the lookups
// in both directions.
#include "charset/CharsetNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "core/StringBuffer.h"

namespace {

struct NameCase {
    std::string name;
    int codePage;
};

}  // namespace

// The table's sizes are pinned, so a row or name lost or doubled in an edit shows here.
TEST(CharsetNamesTable, CountsOfPagesNamesAndCanonicalNames) {
    auto pages = charsetPageTable();
    size_t canonical = 0;
    for (const CharsetPageEntry& page : pages) canonical += page.canonicalName != nullptr;
    EXPECT_EQ(pages.size(), 150u);
    EXPECT_EQ(charsetNameTable().size(), 404u);
    EXPECT_EQ(canonical, 140u);
}

TEST(CharsetNamesTable, EveryNameIsNormalisedUniqueAndResolvesToItsPage) {
    std::set<int> pages;
    for (const CharsetPageEntry& page : charsetPageTable()) pages.insert(page.codePage);
    std::set<std::string> seen;
    for (const CharsetNameEntry& entry : charsetNameTable()) {
        std::string name = entry.name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second);
        EXPECT_GE(name.size(), 3u);
        EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_\t\r\n"), std::string::npos);
        EXPECT_NE(name.front(), ' ');
        EXPECT_NE(name.back(), ' ');
        EXPECT_TRUE(pages.count(entry.codePage));
        EXPECT_EQ(charsetNameToCodePage(entry.name), entry.codePage);
        EXPECT_TRUE(isKnownCharset(entry.name));
    }
}

// A canonical name normally leads back to its own page; these are the known exceptions.
TEST(CharsetNamesTable, CanonicalNamesLeadBackToTheirPage) {
    const std::set<int> reachedOnlyByOtherNames = {20932, 50222};
    for (const CharsetPageEntry& page : charsetPageTable()) {
        if (page.canonicalName == nullptr) continue;
        SCOPED_TRACE(page.codePage);
        int resolved = charsetNameToCodePage(page.canonicalName);
        if (reachedOnlyByOtherNames.count(page.codePage))
            EXPECT_NE(resolved, page.codePage);
        else
            EXPECT_EQ(resolved, page.codePage);
    }
    EXPECT_EQ(charsetNameToCodePage("euc-jp"), 51932);
    EXPECT_EQ(charsetNameToCodePage("iso-2022-jp"), 50220);
}

TEST(CharsetNamesTable, OnlyPage20932HasNoResolvingName) {
    std::set<int> named;
    for (const CharsetNameEntry& entry : charsetNameTable()) named.insert(entry.codePage);
    std::set<int> unnamed;
    for (const CharsetPageEntry& page : charsetPageTable())
        if (!named.count(page.codePage)) unnamed.insert(page.codePage);
    EXPECT_EQ(unnamed, std::set<int>{20932});
}

TEST(CharsetNameToCodePage, NormalisesBlanksCaseAndUnderscores) {
    const NameCase cases[] = {
        {"UTF_8", 65001},
        {"\tUTF_8", 65001},
        {"UTF_8\t", 65001},
        {"\r\nUTF_8\r\n", 65001},
        {" UTF_8 ", 65001},
        {"\xA0UTF_8\xA0", 65001},
        {" \t\r\n\xA0utf-8\xA0\n\r\t ", 65001},
        {"Shift_JIS", 932},
        {"sHiFt_jIs", 932},
        {"SHIFT-JIS", 932},
        {"ISO-8859-1", 28591},
        {"KS_C_5601-1987", 949},
        {"ISO_8859-8 Visual", 28598},  // inner blanks are part of the name
        {"cp437", 437},
        {"csibm037", 37},
        {"CSIBM037", 37},
        {"CsIbM037", 37},
        {"ccsid01140", 1140},
        {"x-ms-cp932", 932},
        {"csshiftjis", 932},
        {"iso-2022-jp", 50220},
        {"iso-2022-jp-1", 50221},
        {"csiso2022jp", 50221},
        {"iso-2022-jp-2", 50222},
        {"ebcdic-latin9--euro", 20924},
        {"iso-646.irv:1991", 20127},
        {"x-ebcdic-japaneseanduscanada", 50931},
    };
    for (const NameCase& c : cases) EXPECT_EQ(charsetNameToCodePage(c.name.c_str()), c.codePage) << c.name;
}

TEST(CharsetNameToCodePage, UnknownShortAndNullNamesGiveZero) {
    const char* const names[] = {
        "utf8",          // no hyphen
        "utf-8x",        // a prefix match is not enough
        "utf-",          // nor the start of a name
        "l1", "us", "L9",  // two characters
        " us ", "\tl1\n",  // two characters once trimmed
        "", "  ", "\xA0\xA0\xA0",
        "utf-8\x85",     // NEL is not a blank
        "\xC1SCII",      // Latin-1 capitals fold to Latin-1 small letters, never to ASCII
        "utf - 8",
        "default", "ansi", "oem",  // special only to Charset::setByName
    };
    for (const char* name : names) {
        EXPECT_EQ(charsetNameToCodePage(name), 0) << name;
        EXPECT_FALSE(isKnownCharset(name)) << name;
    }
    EXPECT_EQ(charsetNameToCodePage(nullptr), 0);
    EXPECT_FALSE(isKnownCharset(nullptr));
}

// Long input is trimmed without being refused for its size, and long junk is simply not found.
TEST(CharsetNameToCodePage, LongNames) {
    std::string padded = std::string(100000, ' ') + "Windows-1252" + std::string(100000, '\t');
    EXPECT_EQ(charsetNameToCodePage(padded.c_str()), 1252);
    std::string junk(1 << 20, 'x');
    EXPECT_EQ(charsetNameToCodePage(junk.c_str()), 0);
    std::string paddedJunk = "utf-8" + std::string(1000, ' ') + "x";
    EXPECT_EQ(charsetNameToCodePage(paddedJunk.c_str()), 0);
}

TEST(CodePageToCharsetName, CanonicalNames) {
    const NameCase cases[] = {
        {"unicodefffe", 1201}, {"utf-32be", 65006}, {"iso-2022-jp", 50222}, {"iso-2022-jp", 50220},
        {"csiso2022jp", 50221}, {"euc-jp", 20932}, {"euc-jp", 51932}, {"shift_jis", 932},
        {"ks_c_5601-1987", 949}, {"utf-8", 65001}, {"windows-1252", 1252}, {"ibm037", 37},
        {"us-ascii", 20127}, {"cp866", 866}, {"dos-862", 862},
    };
    for (const NameCase& c : cases) {
        StringBuffer out("leftover");
        EXPECT_TRUE(codePageToCharsetName(c.codePage, out)) << c.codePage;
        EXPECT_STREQ(out.getString(), c.name.c_str());
        EXPECT_STREQ(canonicalCharsetName(c.codePage), c.name.c_str());
    }
}

TEST(CodePageToCharsetName, PagesWithoutCanonicalNameLeaveOutputEmpty) {
    const int pages[] = {50000, 709, 21027, 50930, 51950, 0, -1, 1, 65535, 99999, 2147483647};
    for (int page : pages) {
        StringBuffer out("leftover");
        EXPECT_FALSE(codePageToCharsetName(page, out)) << page;
        EXPECT_EQ(out.getSize(), 0) << page;
        EXPECT_EQ(canonicalCharsetName(page), nullptr) << page;
    }
}

// Labels are compared as browsers compare them: ASCII blanks (FF among them) at the ends and ASCII
// case do not count, and nothing else is folded, so a '-' does not stand for a '_'. A label may
// resolve otherwise than the same text as a name, and has no minimum length.
TEST(CharsetLabelToCodePage, ComparesAsBrowsersDoAndNamesTheStandardsEncoding) {
    const NameCase cases[] = {
        {"l2", 28592},
        {" L2\f", 28592},
        {"\t\n\r ISO8859-2 \r\n\t", 28592},
        {"Shift_JIS", 932},
        {"shift-jis", 932},
        {"Windows-31J", 932},
        {"cp1251", 1251},
        {"X-CP1251", 1251},
        {"iso-8859-9", 1254},       // a name of 28599
        {"ISO-8859-1", 1252},       // a name of 28591
        {"us-ascii", 1252},         // a name of 20127
        {"euc-kr", 949},            // a name of 51949
        {"logical", 28598},         // iso-8859-8-i reads through iso-8859-8's index
        {"ISO-8859-8-I", 28598},    // a name of 38598
        {"csiso88598i", 28598},
        {"x-mac-cyrillic", 10017},  // a name of 10007
        {"asmo-708", 28596},        // a name of 708
        {"csiso2022jp", 50220},     // a name of 50221
        {"iso_8859-6:1987", 28596},
        {"gb18030", 54936},
        {"x-gbk", 936},
        {"866", 866},
        {"mac", 10000},
        {"utf8", 65001},
        {"unicodefeff", 1200},
    };
    for (const NameCase& c : cases) EXPECT_EQ(charsetLabelToCodePage(c.name.c_str()), c.codePage) << c.name;
}

TEST(CharsetLabelToCodePage, OtherLabelsAndLabelsWithoutATableGiveZero) {
    const char* const labels[] = {
        "iso-8859-1:1987",  // the Standard writes iso_8859-1:1987
        "iso-8859-8 visual",
        "utf-8\xA0",        // 0xA0 is no ASCII blank
        "\xC1SCII",
        "l 2",
        "ibm037", "cp437", "gb18030-2000", "euc-cn",  // names only
        "iso-8859-10", "l6", "iso-8859-14", "iso-8859-16", "x-user-defined", "hz-gb-2312", "iso-2022-kr",
        "", " \f ", "default", "ansi",
    };
    for (const char* label : labels) EXPECT_EQ(charsetLabelToCodePage(label), 0) << label;
    EXPECT_EQ(charsetLabelToCodePage(nullptr), 0);
    const std::string padded = std::string(100000, '\f') + "CP1250" + std::string(100000, ' ');
    EXPECT_EQ(charsetLabelToCodePage(padded.c_str()), 1250);
    EXPECT_EQ(charsetLabelToCodePage(std::string(1 << 20, 'l').c_str()), 0);
}

TEST(CharsetLabelToCodePage, EveryLabelResolvesToItsPageInAnyCase) {
    std::set<int> pages;
    for (const CharsetPageEntry& page : charsetPageTable()) pages.insert(page.codePage);
    for (const CharsetNameEntry& entry : charsetLabelTable()) {
        std::string upper = entry.name;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
        EXPECT_EQ(charsetLabelToCodePage(entry.name), entry.codePage) << entry.name;
        EXPECT_EQ(charsetLabelToCodePage(upper.c_str()), entry.codePage) << upper;
        EXPECT_TRUE(pages.count(entry.codePage)) << entry.name;
    }
}
