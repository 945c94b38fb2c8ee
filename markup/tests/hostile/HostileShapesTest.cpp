// HostileShapesTest.cpp: every markup reader of outside bytes goes through every hostile page
// shape. The cases assert only what the readers give; the ctest time-out of this program, far
// above what one pass over the page needs, is what fails a reader whose work grows faster than
// the page.
#include <gtest/gtest.h>

#include <string>

#include "core/ClsStringArray.h"
#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/ParseEngine.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/ClsHtmlToXml.h"
#include "markup/ClsHtmlUtil.h"
#include "markup/Html.h"
#include "markup/HtmlHelp.h"
#include "markup/HtmlParse.h"
#include "markup/TreeNode.h"
#include "testsupport/HostileMarkup.h"

namespace {

constexpr size_t kPageBytes = HOSTILE_PAGE_BYTES;
constexpr int kUtf8 = 65001;

class HostileShapes : public testing::TestWithParam<hostile::Shape> {
protected:
    void SetUp() override { m_page.setString(GetParam().make(kPageBytes).c_str()); }

    StringBuffer m_page;
};

std::string shapeName(const testing::TestParamInfo<hostile::Shape>& info) { return info.param.name; }

}  // namespace

TEST_P(HostileShapes, XmlParserReadsAndWritesBack) {
    for (bool trim : {true, false}) {
        TreeNode* root = nullptr;
        TreeNode::parseText(m_page, nullptr, nullptr, root, trim);
        if (root == nullptr) continue;
        StringBuffer written;
        root->serialize(written, 0);
        EXPECT_GT(written.getSize(), 0);
        root->deleteTree();
    }
}

// As a file: converted from the charset its declaration names, then parsed.
TEST_P(HostileShapes, XmlFileReaderConvertsAndParses) {
    DataBuffer bytes;
    bytes.append(m_page.getString(), uint32_t(m_page.getSize()));
    ASSERT_TRUE(TreeNode::detectEncoding(bytes, nullptr));
    ParseEngine scanner(bytes);
    TreeNode* root = nullptr;
    TreeNode::parse(scanner, nullptr, nullptr, root, true);
    if (root != nullptr) root->deleteTree();
}

TEST_P(HostileShapes, HtmlToXmlWritesADocument) {
    ClsHtmlToXml converter;
    converter.setHtml(m_page.getString());
    XString xml;
    ASSERT_TRUE(converter.ToXml(xml));
    EXPECT_EQ(std::string(xml.getUtf8()).rfind("<?xml version=\"1.0\"", 0), 0u);
}

TEST_P(HostileShapes, HtmlHelpersGoOnePassEach) {
    const char* page = m_page.getString();
    StringBuffer out;
    HtmlHelp::getTitle(page, out);
    HtmlHelp::getMetaContent(page, "description", out);
    HtmlHelp::getMetaCharsetText(page, out);
    HtmlHelp::getAttributeValue(page, "a1", out);
    HtmlHelp::cleanTag(page, out);
    // The cleaner may put quotes around bare values and a blank before each attribute.
    EXPECT_LE(out.getSize(), 3 * m_page.getSize() + 8);

    Html html;
    html.setHtml(m_page);
    ExtPtrArray tags;
    html.getTags("a", true, tags);
    tags.deleteAllObjects();

    // Links of the page's own site reach the string list, which must take many distinct ones.
    ClsStringArray links;
    links.setUnique(true);
    ClsHtmlUtil::getUrls("http://example.com/dir/page.html", m_page, links, "example.com");
    for (int i = 0; i < links.getCount(); ++i) {
        ASSERT_EQ(std::string(links.getString(i)).rfind("http://example.com/", 0), 0u) << links.getString(i);
    }

    StringBuffer text(m_page);
    bool flag = false;
    HtmlParse::decodeText(text, kUtf8, flag);
    EXPECT_LE(text.getSize(), m_page.getSize());
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileShapes, testing::ValuesIn(hostile::shapes()), shapeName);
