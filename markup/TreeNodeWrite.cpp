// TreeNodeWrite.cpp: the XML text form of a tree, and the declaration's encoding.
//
// The walk follows the parent and sibling links, so writing needs no stack however deep the
// tree is. Unchanged stretches of content are appended in one piece.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/StringBuffer.h"
#include "markup/AttributeSet.h"
#include "markup/BareAmpersands.h"
#include "markup/TreeInfo.h"
#include "markup/TreeNode.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMissingTag = "nothing";

void appendView(StringBuffer& out, std::string_view text) { out.appendBytes(text.data(), int(text.size())); }

// The escaped form of the content byte at `at`, or an empty view when it is copied as it is.
std::string_view contentEscape(const char* at, const char* end) {
    switch (*at) {
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return BareAmpersands::keptInContent(at + 1, end) ? std::string_view() : "&amp;";
    default: return {};
    }
}

bool needsLook(unsigned char c) { return c == '"' || c == '\'' || c == '<' || c == '>' || c == '&'; }

void appendEscapedContent(const char* text, int length, StringBuffer& out) {
    const char* const end = text + length;
    const char* copied = text;
    for (const char* at = text; at < end; ++at) {
        if (!needsLook(static_cast<unsigned char>(*at))) continue;
        const std::string_view escape = contentEscape(at, end);
        if (escape.empty()) continue;
        out.appendBytes(copied, int(at - copied));
        appendView(out, escape);
        copied = at + 1;
    }
    out.appendBytes(copied, int(end - copied));
}

// A CDATA section cannot hold "]]>", so each one ends the section after its "]]" and a new
// section starts with the '>'; readers join adjacent sections back into one text.
void appendCdata(const char* text, int length, StringBuffer& out) {
    const std::string_view content(text, size_t(length));
    appendView(out, "<![CDATA[");
    size_t copied = 0;
    for (size_t close = content.find("]]>"); close != std::string_view::npos; close = content.find("]]>", close + 1)) {
        appendView(out, content.substr(copied, close + 2 - copied));
        appendView(out, "]]><![CDATA[");
        copied = close + 2;
    }
    appendView(out, content.substr(copied));
    appendView(out, "]]>");
}

// The buffer's own growth adds at most half a megabyte at a time, each time copying what is
// there; a large document doubles it instead, so its text is copied a few times, not a hundred.
void keepRoom(StringBuffer& out) {
    constexpr int kSlack = 4096;
    constexpr int kLeastGrowth = 64 * 1024;
    if (out.getCapacity() - out.getSize() < kSlack) out.reserve(std::max(out.getSize(), kLeastGrowth));
}

void appendTagName(std::string_view tag, StringBuffer& out) {
    appendView(out, tag.empty() ? kMissingTag : tag);
}

}  // namespace

void TreeNode::serialize(StringBuffer& out, int index) {
    writeDocumentHead(out);
    if (index == 0) appendView(out, kLineEnd);
    TreeNode* node = this;
    node->writeStartTag(out);
    node->writeContent(out);
    while (true) {
        keepRoom(out);
        if (TreeNode* child = node->getFirstChild(); child != nullptr) {
            appendView(out, kLineEnd);
            node = child;
            node->writeStartTag(out);
            node->writeContent(out);
            continue;
        }
        // No children left below: close elements until one has a next sibling.
        while (true) {
            node->writeEndTag(out);
            if (node == this) return;
            if (node->m_nextSibling != nullptr) {
                node = node->m_nextSibling;
                node->writeStartTag(out);
                node->writeContent(out);
                break;
            }
            node = node->m_parent;
        }
    }
}

void TreeNode::writeDocumentHead(StringBuffer& out) {
    if (m_document == nullptr || m_document->getRoot() != this) return;
    if (TreeNode* declaration = m_document->getDeclaration(); declaration != nullptr) {
        appendView(out, "<?xml");
        if (AttributeSet* attributes = declaration->m_attributes; attributes != nullptr && attributes->count() > 0) {
            // "standalone" goes last, as the declaration's grammar wants it.
            StringBuffer standalone;
            if (attributes->getValue("standalone", standalone)) {
                attributes->removeAll("standalone");
                attributes->add("standalone", standalone.getString());
            }
            attributes->serialize(out);
        }
        appendView(out, " ?>\r\n");
    }
    if (TreeNode* stylesheet = m_document->getStylesheet(); stylesheet != nullptr) {
        appendView(out, "<?xml-stylesheet");
        if (stylesheet->m_attributes != nullptr) stylesheet->m_attributes->serialize(out);
        appendView(out, " ?>\r\n");
    }
    if (StringBuffer* prolog = m_document->getProlog(); prolog != nullptr && prolog->getSize() > 0) {
        out.appendBuffer(*prolog);
        appendView(out, kLineEnd);
    }
}

void TreeNode::writeStartTag(StringBuffer& out) const {
    out.appendChar('<');
    appendTagName(tagView(), out);
    if (m_attributes != nullptr && m_attributes->count() > 0) m_attributes->serialize(out);
    out.appendChar('>');
}

void TreeNode::writeContent(StringBuffer& out) const {
    const std::string_view content = contentView();
    if (content.empty()) return;
    if (m_cdata != 0) appendCdata(content.data(), int(content.size()), out);
    else appendEscapedContent(content.data(), int(content.size()), out);
}

void TreeNode::writeEndTag(StringBuffer& out) const {
    appendView(out, "</");
    appendTagName(tagView(), out);
    appendView(out, ">\r\n");
}

void TreeNode::getEncoding(StringBuffer& out, bool& found) const {
    out.clear();
    TreeNode* declaration = m_document != nullptr ? m_document->getDeclaration() : nullptr;
    found = declaration != nullptr && declaration->getAttribute("encoding", out);
}

void TreeNode::getStandalone(StringBuffer& out, bool& found) const {
    out.clear();
    TreeNode* declaration = m_document != nullptr ? m_document->getDeclaration() : nullptr;
    found = declaration != nullptr && declaration->getAttribute("standalone", out);
}

void TreeNode::setEncoding(const char* name) {
    if (m_document == nullptr) return;
    TreeNode* declaration = m_document->getDeclaration();
    if (declaration == nullptr) {
        declaration = createDocument("xml");
        declaration->addAttribute("version", "1.0");
        m_document->setDeclaration(declaration);
    }
    // The file reader takes an encoding attribute whatever the case of its name: one left in
    // another case would name the old charset over text written in the new one.
    declaration->attributeSet().removeAllIgnoringCase("encoding");
    declaration->addAttribute("encoding", name);
}

bool TreeNode::declaresEncodingOnce() const {
    const TreeNode* declaration = m_document != nullptr ? m_document->getDeclaration() : nullptr;
    const AttributeSet* attributes = declaration != nullptr ? declaration->getAttributes() : nullptr;
    return attributes != nullptr && attributes->countIgnoringCase("encoding") == 1;
}
