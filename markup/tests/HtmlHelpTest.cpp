// HtmlHelpTest.cpp: title, meta and charset reading, the attribute reader and the tag cleaner,
// as tables of pages and tags with their expected results; html5lib, which parses as browsers do,
// finds the same titles.
#include "markup/HtmlHelp.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/StringBuffer.h"
#include "markup/CharacterReferences.h"
#include "testsupport/PythonReference.h"

namespace {

// Seeds the buffer with before so the rows can tell appending from replacing: getTitle adds the
// title after what the buffer holds and leaves the buffer as it was when it finds none, so
// "<title>Open only" with "kept" still gives "kept".
std::string title(const std::string& page, const char* before = "") {
    StringBuffer out(before);
    HtmlHelp::getTitle(page.c_str(), out);
    return out.getString();
}

// The buffer starts as "stale", so an expected "" shows that getMetaContent clears the buffer even
// when no matching meta tag is found, unlike getTitle.
std::string metaContent(const std::string& page, const char* name) {
    StringBuffer out("stale");
    HtmlHelp::getMetaContent(page.c_str(), name, out);
    return out.getString();
}

// "stale" survives only when the page has neither a charset attribute nor an http-equiv
// Content-Type meta; a Content-Type meta without a charset clears the buffer to "", as the charset
// table pins.
std::string metaCharset(const std::string& page) {
    StringBuffer out("stale");
    HtmlHelp::getMetaCharsetText(page.c_str(), out);
    return out.getString();
}

// Seeded with "stale" like the meta helpers, so rows expecting "" prove getAttributeValue cleared
// the buffer when the attribute was missing or unusable.
std::string attribute(const std::string& tag, const char* name) {
    StringBuffer out("stale");
    HtmlHelp::getAttributeValue(tag.c_str(), name, out);
    return out.getString();
}

// Seeded with "stale" as well; "no tag at all" expecting "" shows cleanTag empties the buffer when
// there is no tag to rewrite.
std::string cleaned(const std::string& tag) {
    StringBuffer out("stale");
    HtmlHelp::cleanTag(tag.c_str(), out);
    return out.getString();
}

}  // namespace

// Each row gives the page, the buffer's prior text and the buffer expected afterwards. The rows
// show the tag matched in any case, the inner blanks, markup and CR LF kept verbatim, only the
// first title counting, an unclosed or empty title adding nothing, and a blank before '>' still
// opening a title.
TEST(HtmlHelpTitle, Table) {
    const struct {
        const char* page;
        const char* before;
        const char* expected;
    } cases[] = {
        {"<html><head><title>Hello</title></head>", "", "Hello"},
        {"<TITLE>  Spaced out  </Title>", "x:", "x:  Spaced out  "},
        {"<title>First</title><title>Second</title>", "", "First"},
        {"<title>Open only", "kept", "kept"},
        {"no title here", "kept", "kept"},
        {"<title>a <b>bold</b>\r\nline</title>", "", "a <b>bold</b>\r\nline"},
        {"<title></title>", "kept", "kept"},
        {"<title >blank before the bracket</title>", "kept", "keptblank before the bracket"},
    };
    // The page is streamed with each failure so the failing row can be found in the table.
    for (auto& c : cases) EXPECT_EQ(title(c.page, c.before), c.expected) << c.page;
}

// Title tags as pages write them, and markup that only looks like a title: the title is the text
// of the first title element, as a browser's parser makes it.
TEST(HtmlHelpTitle, ShapesAsBrowsersReadThem) {
    // Each row pairs a page with the title getTitle must return, and the same page is also parsed
    // by html5lib for comparison.
    const struct {
        const char* what;
        const char* page;
        const char* title;  // null: the page has none
        // The scan's own rule where html5lib differs: a title inside an svg or math element that
        // never closes counts, where browsers give it to the element unless something (a
        // paragraph, a division...) takes the parser out of it first.
        bool ownRule = false;
    } cases[] = {
        {"React Helmet", "<html><head><title data-rh=\"true\">Dashboard | Acme</title></head></html>",
         "Dashboard | Acme"},
        {"Nuxt", "<head><meta charset=\"utf-8\"><title data-n-head=\"ssr\">Nuxt page</title>", "Nuxt page"},
        {"schema.org", "<title itemprop=\"name\">Schema page</title>", "Schema page"},
        {"language", "<title lang=\"en\">English title</title>", "English title"},
        {"DocBook", "<head><TITLE\n>Users and Groups</TITLE\n></head>", "Users and Groups"},
        {"blanks before the brackets", "<title >Blank</title \t>", "Blank"},
        {"slash", "<title/>Slash</title>", "Slash"},
        {"quoted values", "<title data-x=\"a>b\" data-y='<title>No</title>'>Quoted</title>", "Quoted"},
        {"bare value", "<title data-x=a/b>Bare</title>", "Bare"},
        {"title in another tag's value", "<meta content=\"<title>Meta</title>\"><title>Page</title>", "Page"},
        {"comment", "<!-- <title>Old</title> --><title>New</title>", "New"},
        {"empty comments", "<!--><title>After</title>", "After"},
        {"comment ended by --!>", "<!-- <title>Old</title> --!><title>Bang</title>", "Bang"},
        {"script", "<script>document.write(\"<title>Script</title>\")</script><title>Page</title>", "Page"},
        {"script, its end tag in capitals",
         "<SCRIPT type=\"text/javascript\">var t = \"<title>x</title>\";</Script ><title>Page</title>", "Page"},
        {"style", "<style>/* <title>Style</title> */</style><title>Page</title>", "Page"},
        {"template", "<template><title>Template</title></template><title>Page</title>", "Page"},
        {"inline svg",
         "<svg style=\"display:none\"><title>Close icon</title></svg><title>Spring Gardening Guide</title>",
         "Spring Gardening Guide"},
        {"nested svg", "<svg><svg><title>Inner</title></svg><title>Outer</title></svg><title>Page</title>", "Page"},
        {"empty svg", "<svg/><title>Page</title>", "Page"},
        {"style inside svg", "<svg><style></svg><title>Page</title>", "Page"},
        {"math", "<math><mi>x</mi><title>Formula</title></math><TITLE>Page</TITLE>", "Page"},
        {"references", "<title>Tom &amp; Jerry &#8211; Caf&eacute;</title>", "Tom &amp; Jerry &#8211; Caf&eacute;"},
        {"titlebar", "<titlebar>Bar</titlebar><title>Page</title>", "Page"},
        {"end tag with a longer name", "<title>a</titlex>b</title>", "a</titlex>b"},
        {"title only in svg", "<body><svg><title>Icon</title></svg><p>text</p></body>", nullptr},
        {"svg left open, closed division", "<div><svg><path d='M0 0'></div><title>After div</title>", "After div"},
        {"svg left open around a closed one", "<svg><g><svg></g></svg><title>After svg</title>", "After svg"},
        {"svg left open, paragraph", "<svg><p>x</p><title>After breakout</title>", "After breakout"},
        {"svg left open behind a script",
         "<script><!--<script>var a='<svg>'</script>var b='<svg>'--></script><title>After script</title>",
         "After script"},
        {"closed svg, closed svg in it", "<svg><svg></svg></svg><title>Page</title>", "Page"},
        {"closed svg with math in it", "<svg><math></svg><title>Page</title>", "Page"},
        {"closed math with svg in it", "<math><svg></math><title>Page</title>", "Page"},
        {"closed svg, then one left open", "<svg><title>Close icon</title></svg><svg><p>x</p><title>Page</title>",
         "Page"},
        {"math left open, paragraph", "<math><mi>x</mi><p>text</p><title>After math</title>", "After math"},
        {"svg left open in svg left open", "<svg><svg><p>x</p><title>After both</title>", "After both"},
        {"closed svg in svg left open", "<svg><svg></svg><div>x</div><title>After both</title>", "After both"},
        {"title in svg left open", "<svg><title>X</title>", "X", true},
        {"title behind math left open", "<math><mi>x</mi><title>After math</title>", "After math", true},
        {"title behind closed svg in svg left open", "<svg><svg><title>Icon</title></svg><title>Page</title>",
         "Page", true},
        {"template left open", "<template><svg></svg><title>Template</title>", nullptr},
        {"unclosed comment", "<!-- <title>x</title>", nullptr},
        {"unclosed script", "<script><title>x</title>", nullptr},
    };
    // html5lib parses as browsers do; its title is the text of the first title element of the
    // HTML namespace outside templates, with the references decoded. Records are separated by
    // 0x1E, and 0x1F stands for no title.
    const char* program =
        "import sys, html5lib\n"
        "HTML = \"{http://www.w3.org/1999/xhtml}\"\n"
        "def first_title(node):\n"
        "    for child in node:\n"
        "        if child.tag == HTML + \"template\":\n"
        "            continue\n"
        "        if child.tag == HTML + \"title\":\n"
        "            return child.text or \"\"\n"
        "        found = first_title(child)\n"
        "        if found is not None:\n"
        "            return found\n"
        "    return None\n"
        "titles = []\n"
        "for page in open(sys.argv[1], encoding=\"utf-8\").read().split(\"\\x1e\"):\n"
        "    title = first_title(html5lib.parse(page))\n"
        "    titles.append(\"\\x1f\" if title is None else title)\n"
        "sys.stdout.buffer.write(\"\\x1e\".join(titles).encode(\"utf-8\"))\n";
    // Joins every page into one input, putting the 0x1E separator before each page but the first
    // (the pointer test picks out cases[0]); a page holding 0x1E itself would shift every later
    // record.
    std::string pages;
    for (const auto& c : cases) pages += std::string(&c == cases ? "" : "\x1e") + c.page;
    // Runs the Python program once over all pages rather than once per row; its output holds one
    // record per page in table order, split below on the same separator.
    std::istringstream browserTitles(pythonref::runOverBytes(program, pages));
    for (const auto& c : cases) {
        // A fresh, empty buffer, so a page without a title reads as "" and compares equal to the
        // expected "" for a null title.
        StringBuffer out;
        HtmlHelp::getTitle(c.page, out);
        EXPECT_EQ(std::string(out.getString()), c.title ? c.title : "") << c.what;
        std::string browser;
        // The html5lib record is read before the ownRule continue, so each later page stays paired
        // with its own record.
        std::getline(browserTitles, browser, '\x1e');
        // For these rows html5lib must report no title (0x1F), which pins the difference described
        // at ownRule rather than skipping the browser check.
        if (c.ownRule) {
            EXPECT_EQ(browser, "\x1f") << c.what << " (html5lib)";
            continue;
        }
        // getTitle keeps references as written, as the "references" row shows, while html5lib
        // decodes them, so out is decoded here before the comparison; Caf&eacute; for instance
        // becomes Café.
        CharacterReferences::decodeInPlace(out);
        // A page with no title compares against the 0x1F marker itself, since an empty out could
        // not be told from an empty title.
        EXPECT_EQ(c.title ? out.getString() : "\x1f", browser) << c.what << " (html5lib)";
    }
}

// The rows pin the attribute names and the name's value matched in any case, an empty content
// passed over for a later tag of the same name, http-equiv serving as the name, double, single and
// missing quotes, a '>' kept inside quotes, values trimmed, a longer tag name such as metadata
// still read, data-name not taken for name, and a CR LF inside a value made into one space.
TEST(HtmlHelpMeta, ContentTable) {
    const struct {
        const char* page;
        const char* name;
        const char* expected;
    } cases[] = {
        {R"(<meta name="description" content="A page">)", "description", "A page"},
        {R"(<META NAME="Description" CONTENT="Upper">)", "description", "Upper"},
        {R"(<meta name="description" content=""><meta name="description" content="Second">)", "description", "Second"},
        {R"(<meta name="keywords" content="a, b"><meta name="description" content="D">)", "keywords", "a, b"},
        {R"(<meta http-equiv="refresh" content="5; url=/x">)", "refresh", "5; url=/x"},
        {R"(<meta name=description content=unquoted>)", "description", "unquoted"},
        {R"(<meta name='description' content='single'>)", "description", "single"},
        {R"(<meta name="description" content="a > b">)", "description", "a > b"},
        {R"(<meta name="description" content="  trimmed  ">)", "description", "trimmed"},
        {R"(<metadata name="description" content="longer tag name">)", "description", "longer tag name"},
        {R"(<meta data-name="description" content="not the name attribute">)", "description", ""},
        {R"(<meta name="description">)", "description", ""},
        {R"(<p>no meta</p>)", "description", ""},
        {"<meta\nname=\"description\"\ncontent=\"over\r\nlines\">", "description", "over lines"},
    };
    for (auto& c : cases) EXPECT_EQ(metaContent(c.page, c.name), c.expected) << c.page;
}

// The same out buffer serves both calls, and getMetaKeywords replaces the description rather than
// appending to it.
TEST(HtmlHelpMeta, DescriptionAndKeywordsShortcuts) {
    StringBuffer page(R"(<meta name="keywords" content="k1,k2"><meta name="description" content="d">)");
    StringBuffer out;
    HtmlHelp::getMetaDescription(page, out);
    EXPECT_STREQ(out.getString(), "d");
    HtmlHelp::getMetaKeywords(page, out);
    EXPECT_STREQ(out.getString(), "k1,k2");

    // UTF-8 text keeps a last character whose final byte is 0xA0 (à is C3 A0).
    StringBuffer utf8Page("<meta name=\"description\" content=\" voil\xC3\xA0 \">");
    // The blanks at both ends are trimmed, yet the C3 A0 pair at the end survives whole, giving
    // the six bytes voil followed by C3 A0.
    HtmlHelp::getMetaDescription(utf8Page, out);
    EXPECT_STREQ(out.getString(), "voil\xC3\xA0");
}

// The rows pin where the charset comes from: the http-equiv value and the charset key match in any
// case, the value keeps its own case, a ';' or a blank ends a bare value, an unclosed quote names
// nothing unless a later charset attribute gives one, and a charset attribute before a
// Content-Type meta is the one returned. Only http-equiv counts, so name="Content-Type" leaves
// "stale".
TEST(HtmlHelpMeta, CharsetTable) {
    const struct {
        const char* page;
        const char* expected;
    } cases[] = {
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-1">)", "ISO-8859-1"},
        {R"(<meta http-equiv="content-type" content="text/html; CHARSET=utf-8">)", "utf-8"},
        {R"(<meta http-equiv="CONTENT-TYPE" content="text/html; ChArSeT=koi8-r; x=y">)", "koi8-r"},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=big5 trailing">)", "big5"},
        {R"(<meta http-equiv="Content-Type" content='text/html; charset="windows-1251"'>)", "windows-1251"},
        // A name in quotes of either kind is what stands between them; one never closed names none.
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='windows-1251'">)", "windows-1251"},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='utf-8'; x=y">)", "utf-8"},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='koi8-r' trailing">)", "koi8-r"},
        {R"(<meta http-equiv="Content-Type" content='text/html; charset="big5";'>)", "big5"},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='gbk">)", ""},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='euc-kr;x">)", ""},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='gbk" charset="euc-jp">)", "euc-jp"},
        {R"(<meta http-equiv="Content-Type" content="text/html">)", ""},
        {R"(<meta http-equiv="Content-Type" content="text/html" charset="euc-jp">)", "euc-jp"},
        {R"(<meta http-equiv="Content-Type" content=""><meta http-equiv="Content-Type" content="text/html; charset=gbk">)",
         "gbk"},
        {R"(<meta charset="utf-8">)", "utf-8"},
        {R"(<meta charset=windows-1251>)", "windows-1251"},
        {R"(<meta charset="koi8-r"><meta http-equiv="Content-Type" content="text/html; charset=utf-8">)", "koi8-r"},
        {R"(<meta name="Content-Type" content="text/html; charset=utf-8">)", "stale"},
        {R"(<p>nothing</p>)", "stale"},
    };
    for (auto& c : cases) EXPECT_EQ(metaCharset(c.page), c.expected) << c.page;
}

// The charset of a content-type meta tag's content, as HTML extracts a character encoding from a
// meta element: white space around the '=', a quoted value taken whole, a bare one up to white
// space or ';', and a "charset" without '=' passed over. "" is no charset.
TEST(HtmlHelpMeta, CharsetInTheContentAsHtmlExtractsIt) {
    // Each row is just a content value, and the loop wraps it in a Content-Type meta tag. The rows
    // also show the key found inside a longer word (xcharset), a "charset" with no '=' after
    // optional white space passed over, and an empty, blank or quote-only value, or one starting
    // with ';', naming no charset.
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"text/html; charset= gbk", "gbk"},
        {"text/html; charset =gbk", "gbk"},
        {"text/html; charset = gbk", "gbk"},
        {"text/html; charset=\tgbk", "gbk"},
        {"text/html; charset\t=\tgbk", "gbk"},
        {"text/html; charset=\fgbk\f", "gbk"},
        {"text/html; charset=\r\ngbk", "gbk"},
        {"text/html; charset= \"gbk\"", "gbk"},
        {"text/html; charset = 'gbk' ; x=y", "gbk"},
        {"text/html; charset=gbk;x", "gbk"},
        {"text/html; charset=gbk x", "gbk"},
        {"text/html;charset=gbk", "gbk"},
        {"charset=utf-8", "utf-8"},
        {"TEXT/HTML; CHARSET = GBK", "GBK"},
        {"text/html; charset='gbk'", "gbk"},
        {"text/html; charset=\"gb k\"", "gb k"},
        {"text/html; charset='gbk;x'", "gbk;x"},
        {"text/html; charset=gb\"k", "gb\"k"},
        {"text/html; xcharset=gbk", "gbk"},
        {"text/html; charset charset=gbk", "gbk"},
        {"text/html; charset; charset = gbk", "gbk"},
        {"text/html; charset=\"gbk", ""},
        {"text/html; charset='gbk", ""},
        {"text/html; charset x=gbk", ""},
        {"text/html; charset", ""},
        {"text/html; charset=", ""},
        {"text/html; charset= ", ""},
        {"text/html; charset=;gbk", ""},
        {"text/html; charset=''", ""},
        {"text/html; charset= ;", ""},
    };
    for (const auto& c : cases) {
        const std::string content = c.content;
        // Wraps the content in whichever quote it lacks: a content holding a double quote, such as
        // charset= "gbk", goes in single quotes, and every other one goes in double quotes; no row
        // holds both kinds, which this wrapping could not carry.
        const char quote = content.find('"') == std::string::npos ? '"' : '\'';
        const std::string tag =
            std::string("<meta http-equiv=\"Content-Type\" content=") + quote + content + quote + ">";
        EXPECT_EQ(metaCharset(tag), c.expected) << tag;
    }
}

// The rows show the name matched whole and in any case, never inside a longer name (data-href,
// hrefx) or inside another attribute's quoted value; a quoted value trimmed and its backslashes
// turned to slashes; an unquoted or unclosed value giving "" while a later quoted attribute of the
// same name is still found; and the text read even without a leading '<'.
TEST(HtmlHelpAttribute, Table) {
    const struct {
        const char* tag;
        const char* name;
        const char* expected;
    } cases[] = {
        {R"(<a href="x.html">)", "href", "x.html"},
        {R"(<a HREF='y.html'>)", "href", "y.html"},
        {R"(<a data-href="bad" href="good">)", "href", "good"},
        {R"(<a data-href="bad">)", "href", ""},
        {R"(<a hrefx="bad">)", "href", ""},
        {R"(<a title='see href="evil"' href="good">)", "href", "good"},
        {R"(<a title="href=&quot;x">)", "href", ""},
        {R"(<a href = "  spaced  ">)", "href", "spaced"},
        {R"(<a href="a\b\c">)", "href", "a/b/c"},
        {R"(<a href="unclosed>)", "href", ""},
        {R"(<a href=unquoted>)", "href", ""},
        {R"(<a href=unquoted href="second">)", "href", "second"},
        {R"(<img src="i.png"/>)", "src", "i.png"},
        {R"(href="no tag")", "href", "no tag"},
        {R"(<a href="">)", "href", ""},
    };
    for (auto& c : cases) EXPECT_EQ(attribute(c.tag, c.name), c.expected) << c.tag;
}

// The rows show the rewrite. Text before the first '<' is dropped. Runs of blanks, and blanks
// around '=', are collapsed. Unquoted values go in double quotes, or in single ones when they hold
// a double quote. Backslash-escaped quotes are unescaped, and a CR LF in a value becomes one
// space. A missing '>' is supplied, and an unclosed quote is closed at the end of the text, with
// the '>' it swallowed kept inside.
TEST(HtmlHelpCleanTag, Table) {
    const struct {
        const char* tag;
        const char* expected;
    } cases[] = {
        {"<A HREF=http://x/y title=\"t\">", "<A HREF=\"http://x/y\" title=\"t\">"},
        {"<a href=x\"y>", "<a href='x\"y'>"},
        {"<br/>", "<br/>"},
        {"<p>", "<p>"},
        {"<p >", "<p>"},
        {"<input  disabled  value = \"a\" >", "<input disabled value=\"a\">"},
        {"<a title=\"x\r\ny\">", "<a title=\"x y\">"},
        {"<a title='it\"s'>", "<a title='it\"s'>"},
        {"<a href=\\\"x\\\">", "<a href=\"x\">"},
        {"<td 1 x>", "<td 1 x>"},
        {"<td x 1>", "<td>"},
        {"<a href=\"x\"", "<a href=\"x\">"},
        {"text before <b>", "<b>"},
        {"no tag at all", ""},
        {"<a \"\"href=\"q\">", "<a href=\"q\">"},
        {"<a href=\"unclosed>", "<a href=\"unclosed>\">"},
    };
    for (auto& c : cases) EXPECT_EQ(cleaned(c.tag), c.expected) << c.tag;
}

// Builds <x followed by 150 attributes, a0="v" through a149="v". The cleaned text keeps a0 through
// a100, which is 101 attributes, leaves out a101 onward, and ends without a closing '>'.
TEST(HtmlHelpCleanTag, StopsAfterAHundredValuedAttributes) {
    std::string tag = "<x";
    for (int i = 0; i < 150; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    tag += ">";
    std::string result = cleaned(tag);
    EXPECT_NE(result.find(" a100=\"v\""), std::string::npos);
    EXPECT_EQ(result.find(" a101="), std::string::npos);
    EXPECT_NE(result.back(), '>');
}

// Each fragment is 34 characters, so the page runs to about 3.4 million characters before the one
// well-formed tag, and the test stays quick only if each fragment is passed once. The expectations
// fix the outcome: no description content is found, and the charset buffer stays "stale".
TEST(HtmlHelpMeta, ManyUnclosedMetaTagsAreReadInOnePass) {
    // Each "<meta" opens a quote that never closes; the scan must still move on tag by tag.
    std::string page;
    for (int i = 0; i < 100000; ++i) page += "<meta name=\"description content=x ";
    page += "<meta name=\"description\" content=\"found\">";
    EXPECT_EQ(metaContent(page, "description"), "");
    EXPECT_EQ(metaCharset(page), "stale");
}
