// TreeNodeWriteTest.cpp: the XML text the writer produces: layout, escaping, CDATA, the
// declaration and prolog; and, with xmllint as the judge, that its output is well-formed XML
// that reads back as the same tree and canonicalises like the text it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "markup/TreeNode.h"
#include "markup/tests/XmlTestSupport.h"
#include "testsupport/ScratchDir.h"

using xmltest::Document;

namespace {

std::string writtenContent(const char* content, bool cdata) {
    TreeNode node("t", content);
    node.setCdata(cdata);
    StringBuffer out;
    node.writeContent(out);
    return xmltest::text(out);
}

// Random texts for trees that xmllint must accept: no '#' or ';', so no character or entity
// reference is formed by accident, and no CR, which XML turns into LF.
class TextSource {
public:
    explicit TextSource(unsigned seed) : m_rng(seed) {}

    std::string name() {
        static const char first[] = "abcdefghijklmnopqrstuvwxyz_";
        static const char rest[] = "abcdefghijklmnopqrstuvwxyz0123456789_.-";
        std::string out(1, first[pick(sizeof first - 1)]);
        for (size_t n = pick(6); n > 0; --n) out += rest[pick(sizeof rest - 1)];
        return out;
    }

    // Possibly empty; never starting or ending with white space.
    std::string text(size_t maxPieces) {
        static const char* const pieces[] = {"a", "Z", "0", " ", "\n", "\t", "<", ">", "&", "\"", "'", "]]>", "]",
                                             "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "&amp", "x=y", "/"};
        std::string out;
        for (size_t n = pick(maxPieces + 1); n > 0; --n) out += pieces[pick(std::size(pieces))];
        const size_t start = out.find_first_not_of(" \n\t");
        if (start == std::string::npos) return "";
        return out.substr(start, out.find_last_not_of(" \n\t") - start + 1);
    }

    size_t pick(size_t count) { return size_t(m_rng() % count); }

private:
    std::mt19937 m_rng;
};

TreeNode* randomTree(TextSource& source, int nodes) {
    TreeNode* root = TreeNode::createDocument(source.name().c_str());
    std::vector<TreeNode*> all{root};
    for (int i = 0; i < nodes; ++i) {
        TreeNode* node = i == 0 ? root : TreeNode::newChild(all[source.pick(all.size())], source.name().c_str());
        if (i > 0) all.push_back(node);
        for (size_t a = source.pick(4); a > 0; --a) node->setAttribute(source.name().c_str(), source.text(4).c_str());
        const std::string content = source.text(6);
        if (!content.empty()) {
            node->setContent(content.c_str());
            node->setCdata(source.pick(4) == 0);
        }
    }
    root->setEncoding("utf-8");
    return root;
}

// An element-only document as a person might write it: both quote styles, empty-element tags,
// references in attribute values and white space between the elements.
std::string elementOnlyXml(TextSource& source, int elements) {
    static const char* const valuePieces[] = {"v", "1", " ", "&lt;", "&gt;", ">", "&amp;", "&quot;", "&apos;",
                                              "&#233;", "&#x41;", "\xC3\xA9", "-"};
    std::string out = source.pick(2) ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    std::vector<std::string> open;
    int made = 0;
    while (made < elements || !open.empty()) {
        // The root closes last, so there is exactly one top-level element.
        const bool canClose = !open.empty() && (open.size() > 1 || made == elements);
        if (made < elements && (!canClose || source.pick(3) != 0)) {
            const bool isRoot = open.empty();
            std::string tag = source.name();
            out += "<" + tag;
            std::vector<std::string> names;
            for (size_t a = source.pick(4); a > 0; --a) {
                std::string name = source.name();
                if (std::find(names.begin(), names.end(), name) != names.end()) continue;
                names.push_back(name);
                const char quote = source.pick(2) ? '"' : '\'';
                std::string value;
                for (size_t n = source.pick(5); n > 0; --n) value += valuePieces[source.pick(std::size(valuePieces))];
                out += std::string(source.pick(2) ? " " : "\n  ") + name + (source.pick(2) ? "=" : " = ") + quote + value + quote;
            }
            ++made;
            if (isRoot && elements == 1) {
                out += "/>";
            } else if (!isRoot && source.pick(4) == 0) {
                out += " />";
            } else {
                out += ">";
                open.push_back(tag);
            }
        } else {
            out += "</" + open.back() + (source.pick(2) ? ">" : " >");
            open.pop_back();
        }
        out += source.pick(2) ? "\n" : "";
    }
    return out;
}

std::string canonical(const ScratchDir& scratch, const std::string& name, const std::string& xml) {
    xmltest::CommandResult result = xmltest::runOnFile("xmllint --c14n", scratch.file(name), xml);
    EXPECT_EQ(result.status, 0) << xml;
    return std::regex_replace(result.output, std::regex(">[ \t\r\n]+<"), "><");
}

}  // namespace

TEST(TreeNodeWrite, Layout) {
    Document doc(TreeNode::createDocument("r"));
    doc.root->addAttribute("a", "1");
    doc.root->setContent("x");
    TreeNode::newChildWithContent(doc.root, "b", "y");
    TreeNode* c = TreeNode::newChild(doc.root, "c");
    TreeNode* untagged = TreeNode::newChild(c, nullptr);
    EXPECT_EQ(xmltest::write(doc.root),
              "\r\n<r a=\"1\">x\r\n<b>y</b>\r\n<c>\r\n<nothing></nothing>\r\n</c>\r\n</r>\r\n");
    // From below the root: no declaration, and CR LF first only for index 0.
    doc.root->setEncoding("utf-8");
    EXPECT_EQ(xmltest::write(c), "\r\n<c>\r\n<nothing></nothing>\r\n</c>\r\n");
    EXPECT_EQ(xmltest::write(untagged, 1), "<nothing></nothing>\r\n");
}

TEST(TreeNodeWrite, ContentEscaping) {
    const struct {
        const char* content;
        bool cdata;
        const char* written;
    } cases[] = {
        {"a & b", false, "a &amp; b"},
        {"\"q\" 's' <t>", false, "&quot;q&quot; &apos;s&apos; &lt;t&gt;"},
        {"&copy; &Copy; &COPY; &#169; &#x41; &#", false, "&copy; &Copy; &amp;COPY; &#169; &#x41; &#"},
        {"&amp;&lt;&gt;&quot;&apos;&nbsp;&brkbar;&diviee;&frac12;", false, "&amp;&lt;&gt;&quot;&apos;&nbsp;&brkbar;&diviee;&frac12;"},
        {"&hellip; &copy &frac123; &", false, "&amp;hellip; &amp;copy &amp;frac123; &amp;"},
        {"plain text", false, "plain text"},
        {"", false, ""},
        {"x<&\"", true, "<![CDATA[x<&\"]]>"},
        {"a]]>b", true, "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"]]>]]>", true, "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {"", true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(writtenContent(c.content, c.cdata), c.written) << c.content;
}

TEST(TreeNodeWrite, DeclarationStylesheetAndProlog) {
    Document doc(xmltest::parse(
        "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"utf-8\"?><?xml-stylesheet type=\"text/xsl\"?>"
        "<?php x ?><r/>"));
    ASSERT_NE(doc.root, nullptr);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n"
        "<?xml-stylesheet type=\"text/xsl\" ?>\r\n"
        "<?php x ?>\n\r\n"
        "\r\n<r></r>\r\n";
    EXPECT_EQ(xmltest::write(doc.root), expected);
    EXPECT_EQ(xmltest::write(doc.root), expected);  // standalone already last: unchanged

    Document bare(xmltest::parse("<?xml ?><?xml-stylesheet ?><r/>"));
    EXPECT_EQ(xmltest::write(bare.root), "<?xml ?>\r\n<?xml-stylesheet ?>\r\n\r\n<r></r>\r\n");
}

// Whatever the lenient parser makes of a text, the writer's text of it reads back to a tree
// that is written the same way. Each of these once broke that (found by the fuzzer): a name
// after a stray '<' written back as a declaration or instruction, an unclosed DOCTYPE or "<?"
// put before the root, where it swallowed the document, a first pseudo-attribute losing a '/',
// white space at the ends of sections mixed with text. A DOCTYPE mended at its first '>' is not
// written: the written names "a--" and "a?" would close its open comment and instruction.
TEST(TreeNodeWrite, WrittenTextReadsBackToItself) {
    const char* const texts[] = {
        "<<?xml a><b>deep</b><esc/></?xml>",
        "<r>< !x>t</r>",
        "<r>< ![CDATA[x]]>y</r>",
        "<a>x<!DOCTYPE rh [<b>",
        "<a><@?>b</@?><?never closed",
        "<r><b?/><?x <![CDATA[?]]>",
        "<?xml //;v=\"1\"?><r/>",
        "<?xml-stylesheet / /a='2'?><r/>",
        "<?xml-stylesheet\n\"/~>t<(xml-stylesheet/>",
        "<x>t &amp; <![CDATA[ra w ]]></x>",
        "<x><![CDATA[ a ]]> <![CDATA[b]]>t<![CDATA[\n]]></x>",
        "<!DOCTYPE r [<!-- x><a-- >t</x>",
        "<!DOCTYPE r [<?x><a? >t</x>",
    };
    for (const char* text : texts) {
        Document first(xmltest::parse(text));
        ASSERT_NE(first.root, nullptr) << text;
        const std::string written = xmltest::write(first.root);
        Document second(xmltest::parse(written));
        ASSERT_NE(second.root, nullptr) << written;
        EXPECT_EQ(xmltest::write(second.root), written) << text;
    }
}

TEST(TreeNodeWrite, XmllintAcceptsOutputAndItReadsBackTheSame) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    TextSource source(20240611);
    for (int round = 0; round < 30; ++round) {
        Document doc(randomTree(source, 1 + round * 3));
        const std::string written = xmltest::write(doc.root);
        xmltest::CommandResult lint = xmltest::runOnFile("xmllint --noout", scratch.file("out.xml"), written);
        EXPECT_EQ(lint.status, 0) << written;
        Document reread(xmltest::parse(written));
        ASSERT_NE(reread.root, nullptr) << written;
        EXPECT_TRUE(xmltest::sameTree(doc.root, reread.root)) << written;
        EXPECT_EQ(xmltest::write(reread.root), written);
    }
}

TEST(TreeNodeWrite, CanonicalFormMatchesTheInput) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    TextSource source(7);
    for (int round = 0; round < 25; ++round) {
        const std::string input = elementOnlyXml(source, 1 + round);
        const std::string expected = canonical(scratch, "in.xml", input);
        ASSERT_FALSE(expected.empty()) << input;
        Document doc(xmltest::parse(input));
        ASSERT_NE(doc.root, nullptr) << input;
        EXPECT_EQ(canonical(scratch, "out.xml", xmltest::write(doc.root)), expected) << input;
    }
}
