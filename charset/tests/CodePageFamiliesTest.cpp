// CodePageFamiliesTest.cpp: which pages the conversion reads at all and which read 7-bit text as
// itself, checked against what the conversion really does, and the EBCDIC list against the
// tables.
#include "charset/CodePageFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "charset/CharsetNames.h"
#include "charset/CodePageBlobs.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

namespace {

constexpr int kUtf8 = 65001;

std::string toUtf8(int codePage, const std::string& bytes) {
    DataBuffer out;
    EncodingConvert().convert(codePage, kUtf8, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int64_t>(bytes.size()), out);
    return std::string(reinterpret_cast<const char*>(out.getData()), out.getSize());
}

// 7-bit texts that any page which does not read 7-bit bytes as themselves changes: each byte
// alone, every pair of bytes in one run, and the shifts of the stateful pages.
std::vector<std::string> sevenBitTexts() {
    std::vector<std::string> texts;
    for (int byte = 0; byte < 0x80; ++byte) texts.emplace_back(1, static_cast<char>(byte));
    std::string pairs;
    for (int lead = 0; lead < 0x80; ++lead) {
        for (int trail = 0; trail < 0x80; ++trail) {
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
        }
    }
    texts.push_back(pairs);
    texts.push_back("a+AGEAYg-b");                   // UTF-7 base64
    texts.push_back("\x1b$B0!\x1b(B");               // ISO-2022-JP, JIS X 0208
    texts.push_back("\x1b$)C\x0e" "0!\x0f");         // ISO-2022-KR
    texts.push_back("C++ Tips + Tricks [2] {x}\\~");  // the shape of an ordinary title
    return texts;
}

// Every page the charset table names, plus those with a table of their own only.
std::vector<int> everyPage() {
    std::vector<int> pages;
    for (const CharsetPageEntry& entry : charsetPageTable()) pages.push_back(entry.codePage);
    int count = 0;
    const int* tables = tablePages(&count);
    for (int i = 0; i < count; ++i) {
        if (std::find(pages.begin(), pages.end(), tables[i]) == pages.end()) pages.push_back(tables[i]);
    }
    return pages;
}

}  // namespace

// A page said to read 7-bit bytes as themselves gives back every 7-bit text unchanged; a page
// said not to changes at least one of them, so the answer is neither too bold nor too timid.
TEST(ReadsAsciiAsItself, AgreesWithTheConversionOnEveryPage) {
    const std::vector<std::string> texts = sevenBitTexts();
    int keeping = 0;
    for (int page : everyPage()) {
        SCOPED_TRACE("code page " + std::to_string(page));
        bool allKept = true;
        for (const std::string& text : texts) allKept = allKept && toUtf8(page, text) == text;
        EXPECT_EQ(readsAsciiAsItself(page), allKept);
        keeping += allKept;
    }
    EXPECT_GT(keeping, 50) << "the common pages (windows-125x, ISO-8859-x, the CJK pages) keep ASCII";
}

// A page is readable when the converter makes text of some short input in it: "A" for a table
// page, UTF-7, UTF-8 and ISO-2022, the same in UTF-16 or UTF-32 in either byte order.
TEST(ReadableCodePages, AreThePagesTheConverterMakesTextOf) {
    const std::string inputs[] = {"A", std::string("A\0\0\0", 4), std::string("\0\0\0A", 4)};
    int readable = 0;
    for (int page : everyPage()) {
        SCOPED_TRACE("code page " + std::to_string(page));
        bool makesText = false;
        for (const std::string& input : inputs) makesText = makesText || !toUtf8(page, input).empty();
        EXPECT_EQ(isReadableCodePage(page), makesText);
        readable += makesText;
    }
    EXPECT_EQ(readable, 103 + 6 + 4) << "the table pages, UTF-7/8/16/32 and ISO-2022-JP/KR";
    for (int page : {54936, 52936, 51950, 50000, 0, -1}) EXPECT_FALSE(isReadableCodePage(page)) << page;
}

TEST(ReadsAsciiAsItself, CommonAndUncommonPages) {
    const struct {
        int codePage;
        bool keeps;
    } cases[] = {
        {65001, true}, {20127, true},  {28591, true},  {1252, true},  {932, true},    {949, true},
        {37, false},   {65000, false}, {20106, false}, {50220, false}, {50225, false}, {1200, false},
        {65005, false}, {54936, false}, {0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(readsAsciiAsItself(c.codePage), c.keeps) << c.codePage;
}

// The list holds the pages whose tables read the characters a meta tag is written in ("<", "=",
// letters, quotes) as other characters, and only those; the EBCDIC pages without a table here
// are in it by name.
TEST(EbcdicPages, AreThePagesThatReadMarkupAsOtherCharacters) {
    const std::string markup = "<meta charset=\"x\" content='y'>";
    int count = 0;
    const int* tables = tablePages(&count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("code page " + std::to_string(tables[i]));
        EXPECT_EQ(isEbcdicCodePage(tables[i]), toUtf8(tables[i], markup) != markup);
    }
    for (int page : {20833, 50930, 50931, 50933, 50935, 50937, 50939}) {
        EXPECT_FALSE(EncodingConvert::isTablePage(page)) << page;
        EXPECT_TRUE(isEbcdicCodePage(page)) << page;
    }
    for (const char* name : {"ebcdic-cp-us", "ibm037", "ibm01047", "ibm01140", "ebcdic-cp-he", "cp930"}) {
        EXPECT_TRUE(isEbcdicCodePage(charsetNameToCodePage(name))) << name;
    }
}
