// CharacterReferencesTest.cpp: character references in UTF-8 text: numeric, named, and the
// texts that must stay as written. Python's table of the HTML 4 entities is the reference for
// every name.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "markup/CharacterReferences.h"
#include "testsupport/PythonReference.h"

namespace {

std::string decoded(const std::string& text) {
    StringBuffer buffer;
    buffer.appendBytes(text.data(), static_cast<int>(text.size()));
    CharacterReferences::decodeInPlace(buffer);
    return std::string(buffer.getString(), static_cast<size_t>(buffer.getSize()));
}

// The lines a Python program prints.
std::vector<std::string> pythonLines(const char* program) {
    std::istringstream printed(pythonref::runOverBytes(program, ""));
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(CharacterReferences, DecodesAndKeepsAsWritten) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Die alte Br&uuml;cke",
         "Die alte Br\xC3\xBC"
         "cke"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
        {"&Eacute;t&eacute;", "\xC3\x89t\xC3\xA9"},
        {"&EACUTE; &Amp; &AMP;", "&EACUTE; &Amp; &AMP;"},  // names are case-sensitive
        {"caf&#233; caf&#xE9; caf&#XE9;", "caf\xC3\xA9 caf\xC3\xA9 caf\xC3\xA9"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#0065;&#x0041;", "AA"},
        {"&#8364; &euro;", "\xE2\x82\xAC \xE2\x82\xAC"},
        {"&#0; &#x0;", "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&#xD800; &#57343;", "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&#x110000; &#1114112; &#99999999999999999999999;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&amp &#233 &#x; &#; &# &; & &&amp;", "&amp &#233 &#x; &#; &# &; & &&"},
        {"&unknown; &thetasymx; AT&T", "&unknown; &thetasymx; AT&T"},
        {"&thetasym;", "\xCF\x91"},
        {"&amp;lt; &amp;amp;", "&lt; &amp;"},  // one pass
        {"&#x41x; &#12a;", "&#x41x; &#12a;"},
        {"trailing &", "trailing &"},
        {"&nbsp;", "\xC2\xA0"},
        {"no references", "no references"},
        {"", ""},
        {"\xD0\x9C\xD0\xB8\xD1\x80 &mdash; \xE4\xB8\x96", "\xD0\x9C\xD0\xB8\xD1\x80 \xE2\x80\x94 \xE4\xB8\x96"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.expected) << c.text;
}

TEST(CharacterReferences, EveryHtml4NameAsPythonKnowsIt) {
    // One line per entity: the name, a blank, the character in UTF-8.
    const std::vector<std::string> lines = pythonLines(
        "import sys, html.entities\n"
        "for name, cp in sorted(html.entities.name2codepoint.items()):\n"
        "    sys.stdout.buffer.write((name + \" \" + chr(cp) + \"\\n\").encode(\"utf-8\"))\n");
    int checked = 0;
    for (const std::string& line : lines) {
        size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        std::string name = line.substr(0, blank);
        EXPECT_EQ(decoded("[&" + name + ";]"), "[" + line.substr(blank + 1) + "]") << name;
        EXPECT_NE(CharacterReferences::codePointOfName(name.data(), name.size()), 0u) << name;
        ++checked;
    }
    EXPECT_EQ(checked, 252);
    EXPECT_EQ(CharacterReferences::codePointOfName("apos", 4), 0x27u);
    EXPECT_EQ(CharacterReferences::codePointOfName("ampx", 3), 0x26u);  // only the length given counts
    EXPECT_EQ(CharacterReferences::codePointOfName("hellip", 5), 0u);
}

TEST(CharacterReferences, NumbersOfTheC1RangeNameWindows1252Characters) {
    // Python's cp1252 codec as the reference: each byte 0x80-0x9F as its character, the five
    // bytes it leaves unassigned as U+FFFD; one line per byte.
    const std::vector<std::string> lines = pythonLines(
        "import sys\n"
        "for b in range(0x80, 0xA0):\n"
        "    sys.stdout.buffer.write(bytes([b]).decode(\"cp1252\", \"replace\").encode(\"utf-8\") + b\"\\n\")\n");
    int value = 0x80;
    for (const std::string& expected : lines) {
        const std::string number = std::to_string(value);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", value);
        EXPECT_EQ(decoded("[&#" + number + ";][&#x" + hex + ";]"), "[" + expected + "][" + expected + "]") << value;
        EXPECT_NE(expected.substr(0, 1), "\xC2") << "no C1 control for " << value;
        ++value;
    }
    EXPECT_EQ(value, 0xA0);
    // Just outside the range the number is the character.
    EXPECT_EQ(decoded("&#127;&#160;&#x9F0;"), "\x7F\xC2\xA0\xE0\xA7\xB0");
}
