// ClsHtmlToXml.cpp: the HTML-to-XML component's conversion.
#include "markup/ClsHtmlToXml.h"

#include <cstdint>

#include "charset/CharsetNames.h"
#include "core/StringBuffer.h"
#include "markup/HtmlHelp.h"
#include "markup/TreeNode.h"

namespace {

constexpr int kUtf8 = 65001;

}  // namespace

void ClsHtmlToXml::setHtml(const char* utf8Html) {
    m_html.setUtf8(utf8Html);
    m_html.replaceAllUtf8("<a>", "</a>");
    m_html.replaceAllUtf8("<A>", "</a>");
}

bool ClsHtmlToXml::ToXml(XString& out) {
    m_log.clearLog();
    m_log.enterContext("ToXml", 1);
    const bool converted = convertToXml(out);
    m_log.leaveContext();
    return converted;
}

bool ClsHtmlToXml::convertToXml(XString& out) {
    const char* html = m_html.getUtf8();
    TreeNode* root = m_parser.toTree(html, kUtf8);

    StringBuffer charset;
    HtmlHelp::getMetaCharsetText(html, charset);
    root->setEncoding(charset.getSize() > 0 ? charset.getString() : canonicalCharsetName(kUtf8));

    // The XML is written straight into the UTF-8 form of `out` (made its only form by setting
    // it), so a large page's text is not copied once more.
    out.setUtf8(" ");
    StringBuffer& xml = out.getUtf8Buffer();
    xml.clear();
    // The XML is a little longer than the page (line breaks, "text" elements): room for that
    // up front spares copying a large text over and over as it grows.
    const int htmlLength = m_html.getUtf8Buffer().getSize();
    xml.reserve(htmlLength / 4 > INT32_MAX - htmlLength ? htmlLength : htmlLength + htmlLength / 4);
    root->serialize(xml, 0);

    root->release();
    if (root->getDocRefCount() == 0) root->deleteTree();
    return true;
}
