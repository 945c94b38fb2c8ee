// ClsXmlTest.cpp: the XML component: loading and saving (files in other charsets, with Python's
// xml.etree reading what was saved), editing, navigation, and documents shared by several
// cursors, including cursors on subtrees that moved or that others let go of.
#include "markup/ClsXml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/TreeNode.h"
#include "markup/tests/XmlTestSupport.h"
#include "testsupport/PythonReference.h"
#include "testsupport/ScratchDir.h"

namespace {

// Fixture for tests that touch files: each test gets its own scratch directory. The four location
// variables point into that directory during the test and are put back afterwards.
class ClsXmlFiles : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test, since every path it uses lies in the scratch
        // directory.
        ASSERT_TRUE(m_scratch.ok());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUILLMARK_DATA_DIR", "QUILLMARK_REGISTRY"}) {
            const char* value = std::getenv(name);
            // The previous value, or nullopt when the variable was unset, is recorded before being
            // overwritten, so TearDown can restore it exactly.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(name, m_scratch.file(name).c_str(), 1);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            // A variable that had a value gets it back; one that was unset is removed again rather
            // than left pointing at the scratch directory.
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

    std::string path(const char* name) const { return m_scratch.file(name); }

    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    ScratchDir m_scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Returns the cursor's log text, where a failed load leaves the name of the call and the reason.
std::string logText(ClsXml& xml) {
    StringBuffer out;
    xml.getLog().getText(out);
    return out.getString();
}

}  // namespace

TEST_F(ClsXmlFiles, NewCursorSavesAnUnnamedDocument) {
    ClsXml xml;
    EXPECT_STREQ(xml.getTag(), "unnamed");
    EXPECT_STREQ(xml.getContent(), "");
    StringBuffer value("stale");
    // getAttrValue clears the output even when the attribute is missing, so "stale" does not
    // survive.
    EXPECT_FALSE(xml.getAttrValue("any", value));
    EXPECT_STREQ(value.getString(), "");
    // The padded path shows SaveXml trims white space around a file name. A new cursor's document
    // has an empty "unnamed" root, written after a utf-8 declaration and a blank line, with CRLF
    // line ends.
    ASSERT_TRUE(xml.SaveXml(("  " + path("new.xml") + " ").c_str()));
    EXPECT_EQ(readFile(path("new.xml")), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<unnamed></unnamed>\r\n");
}

TEST_F(ClsXmlFiles, SaveInTheDeclaredCharsetReadsBackInPython) {
    const struct {
        const char* charset;
        const char* text;  // UTF-8
    } cases[] = {
        {"windows-1252", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5 \xE2\x80\x94 caf\xC3\xA9"},
        {"iso-8859-15", "\xE2\x82\xAC \xC5\x93uvre"},
        {"koi8-r", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"UTF-8", "\xF0\x9F\x98\x80 \xE6\x97\xA5"},
    };
    // Each document declares a charset but is given as UTF-8 text, then saved. Python parses the
    // saved bytes, so a row passes only if the file was written in the charset it declares.
    for (const auto& c : cases) {
        ClsXml xml;
        ASSERT_TRUE(xml.LoadXml((std::string("<?xml version=\"1.0\" encoding=\"") + c.charset + "\"?><doc a=\"" + c.text +
                                 "\"><item>" + c.text + " &amp; &lt;x&gt;</item></doc>")
                                    .c_str()));
        const std::string file = path("saved.xml");
        ASSERT_TRUE(xml.SaveXml(file.c_str())) << c.charset;
        // Prints attribute a and the item's text joined by '|' as UTF-8. The expected "& <x>"
        // shows the escaped references survive the save and are decoded once by the reader.
        const std::string read = pythonref::runOverBytes(
            "import sys, xml.etree.ElementTree as ET\n"
            "root = ET.parse(sys.argv[1]).getroot()\n"
            "sys.stdout.buffer.write((root.get(\"a\") + \"|\" + root.find(\"item\").text).encode(\"utf-8\"))\n",
            readFile(file));
        EXPECT_EQ(read, std::string(c.text) + "|" + c.text + " & <x>") << c.charset;
    }
}

TEST_F(ClsXmlFiles, FailedConversionLeavesTheFileAlone) {
    const std::string file = path("kept.xml");
    for (const char* xml : {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xE6\x97\xA5</r>",
                            "<?xml version=\"1.0\" encoding=\"x-no-such-charset\"?><r>x</r>"}) {
        writeFile(file, "old bytes");
        ClsXml cursor;
        ASSERT_TRUE(cursor.LoadXml(xml));
        // In both cases the save fails and the existing file keeps its bytes: one text holds a
        // character windows-1252 cannot hold, and the other names an unknown charset.
        EXPECT_FALSE(cursor.SaveXml(file.c_str())) << xml;
        EXPECT_EQ(readFile(file), "old bytes") << xml;
    }
}

TEST_F(ClsXmlFiles, SaveBelowTheRootWritesTheSubtree) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml("<?xml version=\"1.0\"?><r><a x=\"1\"><b>t</b></a></r>"));
    // findChild trims the tag, so " a " finds the child a.
    std::unique_ptr<ClsXml> child(xml.findChild(" a "));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->SaveXml(path("sub.xml").c_str()));
    // A cursor below the root saves only its subtree, with no XML declaration. The file opens with
    // CRLF, and each element stands on its own CRLF-ended line.
    EXPECT_EQ(readFile(path("sub.xml")), "\r\n<a x=\"1\">\r\n<b>t</b>\r\n</a>\r\n");
}

TEST_F(ClsXmlFiles, LoadsFilesInOtherEncodings) {
    // UTF-16LE with its mark and a declaration saying utf-16: read as UTF-8, declared utf-8 after.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>caf")) utf16 += std::string{c, '\0'};
    utf16 += std::string("\xE9\x00<\x00/\x00r\x00>\x00", 10);
    writeFile(path("utf16.xml"), utf16);
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXmlFile(path("utf16.xml").c_str(), true));
    EXPECT_STREQ(xml.getContent(), "caf\xC3\xA9");
    StringBuffer encoding;
    bool found = false;
    // getEncoding reports through `found` whether the document declares an encoding; it does here,
    // now naming utf-8.
    xml.getNode()->getEncoding(encoding, found);
    EXPECT_TRUE(found);
    EXPECT_STREQ(encoding.getString(), "utf-8");

    writeFile(path("bom.xml"), "\xEF\xBB\xBF<r>  x  </r>");
    ASSERT_TRUE(xml.LoadXmlFile(path("bom.xml").c_str(), false));
    // The UTF-8 byte-order mark is dropped, and with false passed the spaces around x stay in the
    // content.
    EXPECT_STREQ(xml.getContent(), "  x  ");

    // Declared ISO-8859-1: converted for parsing, the declaration keeps the name, and saving
    // converts back.
    const std::string latin1 = "<?xml version=\"1.0\" encoding='ISO-8859-1'?>\r\n\r\n<r>Gr\xFC\xDF" "e</r>\r\n";
    writeFile(path("latin1.xml"), latin1);
    ASSERT_TRUE(xml.LoadXmlFile(path("latin1.xml").c_str(), true));
    EXPECT_STREQ(xml.getContent(), "Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_TRUE(xml.SaveXml(path("latin1-out.xml").c_str()));
    // The saved declaration keeps the ISO-8859-1 name in double quotes, and ü and ß are written
    // back as single Latin-1 bytes.
    EXPECT_EQ(readFile(path("latin1-out.xml")), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n\r\n<r>Gr\xFC\xDF" "e</r>\r\n");
}

TEST_F(ClsXmlFiles, FailedLoadsKeepTheDocument) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml("<kept>x</kept>"));
    // A load with no element, a null text, a missing file, an empty file or an unclosed DOCTYPE
    // returns false each time. The earlier document "kept" stays loaded throughout.
    EXPECT_FALSE(xml.LoadXml("no element at all"));
    EXPECT_FALSE(xml.LoadXml(nullptr));
    EXPECT_FALSE(xml.LoadXmlFile(path("missing.xml").c_str(), true));
    EXPECT_NE(logText(xml).find("LoadXmlFile"), std::string::npos);
    writeFile(path("empty.xml"), "");
    EXPECT_FALSE(xml.LoadXmlFile(path("empty.xml").c_str(), true));
    EXPECT_FALSE(xml.LoadXml("<!DOCTYPE x [ "));
    EXPECT_NE(logText(xml).find("Failed to parse DTD"), std::string::npos);
    EXPECT_NE(logText(xml).find("LoadXml"), std::string::npos);
    EXPECT_STREQ(xml.getTag(), "kept");
    EXPECT_STREQ(xml.getContent(), "x");
    XString text;
    text.setUtf8("<new>\xC3\xA9</new>");
    // loadXmlText takes an XString filled from UTF-8 and replaces the document once it parses.
    ASSERT_TRUE(xml.loadXmlText(text));
    EXPECT_STREQ(xml.getContent(), "\xC3\xA9");
}

TEST(ClsXml, EditingTagsContentsAndAttributes) {
    ClsXml xml;
    xml.setTag("root");
    xml.setContent("text");
    xml.setContent(nullptr);
    EXPECT_STREQ(xml.getContent(), "");
    EXPECT_TRUE(xml.addAttribute(" n ", "1"));
    // Names are trimmed and addAttribute appends even when the name exists, so a second "n" is
    // added; getAttrValue returns the first one's value.
    EXPECT_TRUE(xml.addAttribute("n", "2"));
    StringBuffer value;
    ASSERT_TRUE(xml.getAttrValue(" n", value));
    EXPECT_STREQ(value.getString(), "1");
    xml.addAttribute("other", "x");
    xml.setAttribute("n", "3");
    xml.setAttributeInt("count", -42);
    xml.setAttribute("word", "abc");
    // setAttribute leaves one "n", now after "other", so both earlier "n" attributes are gone.
    // setAttributeInt writes the number as decimal text.
    EXPECT_EQ(xmltest::attributes(xml.getNode()), "[other=x,n=3,count=-42,word=abc]");
    EXPECT_EQ(xml.getAttrInt("count "), -42);
    // A value that is not a number, like a missing attribute, reads as 0.
    EXPECT_EQ(xml.getAttrInt("word"), 0);
    EXPECT_EQ(xml.getAttrInt("missing"), 0);
    EXPECT_TRUE(xml.hasAttrWithValue(" n ", "3"));
    // Only the current value "3" matches; the replaced "1" does not.
    EXPECT_FALSE(xml.hasAttrWithValue("n", "1"));
}

TEST(ClsXml, ChildrenAndNavigation) {
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml("<r><a k=\"x1\">one</a><b>two</b><a k=\"y2\">three</a></r>"));
    // The root has no parent or sibling, so both moves fail and the cursor stays on r.
    EXPECT_FALSE(xml.moveToParent());
    EXPECT_FALSE(xml.moveToNextSibling());
    // The tag is trimmed and "y*" is a pattern, so the second a (k="y2") matches; "z*" matches no
    // child below.
    std::unique_ptr<ClsXml> found(xml.findChildWithAttr(" a ", "k", "y*"));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getContent(), "three");
    EXPECT_EQ(xml.findChildWithAttr("a", "k", "z*"), nullptr);
    EXPECT_EQ(xml.findChild("c"), nullptr);

    // The tag is trimmed and its inner space becomes '_'. The walk below shows the element is
    // added after the last child.
    std::unique_ptr<ClsXml> made(xml.newChild("  my tag  ", nullptr));
    EXPECT_STREQ(made->getTag(), "my_tag");
    made->appendChild("leaf", "four");
    StringBuffer contents;
    // The contents of every "a", in document order, joined by one space.
    xml.getContentsByTag("a", contents, nullptr);
    EXPECT_STREQ(contents.getString(), "one three");

    ASSERT_TRUE(xml.moveToFirstChild());
    EXPECT_STREQ(xml.getContent(), "one");
    ASSERT_TRUE(xml.moveToNextSibling());
    ASSERT_TRUE(xml.moveToNextSibling());
    ASSERT_TRUE(xml.moveToNextSibling());
    EXPECT_STREQ(xml.getTag(), "my_tag");
    EXPECT_FALSE(xml.moveToNextSibling());
    std::unique_ptr<ClsXml> leaf(xml.firstChild());
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(leaf->getContent(), "four");
    EXPECT_EQ(leaf->firstChild(), nullptr);
    EXPECT_FALSE(leaf->moveToFirstChild());
    ASSERT_TRUE(xml.moveToParent());
    EXPECT_STREQ(xml.getTag(), "r");
    // Null results from failed finds hold no count, so only the live cursors are counted.
    EXPECT_EQ(xml.getNode()->getDocRefCount(), 4);  // xml, found, made, leaf
}

TEST(ClsXml, AppendChildKeepsTheCount) {
    ClsXml xml;
    const int before = xml.getNode()->getDocRefCount();
    xml.appendChild("child", "text");
    xml.appendChild("child", nullptr);
    // appendChild returns no cursor, so it adds no count.
    EXPECT_EQ(xml.getNode()->getDocRefCount(), before);
    EXPECT_EQ(xml.getNode()->getChildCount(), 2);
    EXPECT_STREQ(xml.getNode()->getChild(0)->getContent(), "text");
}

TEST(ClsXml, DocumentLivesUntilItsLastCursor) {
    auto* first = new ClsXml();
    ASSERT_TRUE(first->LoadXml("<r><c>x</c></r>"));
    ClsXml* second = first->firstChild();
    ASSERT_NE(second, nullptr);
    // The cursor from firstChild shares the document and adds one count.
    EXPECT_EQ(first->getNode()->getDocRefCount(), 2);
    // Deleting the first cursor drops one count; the document stays for `second`, which can still
    // read and climb to the root.
    delete first;
    EXPECT_STREQ(second->getContent(), "x");
    ASSERT_TRUE(second->moveToParent());
    EXPECT_STREQ(second->getTag(), "r");
    EXPECT_EQ(second->getNode()->getDocRefCount(), 1);
    delete second;  // frees the document (the sanitizer build checks it is freed once)

    // A cursor let go by hand answers safely afterwards.
    ClsXml lone;
    lone.releaseNode();
    // A second release must not drop a count again. Afterwards the cursor holds no node: the tag
    // is empty, moves fail, newChild gives null and saving fails.
    lone.releaseNode();
    EXPECT_STREQ(lone.getTag(), "");
    EXPECT_FALSE(lone.moveToParent());
    EXPECT_EQ(lone.newChild("x", "y"), nullptr);
    EXPECT_FALSE(lone.SaveXml("unused.xml"));
}

TEST(ClsXml, WrapNode) {
    // Given null, wrapNode makes a cursor on a new document with an "unnamed" root.
    std::unique_ptr<ClsXml> fresh(ClsXml::wrapNode(nullptr));
    EXPECT_STREQ(fresh->getTag(), "unnamed");

    // The HTML converter's pattern: it builds a tree, releases its root without ever holding a
    // reference, and deletes the tree when the count is 0. A cursor on a node of that tree keeps
    // the tree alive.
    TreeNode* root = TreeNode::createDocument("root");
    TreeNode* text = TreeNode::newChildWithContent(root, "text", "kept");
    std::unique_ptr<ClsXml> cursor(ClsXml::wrapNode(text));
    // Dropping the tree's own count leaves only the cursor's, so the count is 1 and the tree
    // outlives the code that built it.
    root->release();
    ASSERT_EQ(root->getDocRefCount(), 1);
    EXPECT_STREQ(cursor->getContent(), "kept");
    ASSERT_TRUE(cursor->moveToParent());
    EXPECT_STREQ(cursor->getTag(), "root");
    cursor.reset();  // the last holder: the tree goes with it
}

TEST(ClsXml, CursorOnAMovedSubtreeStaysSafe) {
    // A cursor holds a node of one document; that document's root moves under another
    // document, whose owner then lets go without holding a reference. The cursor's reference
    // moved with the subtree, so the merged document lives until the cursor goes.
    TreeNode* moved = TreeNode::createDocument("moved");
    TreeNode* inner = TreeNode::newChildWithContent(moved, "inner", "deep");
    std::unique_ptr<ClsXml> cursor(ClsXml::wrapNode(inner));
    TreeNode* target = TreeNode::createDocument("target");
    // The moved root brings the cursor's count into target's document.
    ASSERT_TRUE(target->addChild(moved));
    // Releasing target's own count leaves the cursor's, so the merged document stays.
    target->release();
    ASSERT_NE(target->getDocRefCount(), 0);
    EXPECT_STREQ(cursor->getContent(), "deep");
    ASSERT_TRUE(cursor->moveToParent());
    // Two steps up: inner, then the moved root, then target's root.
    ASSERT_TRUE(cursor->moveToParent());
    EXPECT_STREQ(cursor->getTag(), "target");
    std::unique_ptr<ClsXml> child(cursor->newChild("added", "z"));
    // The new child's cursor adds its count to the walking cursor's.
    EXPECT_EQ(target->getDocRefCount(), 2);
    cursor.reset();
    // The child cursor's count alone keeps the merged document alive.
    EXPECT_STREQ(child->getContent(), "z");
    child.reset();  // the last holder frees the merged document once
}
