// ClsHtmlToXmlTest.cpp: the HTML-to-XML component: the declaration and its charset, anchors
// written as "<a>", raw text in CDATA sections, a realistic page that xmllint must accept and
// that loads back, a page nested 200,000 deep, and bounded random mutations of a page.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/XString.h"
#include "markup/ClsHtmlToXml.h"
#include "markup/ClsXml.h"
#include "markup/tests/XmlTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

// Runs HTML through ClsHtmlToXml and checks the XML text it returns: the declaration and its
// encoding, the layout of elements and text nodes, and well-formedness as judged by xmllint and by
// loading the result back into ClsXml. The helpers build a fresh converter per page and picture
// the parsed tree, and the last tests stress deep nesting and random edits. Every expected output
// starts with this declaration, and the declaration ends in CRLF.
const char kDeclarationUtf8[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";

// Uses a fresh converter for each page, so no state carries over between calls. A failed ToXml is
// recorded as a test failure, but its output is still returned for the caller's own checks.
std::string toXml(const std::string& html) {
    ClsHtmlToXml converter;
    converter.setHtml(html.c_str());
    XString out;
    EXPECT_TRUE(converter.ToXml(out));
    return out.getUtf8();
}

// Parses the XML and renders its tree as xmltest::picture writes it, as the expected strings below
// show: an element name, its attributes in brackets, its children in parentheses, and text nodes
// as text'...'.
std::string treeOfXml(const std::string& xml) {
    xmltest::Document document(xmltest::parse(xml));
    return xmltest::picture(document.root);
}

// Holds upper-case tags, elements left open, an anchor closed by a bare "<A>"-style tag, script
// text holding both "<" and "]]>", a comment, and named and numeric references, so one conversion
// reaches most kinds of input.
const char kPage[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
    "<HTML><HEAD><TITLE>Caf&eacute; &amp; Bar</TITLE>\n"
    "<META NAME=\"description\" CONTENT=\"Tom &amp; Jerry's caf&eacute;\">\n"
    "<STYLE>p { color: red; } a > b { }</STYLE>\n"
    "<SCRIPT type=\"text/javascript\">if (a < b && c > d) { s = \"]]>\"; }</SCRIPT>\n"
    "</HEAD><BODY bgcolor=#ffffff onload='init(\"x\")'>\n"
    "<!-- navigation & more -->\n"
    "<center><h1>Welcome&nbsp;to the <i>caf&eacute;</i></h1></center>\n"
    "<p>Prices &lt; 5&euro; &#8212; opening hours &copy; 2005 <a href=\"menu.html?a=1&amp;b=2\">menu<a> today\n"
    "<p>Second paragraph<br>with a break and <font color=red>colour</font>\n"
    "<table border=1><td>cell one<td>cell two</td></tr></table>\n"
    "<ul><li>first<li>second<li>third</ul>\n"
    "<form action=\"/s\"><input type=text name=q value=\"a&quot;b\"><select name=s><option>one<option "
    "selected>two</select></form>\n"
    "<pre>  keep   &amp; raw  </pre>\n"
    "<dl><dt>term<dd>definition</dl>\n"
    "</BODY></HTML>\n";

}  // namespace

TEST(ClsHtmlToXmlTest, TheDeclarationNamesThePagesCharset) {
    // Each element and text node stands on its own CRLF-ended line, with a blank CRLF line after
    // the declaration. Text outside any tag still goes into a text element under root.
    EXPECT_EQ(toXml("<p>x</p>"), std::string(kDeclarationUtf8) + "\r\n<root>\r\n<p>\r\n<text>x</text>\r\n</p>\r\n</root>\r\n");
    EXPECT_EQ(toXml("no markup"), std::string(kDeclarationUtf8) + "\r\n<root>\r\n<text>no markup</text>\r\n</root>\r\n");
    const std::string declared = toXml(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"></head></html>");
    // Calling rfind at position 0 only asks whether the output begins with this declaration.
    EXPECT_EQ(declared.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n", 0), 0u) << declared;
}

// A charset named in single quotes inside the content value is declared without them, in a
// document xmllint reads in that charset.
TEST(ClsHtmlToXmlTest, AQuotedCharsetIsDeclaredByItsName) {
    const struct {
        const char* content;
        const char* encoding;
    } cases[] = {
        {"text/html; charset='utf-8'", "utf-8"},
        {"text/html; charset='windows-1251'", "windows-1251"},
        {"text/html; charset='iso-8859-1'; x=y", "iso-8859-1"},
    };
    // One scratch directory serves all cases, and each case writes the same file name over the one
    // before.
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    for (const auto& c : cases) {
        const std::string xml = toXml(std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"") + c.content +
                                      "\"></head><body><p>plain</p></body></html>");
        const std::string declaration = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\" ?>\r\n";
        EXPECT_EQ(xml.rfind(declaration, 0), 0u) << xml;
        // A status of 0 means xmllint read the file as well-formed in the encoding it declares.
        const xmltest::CommandResult lint = xmltest::runOnFile("xmllint --noout", scratch.file("quoted.xml"), xml);
        EXPECT_EQ(lint.status, 0) << c.content << ": " << lint.output;
    }
}

// An attribute value that shows "&#..." on the page is written escaped, so the XML stays
// well-formed and holds the value the page shows.
TEST(ClsHtmlToXmlTest, AnEscapedReferenceInAnAttributeStaysEscaped) {
    const std::string xml = toXml("<p><a href=\"/p?a=1&amp;#frag\" title=\"&amp;#65; &amp;amp;\">x</a></p>");
    EXPECT_NE(xml.find("<a href=\"/p?a=1&amp;#frag\" title=\"&amp;#65; &amp;amp;\">"), std::string::npos) << xml;
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const xmltest::CommandResult lint = xmltest::runOnFile("xmllint --noout", scratch.file("escaped.xml"), xml);
    EXPECT_EQ(lint.status, 0) << xml;
}

TEST(ClsHtmlToXmlTest, ABareAnchorTagClosesTheAnchor) {
    EXPECT_EQ(treeOfXml(toXml("<p><a href=x>link<a> after</p>")), "root(p(a[href=x](text'link') text'after'))");
    // The tag name comes out lower-cased while the attribute name keeps the case the page gave it.
    EXPECT_EQ(treeOfXml(toXml("<p><A HREF=x>link<A> after</p>")), "root(p(a[HREF=x](text'link') text'after'))");
}

TEST(ClsHtmlToXmlTest, RawTextIsWrittenAsCdata) {
    const std::string xml = toXml("<p>&#233; &eacute;</p><script>if (a<b) {}</script>");
    // Inside CDATA the numeric reference stays as written while the named one is decoded to UTF-8.
    // The script's "<" is kept unescaped.
    EXPECT_NE(xml.find("<text><![CDATA[&#233; \xC3\xA9]]></text>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<text><![CDATA[if (a<b) {}]]></text>"), std::string::npos) << xml;
}

TEST(ClsHtmlToXmlTest, ARealisticPageIsWellFormedAndLoadsBack) {
    const std::string xml = toXml(kPage);
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const xmltest::CommandResult lint = xmltest::runOnFile("xmllint --noout", scratch.file("page.xml"), xml);
    EXPECT_EQ(lint.status, 0) << xml;

    ClsXml loaded;
    XString text;
    text.setUtf8(xml.c_str());
    ASSERT_TRUE(loaded.loadXmlText(text));
    EXPECT_STREQ(loaded.getTag(), "root");
    StringBuffer visible;
    // Collects the text of the text elements but skips those under script or style; the two checks
    // at the end of this test rely on that.
    loaded.getContentsByTag("text", visible, "script|style");
    const std::string words = visible.getString();
    // Each string is spelled as the collected text holds it: the pre content keeps its blanks and
    // its escaped "&amp;", and "&lt;" and "&#8212;" stay as written.
    for (const char* expected : {"Caf\xC3\xA9 & Bar", "Welcome to the  caf\xC3\xA9", "&lt; 5\xE2\x82\xAC &#8212;",
                                 "\xC2\xA9 2005", "menu", "today", "cell two", "third", "keep   &amp; raw  ",
                                 "definition"}) {
        EXPECT_NE(words.find(expected), std::string::npos) << expected << " not in " << words;
    }
    EXPECT_EQ(words.find("color: red"), std::string::npos);
    EXPECT_EQ(words.find("a < b"), std::string::npos);
}

TEST(ClsHtmlToXmlTest, NestingAsDeepAsThePage) {
    constexpr int kDepth = 200000;
    std::string html;
    // The loop runs 200,000 times: even steps open one div and odd steps open a span and a p. That
    // gives 300,000 start tags, none of them closed, with the text at the innermost level.
    for (int i = 0; i < kDepth; ++i) html += i % 2 == 0 ? "<div>" : "<span><p>";
    html += "deep";
    const std::string xml = toXml(html);
    ClsXml loaded;
    XString text;
    text.setUtf8(xml.c_str());
    ASSERT_TRUE(loaded.loadXmlText(text));
    StringBuffer visible;
    loaded.getContentsByTag("text", visible, nullptr);
    EXPECT_STREQ(visible.getString(), "deep");
}

TEST(ClsHtmlToXmlTest, MutatedPagesStillGiveOneRootElement) {
    // Bounded and repeatable: a fixed seed, a fixed number of mutations.
    std::mt19937 random(20050511);
    // Inserted characters come from markup punctuation and letters that occur in tag names, so
    // edits tend to form or break tags.
    const std::string alphabet = "<>/!-\"'&#;= \nabpxtdlirscmu";
    for (int round = 0; round < 400; ++round) {
        std::string html = kPage;
        // Each round makes 1 to 12 edits. Each edit takes a position and a length of 1 to 40,
        // clipped to the end of the text.
        const int edits = 1 + int(random() % 12);
        for (int e = 0; e < edits && !html.empty(); ++e) {
            const size_t at = random() % html.size();
            const size_t length = std::min<size_t>(1 + random() % 40, html.size() - at);
            switch (random() % 4) {
            case 0: html.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            case 1: html.erase(at, length); break;
            case 2: html.insert(at, html.substr(at, length)); break;
            // Overwrites one byte with a value from the whole byte range, high bytes included.
            default: html[at] = char(random() % 256 == 0 ? 1 : random() % 256); break;
            }
        }
        const std::string xml = toXml(html);
        // Whatever the edits did, the output must still begin with a declaration and parse to a
        // single element named root.
        ASSERT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"", 0), 0u) << html;
        xmltest::Document document(xmltest::parse(xml));
        ASSERT_NE(document.root, nullptr) << html;
        EXPECT_STREQ(document.root->getTag(), "root") << html;
    }
}
