// XStringTest.cpp: the three forms of XString, their conversions against Python's codecs, the
// string facades and the buffers' BSTR and code-page conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "charset/Charset.h"
#include "core/RkString.h"
#include "core/XString.h"
#include "platform/CodePages.h"
#include "platform/com/Bstr.h"

namespace {

std::string bytesOf(const DataBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getData()), b.getSize()); }

// A null pointer compares as empty, so empty checks hold whether an empty value returns null or a
// zero unit.
std::u16string unitsOf(const char16_t* units) { return units ? std::u16string(units) : std::u16string(); }

std::string fromHex(const std::string& hex) {
    std::string out;
    // Reads two hex digits per byte; an odd trailing digit is ignored and a non-hex pair makes
    // std::stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::u16string utf16FromBytes(const std::string& bytes) {
    std::u16string out;
    // Pairs the bytes little-endian, the order of Python's utf-16-le output: bytes 0x41 0x00 give
    // unit 0x0041.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

struct Sample {
    std::string utf8;
    std::u16string utf16;
    std::string ansi;  // cp1252 with the characters it cannot hold left out
    // True when Python encoded the whole text to cp1252 without dropping a character.
    bool exact;
};

// Random texts with Python's own encodings of them: ASCII, Latin-1, other BMP characters and
// characters above U+FFFF. Skips the test when Python is not there.
std::vector<Sample> pythonSamples() {
    // Seed 7 makes the 300 texts the same on every run. An empty cp1252 encoding prints "-", since
    // sscanf's %s cannot read an empty field.
    const char* script =
        "import random\n"
        "random.seed(7)\n"
        "pools=[range(0x20,0x7f),range(0xa0,0x100),[0x20ac,0x2019,0x152,0x4e2d,0x3042,0x416],range(0x1f600,0x1f640)]\n"
        "for n in range(300):\n"
        "  s=''.join(chr(random.choice(random.choice(pools))) for _ in range(random.randint(1,12)))\n"
        "  try:\n"
        "    s.encode('cp1252'); exact=1\n"
        "  except UnicodeEncodeError: exact=0\n"
        "  print(s.encode('utf-8').hex(), s.encode('utf-16-le').hex(), s.encode('cp1252','ignore').hex() or '-', exact)\n";
    std::vector<Sample> samples;
    // Without the interpreter the shell prints nothing parseable, so the vector comes back empty
    // and the caller skips.
    FILE* pipe = popen(("/usr/bin/python3 - <<'EOF'\n" + std::string(script) + "EOF").c_str(), "r");
    if (pipe == nullptr) return samples;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        char utf8[1024], utf16[2048], ansi[1024];
        int exact = 0;
        // Lines lacking any of the four fields are skipped.
        if (std::sscanf(line, "%1023s %2047s %1023s %d", utf8, utf16, ansi, &exact) != 4) continue;
        samples.push_back({fromHex(utf8), utf16FromBytes(fromHex(utf16)), ansi[0] == '-' ? "" : fromHex(ansi), exact != 0});
    }
    pclose(pipe);
    return samples;
}

}  // namespace

TEST(XString, FreshValueIsEmptyInEveryForm) {
    XString s;
    EXPECT_EQ(unitsOf(s.getUtf16()), u"");
    EXPECT_STREQ(s.getAnsi(), "");
    EXPECT_STREQ(s.getUtf8(), "");
    EXPECT_EQ(s.getNumChars(), 0);
    EXPECT_TRUE(s.isAnsiExact());
    DataBuffer out;
    out.append("x", 1);
    Charset utf8;
    utf8.setByCodePage(65001);
    // Converting an empty value succeeds and empties a buffer that held a byte, so the output is
    // replaced, not appended to.
    EXPECT_TRUE(s.convertToCharset(utf8, out));
    EXPECT_EQ(out.getSize(), 0u);
}

TEST(XString, FormsAgreeWithPythonCodecs) {
    std::vector<Sample> samples = pythonSamples();
    if (samples.empty()) GTEST_SKIP() << "python3 not available";
    for (const Sample& sample : samples) {
        XString fromUtf8;
        fromUtf8.setUtf8(sample.utf8.c_str());
        // Each sample is checked from UTF-8 here and from UTF-16 below against Python's bytes.
        EXPECT_EQ(unitsOf(fromUtf8.getUtf16()), sample.utf16);
        EXPECT_EQ(std::string(fromUtf8.getAnsi()), sample.ansi);
        EXPECT_EQ(fromUtf8.isAnsiExact(), sample.exact);
        // The lossy ANSI form never stands in for the value.
        EXPECT_EQ(std::string(fromUtf8.getUtf8()), sample.utf8);

        XString fromUtf16;
        fromUtf16.setUtf16(sample.utf16.c_str());
        EXPECT_EQ(fromUtf16.isAnsiExact(), sample.exact);
        EXPECT_EQ(std::string(fromUtf16.getUtf8()), sample.utf8);
        EXPECT_EQ(fromUtf16.getNumChars(), static_cast<int>(sample.ansi.size()));  // the ANSI form is built now
    }
}

TEST(XString, AnsiExactness) {
    XString latin;
    latin.setUtf8("\xC3\xA9");
    EXPECT_STREQ(latin.getAnsi(), "\xE9");
    EXPECT_TRUE(latin.isAnsiExact());
    XString chinese;
    chinese.setUtf8("a\xE4\xB8\xAD" "b");
    EXPECT_FALSE(chinese.isAnsiExact());
    // A character outside cp1252 is left out of the ANSI form rather than replaced.
    EXPECT_STREQ(chinese.getAnsi(), "ab");
    XString plain;
    plain.setAnsi("abc");
    EXPECT_TRUE(plain.isAnsiExact());
    EXPECT_EQ(plain.getNumChars(), 3);
}

TEST(XString, AppendingKeepsTheWholeValue) {
    XString s;
    s.setAnsi("caf\xE9");
    // The ANSI text joins the UTF-8 form converted, so its last byte appears as a two-byte
    // sequence.
    s.appendUtf8(" \xE4\xB8\xAD");
    EXPECT_STREQ(s.getUtf8(), "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_FALSE(s.isAnsiExact());  // the append reset what was known about ANSI
    // An ANSI append to a value the ANSI page cannot hold goes to the UTF-8 form.
    s.appendAnsi("!\xE9");
    EXPECT_STREQ(s.getUtf8(), "caf\xC3\xA9 \xE4\xB8\xAD!\xC3\xA9");
    XString two;
    two.setUtf16(u"ab");
    EXPECT_EQ(two.getNumChars(), 2);
    EXPECT_STREQ(two.getUtf8(), "ab");
    EXPECT_EQ(unitsOf(two.getUtf16()), u"ab");
}

TEST(XString, ReplaceAllUtf8InvalidatesOnlyWhenItReplaces) {
    XString s;
    s.setAnsi("a-b");
    EXPECT_EQ(s.replaceAllUtf8("x", "y"), 0);
    EXPECT_TRUE(s.hasAnsi());
    EXPECT_EQ(s.replaceAllUtf8("-", "\xE2\x82\xAC"), 1);
    // Only an actual replacement drops the cached ANSI form; getAnsi then rebuilds it, mapping the
    // three-byte replacement to 0x80.
    EXPECT_FALSE(s.hasAnsi());
    EXPECT_STREQ(s.getAnsi(), "a\x80" "b");
}

TEST(XString, Utf16UnitsAndClearingRules) {
    struct Case { std::u16string units; int numChars; };
    // Each case starts from "old", so a count of 0 shows it was cleared. Two zero units count as
    // empty, but a zero unit before a letter keeps both units.
    const Case cases[] = {{u"", 0}, {std::u16string(u"\0\0", 2), 0}, {std::u16string(u"\0a", 2), 2}, {u"hi", 2}};
    for (const Case& c : cases) {
        XString s;
        s.setUtf8("old");
        s.setUtf16Units(c.units.data(), static_cast<uint32_t>(c.units.size()));
        EXPECT_EQ(s.getNumChars(), c.numChars);
        if (c.numChars == 0) {
            EXPECT_STREQ(s.getUtf8(), "");
        }
    }
}

TEST(XString, ComparisonsFoldAsciiLetters) {
    XString s;
    s.setUtf8("Stra\xC3\x9F" "e");
    // Only ASCII letters fold: the two-byte character must match byte for byte and is not
    // expanded, so "strasse" differs.
    EXPECT_TRUE(s.equalsIgnoreCase("STRA\xC3\x9F" "E"));
    EXPECT_FALSE(s.equalsIgnoreCase("strasse"));
    EXPECT_TRUE(s.equalsIgnoreCaseAnsi("STRA\xDF" "E"));
}

TEST(XString, ConvertToCharset) {
    XString s;
    s.setUtf8("\xE2\x82\xAC\xE4\xB8\xAD");
    Charset latin;
    latin.setByCodePage(1252);
    DataBuffer out;
    // False because the second character has no cp1252 byte, yet the first is still written.
    EXPECT_FALSE(s.convertToCharset(latin, out));
    EXPECT_EQ(bytesOf(out), "\x80");
    Charset gbk;
    gbk.setByCodePage(936);
    // Code page 936 holds both, giving one byte for the first and two for the second.
    EXPECT_TRUE(s.convertToCharset(gbk, out));
    EXPECT_EQ(bytesOf(out), "\x80\xD6\xD0");
}

TEST(RkString, ModesForwardToTheirForms) {
    RkString ansi;
    ansi.setString("caf\xE9");
    EXPECT_STREQ(ansi.getString(), "caf\xE9");
    EXPECT_TRUE(ansi.equalsIgnoreCase("CAF\xE9"));
    RkString utf8;
    // With UTF-8 mode on, setString and append keep their bytes as UTF-8.
    utf8.setUtf8Mode(true);
    utf8.setString("caf\xC3\xA9");
    utf8.append("!");
    EXPECT_STREQ(utf8.getString(), "caf\xC3\xA9!");
}

TEST(BufferConversions, BstrRoundTripsAndEmptyForms) {
    StringBuffer fromNull(static_cast<BSTR>(nullptr));
    EXPECT_EQ(fromNull.getSize(), 0);
    EXPECT_EQ(fromNull.getCapacity(), 4);
    // An empty buffer converts to a zero-length BSTR, not null, and the caller frees it.
    BSTR empty = StringBuffer().toBstr();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);

    BSTR text = SysAllocString(u"caf\u00e9 \u20ac");
    StringBuffer ansi(text);
    // Construction converts the UTF-16 text to ANSI, one byte per character.
    EXPECT_STREQ(ansi.getString(), "caf\xE9 \x80");
    EXPECT_EQ(ansi.getCapacity(), ansi.getSize() + 5);
    EXPECT_EQ(ansi.getGrowthStep(), 200);
    BSTR back = ansi.toBstr();
    EXPECT_EQ(std::u16string(back, SysStringLen(back)), u"caf\u00e9 \u20ac");
    SysFreeString(back);
    StringBuffer appended("x");
    // appendBstr adds the converted text after the existing bytes.
    EXPECT_TRUE(appended.appendBstr(text));
    EXPECT_STREQ(appended.getString(), "xcaf\xE9 \x80");
    SysFreeString(text);
}

TEST(BufferConversions, CodePagesAndUtf16) {
    StringBuffer text("caf\xC3\xA9");
    // 65001 is the UTF-8 code page; the round trip turns the two-byte sequence into one ANSI byte
    // and back.
    EXPECT_TRUE(text.codePageToAnsi(65001));
    EXPECT_STREQ(text.getString(), "caf\xE9");
    EXPECT_TRUE(text.ansiToCodePage(65001));
    EXPECT_STREQ(text.getString(), "caf\xC3\xA9");
    DataBuffer utf16;
    // Six bytes: one BMP unit and a surrogate pair.
    utf16.append(u"\u00e9\U0001F600", 6);
    StringBuffer utf8("junk");
    // The output replaces "junk", and the surrogate pair becomes one four-byte sequence.
    EXPECT_TRUE(utf16.getUtf16AsUtf8(utf8));
    EXPECT_STREQ(utf8.getString(), "\xC3\xA9\xF0\x9F\x98\x80");
}
