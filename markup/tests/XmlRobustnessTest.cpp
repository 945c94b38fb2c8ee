// XmlRobustnessTest.cpp: documents 200,000 levels deep through the parser, the writer and the
// component, and a fixed set of seeded random mutations of XML and HTML texts run through every
// reader here. These must never fault; the sanitizer build is what judges them.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "markup/ClsXml.h"
#include "markup/HtmlParse.h"
#include "markup/TreeNode.h"
#include "markup/tests/XmlTestSupport.h"
#include "testsupport/RecordingLog.h"

using xmltest::Document;

namespace {

// The two deep tests nest exactly this many elements and expect depthOf to count that many levels
// back, so nothing may cap or flatten the nesting.
constexpr int kDeep = 200000;

// Reserving the full size first builds the 200,000-fold strings (600,000 bytes for "<a>") without
// repeated reallocation; a count of zero gives an empty string.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    out.reserve(piece.size() * size_t(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Follows only first children, in a loop rather than recursion, so it is fine on 200,000 levels;
// null gives 0, a lone root 1, and "<a><a>x</a></a>" 2.
int depthOf(const TreeNode* node) {
    int depth = 0;
    for (; node != nullptr; node = node->getFirstChild()) ++depth;
    return depth;
}

const char* const kSeeds[] = {
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone='no'?>\n<?xml-stylesheet href=\"s.xsl\"?>\n"
    "<!DOCTYPE r [<!ENTITY e \"v\"><!ELEMENT r ANY>]>\n<?pi data?>\n"
    "<r a=\"1\" b='two' c=bare><!-- note --><x>t &amp; &lt;u&gt;</x><y/><![CDATA[raw ]]>tail</r>",
    "<a><b><c>deep</c></b><b x=\"&quot;q&quot;\">&#233;&copy;</b></a>",
    "<root>\r\n  <item id=\"7\">one</item>\r\n  <item id=\"8\"><![CDATA[a]]]]><![CDATA[>b]]></item>\r\n</root>",
    "<html><head><title>T</title></head><body><p>x<br>y</p><script>if (a < b) {}</script></body></html>",
    "<a href=\"x>y\" title='it''s'>link</a><img src=x/><TABLE><TR><TD>&nbsp;&euro;&eacute;&#x41;</TD></TABLE>",
};

// The last entry is an empty C string; case 0 of mutate turns it into one NUL byte, and the
// default case picks from all but the last, so repeated never gets an empty piece.
const char* const kFragments[] = {"<", ">", "/", "!", "?", "=", "\"", "'", "&", ";", "#", "]]>", "<![CDATA[",
                                  "<!--", "-->", "<?", "?>", "<!DOCTYPE", "[", "]", "</", "/>", "&amp;",
                                  "&lt;", "&#", "xml ", "\r\n", " ", "\t", "\xC3", "\xFF", "\0"};

// Applies one to four random edits to its own copy of the text, each at a position from 0 to the
// current size inclusive.
std::string mutate(std::string text, std::mt19937& rng) {
    // A count of zero yields 0 instead of taking rng() % 0, so an empty text still gets a
    // position: pick(0 + 1) is 0.
    auto pick = [&rng](size_t count) { return count == 0 ? size_t(0) : size_t(rng() % count); };
    for (size_t steps = 1 + pick(4); steps > 0; --steps) {
        const size_t at = pick(text.size() + 1);
        switch (pick(6)) {
        case 0: {  // insert a fragment (the NUL one included)
            const char* fragment = kFragments[pick(std::size(kFragments))];
            text.insert(at, *fragment ? std::string(fragment) : std::string(1, '\0'));
            break;
        }
        case 1:
            // An erase at the very end removes nothing, and a count past the end is clamped by
            // std::string.
            if (!text.empty()) text.erase(at, 1 + pick(8));
            break;
        case 2:
            // Any byte value can land here, NUL and high bytes included.
            if (at < text.size()) text[at] = char(rng());
            break;
        case 3:
            // Copies up to 39 bytes of the text into itself; on an empty text both picks are 0 and
            // nothing is inserted.
            text.insert(at, text.substr(pick(text.size()), pick(40)));
            break;
        case 4:
            text.resize(at);
            break;
        default:
            // Reached only for pick value 5; inserts one fragment 1 to 30 times in a row.
            text.insert(at, repeated(kFragments[pick(std::size(kFragments) - 1)], 1 + int(pick(30))));
            break;
        }
    }
    return text;
}

void readAsXml(const std::string& text, bool trim) {
    RecordingLog log;
    Document doc(xmltest::parse(text, trim, &log));
    // Writing dereferences the root, so a text the parser rejects ends here; Document frees
    // whatever was built.
    if (doc.root == nullptr) return;
    const std::string written = xmltest::write(doc.root);
    // The re-read of the written text is discarded; it only has to run without faulting.
    Document again(xmltest::parse(written, trim));
    StringBuffer contents;
    doc.root->collectContentByTag("x", contents, "a|b||script");
    if (doc.root->getFirstChild() != nullptr) xmltest::write(doc.root->getFirstChild(), 1);
}

void readAsHtml(const std::string& text, int codePage) {
    const std::string terminated(text.c_str());  // the HTML functions stop at a NUL
    // Visits every '<' offset; the third argument follows the offset's parity so both settings of
    // scanTag get used.
    for (size_t at = terminated.find('<'); at != std::string::npos; at = terminated.find('<', at + 1)) {
        StringBuffer tag;
        if (HtmlParse::scanTag(terminated.c_str() + at, tag, at % 2 == 0) == nullptr) continue;
        int kind = -1;
        StringBuffer name;
        HtmlParse::tagCode(tag, kind, name);
    }
    StringBuffer piece(terminated.c_str());
    bool flag = false;
    HtmlParse::decodeText(piece, codePage, flag);
}

}  // namespace

TEST(XmlRobustness, DeepDocumentThroughParserWriterAndComponent) {
    const std::string text = repeated("<a>", kDeep) + "bottom" + repeated("</a>", kDeep);
    Document doc(xmltest::parse(text));
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(depthOf(doc.root), kDeep);
    const std::string written = xmltest::write(doc.root);
    Document reread(xmltest::parse(written, false));
    ASSERT_NE(reread.root, nullptr);
    EXPECT_EQ(depthOf(reread.root), kDeep);

    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml(text.c_str()));
    StringBuffer contents;
    xml.getContentsByTag("a", contents, nullptr);
    // 199,999 plus the six bytes of "bottom".
    EXPECT_EQ(contents.getSize(), kDeep - 1 + 6);
    // firstChild hands back a new object, which the unique_ptr deletes at the end of the test.
    std::unique_ptr<ClsXml> child(xml.firstChild());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(xml.LoadXml("<small/>"));  // the deep document stays for the child cursor
    EXPECT_STREQ(child->getTag(), "a");
}

TEST(XmlRobustness, DeepUnclosedAndDroppedTrees) {
    // Never closed: accepted as it stands.
    Document open(xmltest::parse(repeated("<a x='1'>t", kDeep)));
    ASSERT_NE(open.root, nullptr);
    EXPECT_EQ(depthOf(open.root), kDeep);
    // A deep unfinished tree after the root is dropped, and so is a deep earlier root.
    Document dropped(xmltest::parse("<r/>" + repeated("<b>", kDeep)));
    EXPECT_EQ(xmltest::picture(dropped.root), "r");
    Document replaced(xmltest::parse(repeated("<b>", kDeep) + repeated("</b>", kDeep) + "<r/>"));
    EXPECT_EQ(xmltest::picture(replaced.root), "r");
}

TEST(XmlRobustness, SeededMutationsNeverFault) {
    // A fixed seed gives the same 3,000 texts on every run, so a fault can be replayed.
    std::mt19937 rng(20240611);
    constexpr int kRounds = 3000;
    const int codePages[] = {65001, 1252, 437};
    for (int round = 0; round < kRounds; ++round) {
        // Each of the five seeds gets 600 mutated versions, and trim and the code page rotate with
        // the round.
        const std::string text = mutate(kSeeds[round % std::size(kSeeds)], rng);
        readAsXml(text, round % 2 == 0);
        readAsHtml(text, codePages[round % std::size(codePages)]);
        ClsXml xml;
        // The navigation calls' results are ignored; the loaded cursor only has to survive moving,
        // adding a child and moving back.
        if (xml.LoadXml(text.c_str()) && xml.moveToFirstChild()) {
            xml.moveToNextSibling();
            std::unique_ptr<ClsXml> child(xml.newChild("k", "v"));
            xml.moveToParent();
        }
    }
}
