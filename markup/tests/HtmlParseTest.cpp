// HtmlParseTest.cpp: tag cutting, tag codes and kinds, and entity decoding for the HTML parser.
// Python's html.entities and its cp1252 codec are the reference for every entity name.
#include "markup/HtmlParse.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "core/StringBuffer.h"
#include "testsupport/PythonReference.h"

namespace {

// Holds all that tagCode reports for one tag: the returned code, the kind and name it writes, and
// the tag text as tagCode left it.
struct Classified {
    int code;
    int kind;
    std::string name;
    std::string text;  // the tag text afterwards
};

// Seeds kind with -1 and name with "untouched" so that a non-tag, which tagCode must leave alone,
// shows those values, as the KindsAndNonTags rows expect; code always takes the return value.
Classified classify(const std::string& tag) {
    StringBuffer text(tag.c_str());
    Classified out{0, -1, "", ""};
    StringBuffer name("untouched");
    out.code = HtmlParse::tagCode(text, out.kind, name);
    out.name = name.getString();
    out.text = text.getString();
    return out;
}

struct Decoded {
    std::string text;
    bool flag;
};

// Defaults to code page 65001, which is UTF-8. flag starts true so that a false result shows
// decodeText wrote it, and the DecodeText rows pin which texts end with it true.
Decoded decode(const std::string& text, int codePage = 65001) {
    StringBuffer buffer(text.c_str());
    bool flag = true;
    HtmlParse::decodeText(buffer, codePage, flag);
    return {buffer.getString(), flag};
}

// The decoder's table: each name with its Windows-1252 byte.
const struct {
    // Names as the decoder spells them. Alongside HTML 4 names the table holds three that are not
    // HTML 4 names, Aelig, aElig and diviee, and these decode all the same.
    const char* name;
    // The byte in Windows-1252. emsp, ensp and thinsp all map to 0x20, a plain space, and the
    // Python check turns each byte into its character through cp1252.
    unsigned byte;
} kTable[] = {
    {"AElig", 0xC6},  {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Aelig", 0xC6},  {"Agrave", 0xC0}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"Dagger", 0x87}, {"ETH", 0xD0},    {"Eacute", 0xC9},
    {"Ecirc", 0xCA},  {"Egrave", 0xC8}, {"Euml", 0xCB},   {"Iacute", 0xCD}, {"Icirc", 0xCE},  {"Igrave", 0xCC},
    {"Iuml", 0xCF},   {"Ntilde", 0xD1}, {"OElig", 0x8C},  {"Oacute", 0xD3}, {"Ocirc", 0xD4},  {"Ograve", 0xD2},
    {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"THORN", 0xDE},  {"Uacute", 0xDA}, {"Ucirc", 0xDB},
    {"Ugrave", 0xD9}, {"Uuml", 0xDC},   {"Yacute", 0xDD}, {"Yuml", 0x9F},   {"aElig", 0xE6},  {"aacute", 0xE1},
    {"acirc", 0xE2},  {"acute", 0xB4},  {"aelig", 0xE6},  {"agrave", 0xE0}, {"aring", 0xE5},  {"atilde", 0xE3},
    {"auml", 0xE4},   {"ccedil", 0xE7}, {"cedil", 0xB8},  {"cent", 0xA2},   {"circ", 0x88},   {"copy", 0xA9},
    {"curren", 0xA4}, {"dagger", 0x86}, {"deg", 0xB0},    {"diviee", 0xF7}, {"eacute", 0xE9}, {"ecirc", 0xEA},
    {"egrave", 0xE8}, {"emsp", 0x20},   {"ensp", 0x20},   {"eth", 0xF0},    {"euml", 0xEB},   {"euro", 0x80},
    {"frac12", 0xBD}, {"frac14", 0xBC}, {"frac34", 0xBE}, {"iacute", 0xED}, {"icirc", 0xEE},  {"iexcl", 0xA1},
    {"igrave", 0xEC}, {"iquest", 0xBF}, {"iuml", 0xEF},   {"macr", 0xAF},   {"mdash", 0x97},  {"micro", 0xB5},
    {"middot", 0xB7}, {"ndash", 0x96},  {"not", 0xAC},    {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},
    {"oelig", 0x9C},  {"ograve", 0xF2}, {"ordf", 0xAA},   {"ordm", 0xBA},   {"oslash", 0xF8}, {"otilde", 0xF5},
    {"ouml", 0xF6},   {"para", 0xB6},   {"plusmn", 0xB1}, {"pound", 0xA3},  {"raquo", 0xBB},  {"rdquo", 0x94},
    {"reg", 0xAE},    {"sect", 0xA7},   {"shy", 0xAD},    {"sup1", 0xB9},   {"sup2", 0xB2},   {"sup3", 0xB3},
    {"szlig", 0xDF},  {"thinsp", 0x20}, {"thorn", 0xFE},  {"tilde", 0x98},  {"times", 0xD7},  {"trade", 0x99},
    {"uacute", 0xFA}, {"ucirc", 0xFB},  {"ugrave", 0xF9}, {"uml", 0xA8},    {"uuml", 0xFC},   {"yacute", 0xFD},
    {"yen", 0xA5},    {"yuml", 0xFF},
};

}  // namespace

// Each name with the code it must yield: 8888 for names outside the builder's list and 7777 for
// html. Some other names land on a known code, listing on 37, keygen on 85 and spacer on 57, and
// frameset shares 70 with frame.
TEST(HtmlParseTags, CodesByName) {
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"head", 1},      {"meta", 2},      {"body", 3},      {"title", 4},     {"base", 5},       {"isindex", 6},
        {"link", 7},      {"script", 8},    {"style", 9},     {"address", 10},  {"blockquote", 12}, {"center", 13},
        {"div", 14},      {"hr", 15},       {"p", 16},        {"h1", 17},       {"h6", 22},        {"a", 23},
        {"pre", 24},      {"form", 25},     {"input", 26},    {"select", 27},   {"option", 28},    {"textarea", 29},
        {"dl", 30},       {"dt", 31},       {"dd", 32},       {"ol", 33},       {"ul", 34},        {"dir", 35},
        {"menu", 36},     {"li", 37},       {"table", 38},    {"caption", 39},  {"col", 40},       {"colgroup", 41},
        {"thead", 42},    {"tfoot", 44},    {"tr", 45},       {"td", 46},       {"th", 47},        {"applet", 48},
        {"param", 49},    {"img", 50},      {"b", 51},        {"big", 52},      {"font", 53},      {"i", 54},
        {"s", 55},        {"small", 56},    {"span", 57},     {"strike", 58},   {"sub", 59},       {"sup", 60},
        {"tt", 61},       {"u", 62},        {"basefont", 63}, {"map", 64},      {"area", 65},      {"br", 66},
        {"del", 67},      {"ins", 68},      {"noscript", 69}, {"frame", 70},    {"frameset", 70},  {"framset", 71},
        {"noframes", 72}, {"iframe", 73},   {"bgsound", 74},  {"blink", 75},    {"embed", 76},     {"marquee", 77},
        {"multicol", 78}, {"nobr", 79},     {"noembed", 80},  {"server", 81},   {"wbr", 83},       {"button", 84},
        {"kbd", 85},      {"label", 86},    {"fieldset", 87}, {"legend", 88},   {"optgroup", 89},  {"object", 90},
        {"layer", 91},    {"ilayer", 92},   {"nolayer", 93},  {"em", 94},       {"strong", 95},    {"html", 7777},
        // Prefix families and names the builder does not know.
        {"listing", 37},  {"keygen", 85},   {"spacer", 57},   {"tbody", 8888},  {"abbr", 8888},    {"cite", 8888},
        {"code", 8888},   {"q", 8888},      {"var", 8888},    {"xmp", 8888},    {"d", 8888},       {"dix", 8888},
        {"h", 8888},      {"h7", 8888},     {"fox", 8888},    {"e", 8888},      {"", 8888},        {"9", 8888},
    };
    for (const auto& c : cases) {
        // Each name is tried bare and in lower case, then in capitals with an attribute after it,
        // and both forms must give the same code and the lower-case name.
        const Classified lower = classify(std::string("<") + c.name + ">");
        EXPECT_EQ(lower.code, c.code) << c.name;
        EXPECT_EQ(lower.name, c.name);
        std::string upper = c.name;
        // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const Classified shouted = classify("<" + upper + " CLASS=\"X\">");
        EXPECT_EQ(shouted.code, c.code) << upper;
        EXPECT_EQ(shouted.name, c.name);
        EXPECT_EQ(shouted.text, "<" + std::string(c.name) + " CLASS=\"X\">");  // only the name is lowered
    }
}

// Code 9999, with kind and name left at their seeds, marks text that is not a tag: no leading '<',
// no closing '>', or nothing at all. "</>" is still an end tag, with an empty name and the unknown
// code, and "</br/>" counts as an end tag rather than an empty one.
TEST(HtmlParseTags, KindsAndNonTags) {
    const struct {
        const char* tag;
        int code;
        int kind;
        const char* name;
    } cases[] = {
        {"<TABLE border=1>", 38, HtmlParse::kStartTag, "table"},
        {"</Div>", 14, HtmlParse::kEndTag, "div"},
        {"<br/>", 66, HtmlParse::kEmptyTag, "br"},
        {"<img src=x />", 50, HtmlParse::kEmptyTag, "img"},
        {"</br/>", 66, HtmlParse::kEndTag, "br"},
        {"<p\tclass=a>", 16, HtmlParse::kStartTag, "p"},
        {"</>", 8888, HtmlParse::kEndTag, ""},
        {"<p", 9999, -1, "untouched"},
        {"p>", 9999, -1, "untouched"},
        {"", 9999, -1, "untouched"},
    };
    for (const auto& c : cases) {
        const Classified got = classify(c.tag);
        EXPECT_EQ(got.code, c.code) << c.tag;
        EXPECT_EQ(got.kind, c.kind) << c.tag;
        EXPECT_EQ(got.name, c.name) << c.tag;
    }
}

// scanTag appends the tag to out and returns a pointer just past its '>'; with no complete tag it
// returns null and leaves out as it was, which the "[" seed checks. With raw false, a '>' inside
// quotes is skipped; with raw true, quotes are ignored, so the comment row ends at its first '>'.
TEST(HtmlParseTags, ScanTag) {
    const struct {
        const char* text;
        bool raw;
        const char* tag;  // null: no tag
        const char* rest;
    } cases[] = {
        {"<a href=\"x>y\">rest", false, "<a href=\"x>y\">", "rest"},
        {"<a title='say \"hi\"'>r", false, "<a title='say \"hi\"'>", "r"},
        {"<a b=\"1\"'>r", false, "<a b=\"1\"'>", "r"},  // a quote right after a closing one opens nothing
        {"<a b=\"1\"x'>y'>r", false, "<a b=\"1\"x'>y'>", "r"},
        {"<!-- a \"> -->", true, "<!-- a \">", " -->"},
        {"<a href=\"x>", false, nullptr, nullptr},
        {"<a", true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        StringBuffer out("[");
        const char* after = HtmlParse::scanTag(c.text, out, c.raw);
        if (c.tag == nullptr) {
            EXPECT_EQ(after, nullptr) << c.text;
            EXPECT_STREQ(out.getString(), "[") << c.text;
        } else {
            ASSERT_NE(after, nullptr) << c.text;
            EXPECT_EQ(std::string(out.getString()), std::string("[") + c.tag);
            EXPECT_STREQ(after, c.rest);
        }
    }
    StringBuffer out;
    // A null text is accepted and gives null.
    EXPECT_EQ(HtmlParse::scanTag(nullptr, out, false), nullptr);
}

// longPiece puts &copy; after 150 letters and before 150 more, 306 characters in all, so a
// reference deep in a long text is decoded in both code pages. The rows also show names matched
// with their case and a ';' required; amp, lt, gt, quot, apos and numeric references kept as
// written; &NBSP; kept while &nbsp; becomes a space; and page 437 turning &eacute; into 0x82 but
// keeping &euro;.
TEST(HtmlParseEntities, DecodeText) {
    const std::string longPiece = std::string(150, 'a') + "&copy;" + std::string(150, 'b');
    const struct {
        std::string text;
        int codePage;
        std::string expected;
        bool flag;
    } cases[] = {
        {"&Eacute;t&eacute;", 65001, "\xC3\x89t\xC3\xA9", false},
        {"&EACUTE; &Eacute", 65001, "&EACUTE; &Eacute", false},
        {"&amp; &lt; &gt; &quot; &apos;", 65001, "&amp; &lt; &gt; &quot; &apos;", false},
        {"a&#233;b &euro;", 65001, "a&#233;b \xE2\x82\xAC", true},
        {"x&nbsp;y&nbsp;&NBSP;", 65001, "x y &NBSP;", false},
        {"[&thinsp;&emsp;&ensp;]", 65001, "[   ]", false},
        {"&Aelig;&aElig;&diviee;&divide;", 65001, "\xC3\x86\xC3\xA6\xC3\xB7&divide;", false},
        {"&copy;& &; &thinspx; &hellip;", 65001, "\xC2\xA9& &; &thinspx; &hellip;", false},
        {longPiece, 65001, std::string(150, 'a') + "\xC2\xA9" + std::string(150, 'b'), false},
        {longPiece, 1252, std::string(150, 'a') + "\xA9" + std::string(150, 'b'), false},
        {"&euro;&eacute;&mdash;", 1252, "\x80\xE9\x97", false},
        {"&euro; &eacute;", 437, "&euro; \x82", true},  // the DOS page has no euro sign
        {"no entities", 65001, "no entities", false},
    };
    for (const auto& c : cases) {
        const Decoded got = decode(c.text, c.codePage);
        EXPECT_EQ(got.text, c.expected) << c.text;
        EXPECT_EQ(got.flag, c.flag) << c.text;
    }
}

TEST(HtmlParseEntities, EveryNameAgainstPython) {
    // Python turns each table byte into its character through cp1252, and lists every other
    // HTML 4 name, which must stay as written (nbsp becomes a plain space before the table).
    std::string table;
    // Writes the table as one "name byte" line per entry, the byte in decimal, for the Python side
    // to split.
    for (const auto& entry : kTable) table += std::string(entry.name) + " " + std::to_string(entry.byte) + "\n";
    // Each output line is a name, a tab, and what decodeText must make of the reference: the
    // cp1252 character for a table name, a space for nbsp, or the reference unchanged for any
    // other HTML 4 name.
    const std::string reference = pythonref::runOverBytes(
        "import sys, html.entities\n"
        "table = dict(line.split() for line in open(sys.argv[1]).read().splitlines())\n"
        "out = []\n"
        "for name, byte in table.items():\n"
        "    out.append(name + \"\\t\" + bytes([int(byte)]).decode(\"cp1252\"))\n"
        "for name in html.entities.name2codepoint:\n"
        "    if name not in table:\n"
        "        out.append(name + (\"\\t \" if name == \"nbsp\" else \"\\t&\" + name + \";\"))\n"
        "sys.stdout.buffer.write(\"\\n\".join(out).encode(\"utf-8\"))\n",
        table);
    std::istringstream lines(reference);
    std::string line;
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        // Angle brackets around the reference check that decoding leaves its neighbours alone;
        // decode uses code page 65001, so its UTF-8 result matches the UTF-8 that Python writes.
        const Decoded got = decode("<&" + name + ";>");
        EXPECT_EQ(got.text, "<" + line.substr(tab + 1) + ">") << name;
        seen.insert(name);
    }
    // 107 of the table's 110 names are among the 252 names of html.entities.name2codepoint, so 145
    // more names are checked, 255 in all; a name dropped from either side changes this count.
    EXPECT_EQ(seen.size(), 110u + 252u - 107u);  // the table, and the HTML 4 names outside it
}
