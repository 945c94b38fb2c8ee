// ClsXml.cpp: the cursor's loading, saving, editing and navigation.
#include "markup/ClsXml.h"

#include <cstdio>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/ParseEngine.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/TreeNode.h"

namespace {

// The code page number that EncodingConvert takes for UTF-8, the form the serialized text is
// converted from.
constexpr int kUtf8 = 65001;

// Leaves the component's log context on every way out of a public operation.
class LogContext {
public:
    // The log is cleared first, so that each public operation's log holds only its own entries.
    LogContext(LogBase& log, const char* name) : m_log(log) {
        m_log.clearLog();
        m_log.enterContext(name, 1);
    }
    LogContext(const LogContext&) = delete;
    LogContext& operator=(const LogContext&) = delete;
    ~LogContext() { m_log.leaveContext(); }

private:
    LogBase& m_log;
};

// A trimmed copy of a name or path. Null becomes the empty string, so callers need no null check.
StringBuffer trimmed(const char* text) {
    StringBuffer out(text != nullptr ? text : "");
    out.trim();
    return out;
}

}  // namespace

// This reference is the one that releaseNode later gives back.
ClsXml::ClsXml() : m_node(TreeNode::createDocument("unnamed")) { m_node->addRef(); }

ClsXml::~ClsXml() { releaseNode(); }

// m_node is cleared before the release, so the cursor never points at a deleted tree. release
// lowers the document's count, and the tree is deleted only at 0; other cursors on the same
// document keep it alive.
void ClsXml::releaseNode() {
    if (m_node == nullptr) return;
    TreeNode* node = m_node;
    m_node = nullptr;
    node->release();
    if (node->getDocRefCount() == 0) node->deleteTree();
}

// A failed parse leaves root null: the result is false and the cursor stays on its previous
// element.
bool ClsXml::loadRoot(TreeNode* root) {
    if (root == nullptr) return false;
    releaseNode();
    m_node = root;
    m_node->addRef();
    return true;
}

bool ClsXml::LoadXml(const char* text) {
    LogContext context(m_log, "LoadXml");
    ParseEngine scanner(text != nullptr ? text : "");
    TreeNode* root = nullptr;
    TreeNode::parse(scanner, &m_log, nullptr, root, true);
    return loadRoot(root);
}

bool ClsXml::LoadXmlFile(const char* path, bool trim) {
    LogContext context(m_log, "LoadXmlFile");
    TreeNode* root = nullptr;
    TreeNode::parseFile(trimmed(path).getString(), &m_log, nullptr, root, trim);
    return loadRoot(root);
}

bool ClsXml::SaveXml(const char* path) {
    LogContext context(m_log, "SaveXml");
    if (m_node == nullptr) return false;
    return saveTo(trimmed(path).getString());
}

bool ClsXml::saveTo(const char* path) {
    StringBuffer encoding;
    bool found = false;
    m_node->getEncoding(encoding, found);
    // Without a declared encoding the text is written as UTF-8, and the declaration is set to
    // match.
    if (!found) encoding.setString("utf-8");
    // A load takes the first encoding attribute whatever its case, so the saved declaration names
    // the charset the text is written in, and no other: an "ENCODING" beside or instead of the
    // attribute found here would turn the text into another at every load and save.
    if (!found || !m_node->declaresEncodingOnce()) m_node->setEncoding(encoding.getString());
    StringBuffer text;
    m_node->serialize(text, 0);
    // Text for a UTF-8 declaration is written as serialized. Any other charset name goes through
    // EncodingConvert from UTF-8.
    if (encoding.equalsIgnoreCase("utf-8")) {
        return writeWholeFile(path, text.getString(), uint32_t(text.getSize()), &m_log);
    }
    // A character the declared charset cannot hold fails the save: the file is not touched.
    DataBuffer converted;
    EncodingConvert convert;
    if (!convert.convertToCharsetName(kUtf8, encoding.getString(), reinterpret_cast<const unsigned char*>(text.getString()),
                                      text.getSize(), converted)) {
        return false;
    }
    return writeWholeFileBuffer(path, converted, &m_log);
}

bool ClsXml::loadXmlText(XString& text) { return LoadXml(text.getUtf8()); }

const char* ClsXml::getTag() const { return m_node != nullptr ? m_node->getTag() : ""; }

bool ClsXml::setTag(const char* text) {
    if (m_node != nullptr) m_node->setTagText(text);
    return true;
}

const char* ClsXml::getContent() const { return m_node != nullptr ? m_node->getContent() : ""; }

bool ClsXml::setContent(const char* text) {
    if (m_node != nullptr) m_node->setContent(text);
    return true;
}

bool ClsXml::getAttrValue(const char* name, StringBuffer& out) const {
    out.clear();
    return m_node != nullptr && m_node->getAttribute(trimmed(name).getString(), out);
}

int ClsXml::getAttrInt(const char* name) const {
    StringBuffer value;
    return getAttrValue(name, value) ? value.toInt() : 0;
}

bool ClsXml::hasAttrWithValue(const char* name, const char* value) const {
    return m_node != nullptr && m_node->hasAttrWithValue(trimmed(name).getString(), value);
}

bool ClsXml::addAttribute(const char* name, const char* value) {
    if (m_node != nullptr) m_node->addAttribute(trimmed(name).getString(), value);
    return true;
}

bool ClsXml::setAttribute(const char* name, const char* value) {
    if (m_node != nullptr) m_node->setAttribute(name, value);
    return true;
}

bool ClsXml::setAttributeInt(const char* name, int number) {
    // 16 bytes hold any int: "-2147483648" is 11 characters plus the null.
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    return setAttribute(name, text);
}

ClsXml* ClsXml::newChild(const char* tag, const char* content) {
    StringBuffer name = trimmed(tag);
    name.replaceChar(' ', '_');
    return createChild(name.getString(), content != nullptr ? content : "");
}

// The returned cursor is deleted at once. The child stays, because it now belongs to the document
// this cursor holds.
void ClsXml::appendChild(const char* tag, const char* content) { delete newChild(tag, content); }

ClsXml* ClsXml::createChild(const char* tag, const char* content) {
    // With no current element, no child is made and the result is null.
    if (m_node == nullptr) return nullptr;
    auto* child = new ClsXml();
    // The new cursor's fresh document supplies the node that is then moved under this element.
    TreeNode* node = child->m_node;
    node->setTagText(tag);
    node->setContent(content);
    // The node's own fresh document goes when it moves; the child's reference then counts here.
    node->release();
    m_node->addChild(node);
    node->addRef();
    return child;
}

void ClsXml::getContentsByTag(const char* tag, StringBuffer& out, const char* skipList) const {
    if (m_node != nullptr) m_node->collectContentByTag(tag, out, skipList);
}

// Callers call this only with a current element and a target in the same document: its parent,
// first child or next sibling.
void ClsXml::moveTo(TreeNode* target) {
    // The target is taken before the old node is let go, so the document never reaches 0.
    target->addRef();
    TreeNode* old = m_node;
    m_node = target;
    // The old node is not deleted here, because the target's new reference keeps the shared
    // document's count above 0.
    old->release();
}

bool ClsXml::moveToParent() {
    TreeNode* target = m_node != nullptr ? m_node->getParent() : nullptr;
    if (target == nullptr) return false;
    moveTo(target);
    return true;
}

bool ClsXml::moveToFirstChild() {
    TreeNode* target = m_node != nullptr ? m_node->getFirstChild() : nullptr;
    if (target == nullptr) return false;
    moveTo(target);
    return true;
}

bool ClsXml::moveToNextSibling() {
    TreeNode* target = m_node != nullptr ? m_node->getNextSibling() : nullptr;
    if (target == nullptr) return false;
    moveTo(target);
    return true;
}

// Each returned cursor holds its own reference, so the document stays alive after this cursor
// moves or is deleted.
ClsXml* ClsXml::firstChild() const {
    TreeNode* child = m_node != nullptr ? m_node->getFirstChild() : nullptr;
    return child != nullptr ? wrapNode(child) : nullptr;
}

ClsXml* ClsXml::findChild(const char* tag) const {
    TreeNode* child = m_node != nullptr ? m_node->findChildByTag(0, trimmed(tag).getString()) : nullptr;
    return child != nullptr ? wrapNode(child) : nullptr;
}

ClsXml* ClsXml::findChildWithAttr(const char* tag, const char* name, const char* pattern) const {
    TreeNode* child = m_node != nullptr ? m_node->findChildWithAttr(trimmed(tag).getString(), name, pattern) : nullptr;
    return child != nullptr ? wrapNode(child) : nullptr;
}

// The fresh cursor makes its own "unnamed" document, and releaseNode deletes it again (it holds
// the only reference) before the cursor takes `node`.
ClsXml* ClsXml::wrapNode(TreeNode* node) {
    auto* cursor = new ClsXml();
    if (node == nullptr) return cursor;
    cursor->releaseNode();
    cursor->m_node = node;
    node->addRef();
    return cursor;
}
