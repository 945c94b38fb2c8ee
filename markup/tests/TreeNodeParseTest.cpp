// TreeNodeParseTest.cpp: the lenient parser: the trees it builds from well-formed and broken
// texts, its repairs and the three messages it logs, the declaration, stylesheet and prolog, and
// the progress it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/ParseEngine.h"
#include "core/ProgressMeter.h"
#include "core/StringBuffer.h"
#include "markup/AttributeSet.h"
#include "markup/TreeInfo.h"
#include "markup/TreeNode.h"
#include "markup/tests/XmlTestSupport.h"
#include "testsupport/PythonReference.h"
#include "testsupport/RecordingLog.h"

using xmltest::Document;
using xmltest::picture;

namespace {

struct ParseCase {
    const char* xml;
    bool trim;
    const char* tree;  // picture of the root, "(null)" for none
    std::vector<std::string> log;
};

std::string prologOf(const TreeNode* root) {
    const StringBuffer* prolog = root->getDocument()->getProlog();
    return prolog != nullptr ? prolog->getString() : "(none)";
}

}  // namespace

TEST(TreeNodeParse, TreesAndRepairs) {
    const ParseCase cases[] = {
        // Text pieces around children join with one space; white space stays only without trim.
        {"<a>x<b/>y</a>", true, "a'x y'(b)", {}},
        {"<a>x<b/>y</a>", false, "a'x y'(b)", {}},
        {"<a> x <b/> y </a>", true, "a'x y'(b)", {}},
        {"<a> x <b/> y </a>", false, "a' x   y '(b)", {}},
        {"<a>x<!--c-->y</a>", true, "a'x y'", {}},
        // Five entities, each piece decoded once as it arrives.
        {"<a>&lt;b&gt; &quot;q&quot; &apos;s&apos; &#60; &unknown;</a>", true, "a'<b> \"q\" 's' &#60; &unknown;'", {}},
        {"<a>&amp;x&amp;<b/>&amp;y &amp; &amp;</a>", true, "a'&x& &y & &'(b)", {}},
        {"<a><![CDATA[&lt;]]><b/>z &amp;</a>", true, "a'&amp;lt; z &'(b)", {}},
        // "&amp;" stays where the writer would give a bare '&' back as a reference: in text before
        // '#' or a name of its list and ';', in attribute values before '#' (and "amp;" up to one).
        {"<a>&amp;lt;</a>", true, "a'&amp;lt;'", {}},
        {"<a>&amp;lt;b&amp;gt;<x/>z</a>", true, "a'&amp;lt;b&amp;gt; z'(x)", {}},
        {"<t>a &amp;quot;b&amp;quot; &amp;#252; x&amp;nbsp;y &amp;amp;lt; &amp;COPY; &amp;hellip; &amp;lt</t>", true,
         "t'a &amp;quot;b&amp;quot; &amp;#252; x&amp;nbsp;y &amp;amp;lt; &COPY; &hellip; &lt'", {}},
        {"<a t=\"&lt;&amp;&#65;&quot;&apos;&gt;&amp;amp;\"/>", true, "a[t=<&&#65;\"'>&amp;]", {}},
        {"<t v=\"&amp;#65;\" w=\"&amp;amp;#65;\" x=\"&amp;lt;\" y=\"&amp;amp;x\"/>", true,
         "t[v=&amp;#65;,w=&amp;amp;#65;,x=&lt;,y=&amp;x]", {}},
        // CDATA wherever it stands: raw text joined as text pieces are. Sections alone keep the
        // flag; once mixed with text the content is text, where a section's '&' that the writer
        // would keep bare becomes "&amp;" as a decoded one does.
        {"<a><![CDATA[x<y&amp;]]>tail</a>", true, "a'x<y&amp;amp; tail'", {}},
        {"<a><![CDATA[x]]]]><![CDATA[>y]]></a>", true, "a'x]]>y'!", {}},
        {"<a><![CDATA[abc", true, "a'abc'!", {}},
        {"<a>x<![CDATA[y]]>z</a>", true, "a'x y z'", {}},
        {"<k><![CDATA[x]]>tail</k>", true, "k'x tail'", {}},
        {"<s>press <![CDATA[<Alt>]]> now</s>", false, "s'press  <Alt>  now'", {}},
        {"<r><c><![CDATA[<p>one</p>]]>\n<![CDATA[<p>two</p>]]></c><d>after</d></r>", true,
         "r(c'<p>one</p> <p>two</p>'! d'after')", {}},
        {"<r><c>\n <![CDATA[a&#1;]]> <x/> <![CDATA[b]]>\n</c></r>", false, "r(c'a&#1; b'!(x))", {}},
        {"<k>&#1; <x/><![CDATA[&#1; &copy; & ]]]]><![CDATA[>]]></k>", true, "k'&#1; &amp;#1; &amp;copy; & ]]>'(x)", {}},
        {"<k><![CDATA[]]>t</k>", true, "k't'", {}},
        {"<k><![CDATA[ a ]]> <![CDATA[ ]]>t<![CDATA[ b ]]></k>", true, "k'a t b'", {}},
        {"<k><![CDATA[ a ]]>t<![CDATA[ b ]]></k>", false, "k' a  t  b '", {}},
        {"<![CDATA[<a>]]><r/><![CDATA[<b>", true, "r", {}},
        // End tags close the innermost element whatever their name.
        {"<a><b></c>text</a>", true, "a'text'(b)", {}},
        {"<a>x</a", true, "a'x'", {}},
        {"</x><a/>", true, "a", {}},
        {"<a/><b/>", true, "b", {}},  // a later top-level element replaces the first
        {"<a/><b>", true, "a", {}},   // an unfinished later tree is dropped
        {"<a><b>text", true, "a(b'text')", {}},
        {"<r><a></a>", true, "r(a)", {}},
        // Start tags, attributes and names.
        {"<a x=1 y='2'>", true, "a[x=1 y=,2=]", {}},
        {"<a x = \"1\" y= '2' z>", true, "a[x=1,y=2,z=]", {}},
        // A bare value runs to the nearer quote of either kind, whichever kind comes later or never.
        {"<a x=1\" y='2'>", true, "a[x=1,y=2]", {}},
        {"<a x=1' y=\"2\">", true, "a[x=1,y=2]", {}},
        {"<a x=1\"'>", true, "a[x=1]", {}},
        {"<a x=1'\">", true, "a[x=1]", {}},
        {"<a x=1>t</a>", true, "a[x=1>t</a>]", {}},
        {"<r><a x='1'/ >t</r>", true, "r't'(a[x=1])", {}},
        {"<a<b>x</a>", true, "ab'x'", {}},
        {"< a>x</a>", true, "a'x'", {}},
        // Stray '<' and blanks do not turn comments and instructions into elements.
        {"<r>< !x>t</r>", true, "r't'", {}},
        {"<r><<?pi?>t< <!-- c -->u</r>", true, "r't u'", {}},
        {"<>x</>", true, "'x'", {}},
        {"  <!-- c --> junk <r> <!-- in --> t </r> trailing", true, "r't'", {}},
        {"just text", true, "(null)", {}},
        {"", true, "(null)", {}},
        // The three messages.
        {"<a><!-- unclosed <b/>", true, "a", {"E:Unclosed comment"}},
        {"<!DOCTYPE x [ <!ELEMENT a ANY> ", true, "(null)", {"E:Failed to parse DTD"}},
        // A DOCTYPE whose literal, comment or instruction never closes ends at its first '>'; it
        // is dropped and the document after it loads.
        {"<!DOCTYPE r SYSTEM \"r.dtd><r><a>x</a><b>y</b></r>", true, "r(a'x' b'y')", {"E:Failed to parse DTD"}},
        {"<!DOCTYPE r SYSTEM 'r.dtd><r><a>x</a><b>y</b></r>", true, "r(a'x' b'y')", {"E:Failed to parse DTD"}},
        {"<!DOCTYPE r [<!-- note ><r><a>x</a><b>y</b></r>", true, "r(a'x' b'y')", {"E:Failed to parse DTD"}},
        {"<!DOCTYPE r [<?pi data ><r><a>x</a><b>y</b></r>", true, "r(a'x' b'y')", {"E:Failed to parse DTD"}},
        {"<!DOCTYPE r PUBLIC \"-//x//EN\" \"r.dtd><r a='1'>x</r>", false, "r[a=1]'x'", {"E:Failed to parse DTD"}},
        {"<r>x<!DOCTYPE r 'y><b/>z</r>", true, "r'x z'(b)", {"E:Failed to parse DTD"}},
        {"<!DOCTYPE r \"never", true, "(null)", {"E:Failed to parse DTD"}},
        // Later DOCTYPEs read as they would alone: one repaired again, one with a literal kept whole.
        {"<!DOCTYPE a [<!-- x><!DOCTYPE b 'y><r>t</r>", true, "r't'", {"E:Failed to parse DTD", "E:Failed to parse DTD"}},
        {"<!DOCTYPE a [<!-- x><!DOCTYPE r [<!ENTITY e \"a>b\">]><r>t</r>", true, "r't'", {"E:Failed to parse DTD"}},
        {"<a><b>x</b<c/></a>", true, "a(b'x' c)", {"E:Error in closing tag", "D:error_tag=b"}},
        {"<a<b>x</a<b>", true, "ab'x'", {"E:Error in closing tag", "D:error_tag=ab"}},
        {"</<a/>", true, "a", {"E:Error in closing tag"}},
    };
    // Long texts take their nodes and first text pieces from the document's arena, short ones
    // from the heap; white space before the first element makes a text long without changing it.
    for (const std::string& padding : {std::string(), std::string(4096, ' ')}) {
        for (const auto& c : cases) {
            RecordingLog log;
            Document doc(xmltest::parse(padding + c.xml, c.trim, &log));
            EXPECT_EQ(picture(doc.root), c.tree) << c.xml << " padded " << padding.size();
            EXPECT_EQ(log.entries(), c.log) << c.xml;
        }
    }
}

TEST(TreeNodeParse, ResultReportsWhetherThereIsARoot) {
    StringBuffer text("no element here");
    TreeNode* root = reinterpret_cast<TreeNode*>(1);
    EXPECT_FALSE(TreeNode::parseText(text, nullptr, nullptr, root, true));
    EXPECT_EQ(root, nullptr);
    text.setString("<ok/>");
    EXPECT_TRUE(TreeNode::parseText(text, nullptr, nullptr, root, true));
    Document doc(root);
    EXPECT_STREQ(root->getTag(), "ok");
}

TEST(TreeNodeParse, ParsesFromTheScannerPosition) {
    ParseEngine scanner("ignored <a/> <b>x</b>");
    scanner.setPosition(13);
    TreeNode* root = nullptr;
    ASSERT_TRUE(TreeNode::parse(scanner, nullptr, nullptr, root, true));
    Document doc(root);
    EXPECT_EQ(picture(root), "b'x'");
    EXPECT_TRUE(scanner.atEnd());
}

TEST(TreeNodeParse, DeclarationStylesheetAndProlog) {
    Document doc(xmltest::parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\" standalone='yes' encoding=\"a&amp;b\"?>\n"
        "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?>\n"
        "<!DOCTYPE r [<!ENTITY e \"v\"> <!ELEMENT r ANY>]>\n"
        "<?php echo 1; ?><?broken <r/>"));
    ASSERT_NE(doc.root, nullptr);
    const TreeInfo* info = doc.root->getDocument();
    EXPECT_EQ(picture(info->getDeclaration()), "xml[version=1.0,standalone=yes,encoding=a&b]");
    EXPECT_EQ(picture(info->getStylesheet()), "xml-stylesheet[type=text/xsl,href=s.xsl]");
    EXPECT_EQ(prologOf(doc.root), "<!DOCTYPE r [<!ENTITY e \"v\"> <!ELEMENT r ANY>]>\n<?php echo 1; ?>\n");
    EXPECT_EQ(picture(doc.root), "r");

    // A later declaration replaces the pending one; a root without any gets none.
    Document second(xmltest::parse("<?XML version=\"1\"?><?xml version=\"2\"?><r/>"));
    EXPECT_EQ(picture(second.root->getDocument()->getDeclaration()), "xml[version=2]");
    // Pseudo-attribute names lose their leading slashes; a DOCTYPE that never closes is not kept.
    Document slashes(xmltest::parse("<?xml //a=\"1\" \"/b='2' /?><r>t<!DOCTYPE r [<!ELEMENT r ANY>"));
    EXPECT_EQ(picture(slashes.root->getDocument()->getDeclaration()), "xml[a=1,b=2]");
    EXPECT_EQ(prologOf(slashes.root), "(none)");
    EXPECT_EQ(picture(slashes.root), "r't'");
    // The DOCTYPE ends at its own '>', not at one inside a literal, a comment or an instruction.
    const std::string doctype =
        "<!DOCTYPE r PUBLIC \"-//x>//EN\" 'r>.dtd' [<!ENTITY e \"a>b\"> <!-- a->b --> <?pi x>y?> "
        "<!ATTLIST r v CDATA '>'> <!ENTITY q '\"'>]>";
    Document literals(xmltest::parse(doctype + "<r>t</r>"));
    EXPECT_EQ(prologOf(literals.root), doctype + "\n");
    EXPECT_EQ(picture(literals.root), "r't'");
    // So does one after a DOCTYPE that was mended (whose open construct nothing closes), which is
    // not kept; a ']' in a literal does not end the internal subset.
    for (const char* before : {"", "<!DOCTYPE a [<!-- x>", "<!DOCTYPE a 'x>", "<!DOCTYPE a [<?pi x>"}) {
        for (const std::string kept : {"<!DOCTYPE r [<!ENTITY e \"a]>b\">]>", "<!DOCTYPE r SYSTEM \"r>.dtd\">"}) {
            Document after(xmltest::parse(before + kept + "<r>t</r>"));
            EXPECT_EQ(prologOf(after.root), kept + "\n") << before << kept;
            EXPECT_EQ(picture(after.root), "r't'") << before << kept;
        }
    }
    // Any white space after "<?xml" makes the declaration.
    for (const char* space : {" ", "\t", "\r\n", "\n"}) {
        Document declared(xmltest::parse(std::string("<?xml") + space + "version=\"1.0\"?><r/>"));
        EXPECT_EQ(picture(declared.root->getDocument()->getDeclaration()), "xml[version=1.0]") << int(space[0]);
        EXPECT_EQ(prologOf(declared.root), "(none)");
    }
    Document none(xmltest::parse("<r/>"));
    EXPECT_EQ(none.root->getDocument()->getDeclaration(), nullptr);
    EXPECT_EQ(prologOf(none.root), "(none)");
}

// A file is converted from the charset its declaration names, read as the parser reads the
// declaration: any white space (or none) around '=', either quote. A name only in a comment, in a
// later instruction or in the stylesheet instruction does not count, nor does an empty one, nor
// the text of a declaration inside a DOCTYPE. Each row also checks that the file is converted just
// when the parser takes a declaration naming that charset for the document's.
TEST(TreeNodeParse, DeclaredEncodingOfAFile) {
    const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // UTF-8
    const std::string koi8 = pythonref::encodedByPython(text, "koi8_r");
    ASSERT_EQ(koi8.size(), 6u);
    const struct {
        const char* prolog;
        bool converted;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"koi8-r\"?>", true},
        {"<?xml version=\"1.0\" encoding\t=\t\"koi8-r\"?>", true},
        {"<?xml version=\"1.0\" encoding\r\n=\r\n\"koi8-r\"?>", true},
        {"<?xml version=\"1.0\" encoding\n=\n'koi8-r'?>", true},
        {"<?xml version='1.0' encoding='koi8-r'?>", true},
        {"<?xml version = \"1.0\" encoding = \"koi8-r\"?>", true},
        {"<?xml\tversion\t=\t'1.0'\tencoding\t=\t'KOI8-R'\tstandalone\t=\t'yes'?>", true},
        {"<?xml\r\nversion=\"1.0\"\r\nencoding=\"koi8-r\"?>", true},
        {"<!-- encoding=\"utf-8\" --><?xml version=\"1.0\" encoding=\"koi8-r\"?>", true},
        {"<?xml version=\"1.0\" encoding=\"\"?>", false},
        {"<?xml version=\"1.0\" encoding=?>", false},
        {"<?xml version=\"1.0\" encoding=\"koi8-r?>", false},
        {"<!-- <?xml version=\"1.0\" encoding=\"koi8-r\"?> --><?xml version=\"1.0\"?>", false},
        {"<?xml version=\"1.0\"?><?pi encoding=\"koi8-r\"?>", false},
        {"<?xml-stylesheet href=\"s.xsl\" encoding=\"koi8-r\"?>", false},
        // In an entity value, a system literal, a comment of the internal subset, a later DOCTYPE.
        {"<!DOCTYPE r [<!ENTITY sample \"<?xml version='1.0' encoding='koi8-r'?>\">]>", false},
        {"<!DOCTYPE r SYSTEM \"<?xml encoding='koi8-r'?>\">", false},
        {"<!DOCTYPE r PUBLIC '-//x//y' '<?xml encoding=\"koi8-r\"?>'>", false},
        {"<!DOCTYPE r [<!-- <?xml encoding='koi8-r'?> -->]>", false},
        {"<!DOCTYPE r [<?pi a?><!ENTITY e '<?xml encoding=\"koi8-r\"?>'>]>", false},
        {"<!DOCTYPE r [<!ELEMENT r ANY>]>\n<!DOCTYPE s '<?xml encoding=\"koi8-r\"?>'>", false},
        // A declaration before the DOCTYPE counts, and so does one behind it.
        {"<?xml version=\"1.0\" encoding=\"koi8-r\"?><!DOCTYPE r [<!ENTITY s \"<?xml encoding='utf-8'?>\">]>", true},
        {"<!DOCTYPE r [<!ENTITY s \"x>y\">]><?xml version=\"1.0\" encoding=\"koi8-r\"?>", true},
        // A DOCTYPE whose literal never closes ends at its first '>'; a stray end tag is passed over.
        {"<!DOCTYPE r SYSTEM \"r.dtd><?xml version='1.0' encoding='koi8-r'?>", true},
        {"</x><?xml version=\"1.0\" encoding=\"koi8-r\"?>", true},
        // A DOCTYPE that runs to the end of the text ends the parse.
        {"<!DOCTYPE r [<!ELEMENT r ANY><?xml version=\"1.0\" encoding=\"koi8-r\"?>", false},
    };
    for (const auto& c : cases) {
        const std::string body = "<r t=\"";
        const std::string file = std::string(c.prolog) + body + koi8 + "\">" + koi8 + "</r>";
        DataBuffer bytes;
        bytes.append(file.data(), uint32_t(file.size()));
        ASSERT_TRUE(TreeNode::detectEncoding(bytes, nullptr));
        const std::string read(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize());
        const std::string expected = c.converted ? std::string(c.prolog) + body + text + "\">" + text + "</r>" : file;
        EXPECT_EQ(read, expected) << c.prolog;

        Document parsed(nullptr);
        TreeNode::parseText(StringBuffer(file.c_str()), nullptr, nullptr, parsed.root, true);
        StringBuffer declared;
        bool found = false;
        if (parsed.root != nullptr) parsed.root->getEncoding(declared, found);
        EXPECT_EQ(c.converted, found && declared.equalsIgnoreCase("koi8-r")) << c.prolog;
    }
}

TEST(TreeNodeParse, DeclAttributesFromAScanner) {
    ParseEngine scanner(" version='1.0' encoding=\"utf-8\" ?>rest");
    TreeNode decl("xml", nullptr);
    TreeNode::parseDeclAttributes(scanner, &decl, nullptr);
    EXPECT_EQ(xmltest::attributes(&decl), "[version=1.0,encoding=utf-8]");
    EXPECT_EQ(scanner.currentChar(), 'r');
}

TEST(TreeNodeParse, ReplaceFlagKeepsTheLastValue) {
    AttributeSet::setReplaceExisting(true);
    TreeNode* root = xmltest::parse("<img src=\"a\" alt=\"x\" src=\"b\">");
    AttributeSet::setReplaceExisting(false);
    Document doc(root);
    EXPECT_EQ(picture(root), "img[alt=x,src=b]");
}

TEST(TreeNodeParse, ProgressFollowsEndTags) {
    ProgressMeter meter;
    const std::string xml = "<r><a>x</a><b>y</b></r>";
    ParseEngine scanner(xml.c_str());
    TreeNode* root = nullptr;
    ASSERT_TRUE(TreeNode::parse(scanner, nullptr, &meter, root, true));
    Document doc(root);
    EXPECT_EQ(meter.getTotal(), xml.size());
    EXPECT_EQ(meter.getCurrent(), xml.size());
}
