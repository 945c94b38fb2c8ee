// TreeNode.cpp: building, reading, searching and tearing down document trees, and the
// reference counts that cursors keep on them.
//
// Walks never recurse: teardown and re-pointing a subtree follow the parent and sibling links,
// and the content search uses two queues.
#include "markup/TreeNode.h"

#include <cstdlib>
#include <cstring>

#include "core/ExtPtrArray.h"
#include "markup/AttributeSet.h"
#include "markup/Queue.h"
#include "markup/TreeInfo.h"

namespace {

bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

TreeNode* childAt(const ExtPtrArray* children, int index) {
    return children != nullptr ? static_cast<TreeNode*>(children->elementAt(index)) : nullptr;
}

}  // namespace

TreeNode::TreeNode(const char* tag, const char* content) {
    if (!isEmptyText(tag)) setTagBytes(tag, std::strlen(tag));
    if (!isEmptyText(content)) m_content = std::make_unique<StringBuffer>(content);
}

void TreeNode::operator delete(TreeNode* node, std::destroying_delete_t) {
    const bool inArena = node->m_inArena != 0;
    TreeInfo* record = node->m_document != nullptr && node->m_document->getRoot() == node ? node->m_document : nullptr;
    node->m_document = nullptr;
    node->~TreeNode();
    if (!inArena) ::operator delete(node);
    delete record;
}

template <typename Part>
void TreeNode::releasePart(Part*& part, uint8_t& inArena) {
    if (part == nullptr) return;
    if (inArena != 0) part->~Part();  // the arena keeps the memory until the document goes
    else delete part;
    part = nullptr;
    inArena = 0;
}

void* TreeNode::partMemory(size_t bytes, uint8_t& inArena) {
    void* memory = m_inArena != 0 && m_document != nullptr ? m_document->getArena().allocate(bytes) : nullptr;
    inArena = memory != nullptr ? 1 : 0;
    return memory;
}

TreeNode::~TreeNode() {
    setTagBytes(nullptr, 0);
    releasePart(m_attributes, m_attributesInArena);
    deleteChildren();
    if (m_document != nullptr && m_document->getRoot() == this) delete m_document;
    m_document = nullptr;
    m_parent = m_nextSibling = m_prevSibling = nullptr;
    m_refCount = 0;
}

void TreeNode::deleteChildren() {
    if (!hasChildren()) {
        releasePart(m_children, m_childrenInArena);
        return;
    }
    // Post-order by the links: a node is deleted once its children are, so each destructor meets
    // a childless node and goes no deeper.
    TreeNode* node = getFirstChild();
    while (true) {
        while (node->hasChildren()) node = node->getFirstChild();
        TreeNode* next = node->m_nextSibling;
        TreeNode* parent = node->m_parent;
        delete node;
        if (next != nullptr) {
            node = next;
            continue;
        }
        releasePart(parent->m_children, parent->m_childrenInArena);  // its children are all gone
        if (parent == this) return;
        node = parent;
    }
}

// ---- Construction ----

TreeNode* TreeNode::createDocument(const char* tag) { return createDocumentWithContent(tag, nullptr); }

TreeNode* TreeNode::createDocumentWithContent(const char* tag, const char* content) {
    auto* node = new TreeNode(tag, content);
    node->m_document = new TreeInfo();
    node->m_document->setRoot(node);
    return node;
}

TreeNode* TreeNode::newChild(TreeNode* parent, const char* tag) { return newChildWithContent(parent, tag, nullptr); }

TreeNode* TreeNode::newChildWithContent(TreeNode* parent, const char* tag, const char* content) {
    if (parent == nullptr) return createDocumentWithContent(tag, content);
    auto* node = new TreeNode(tag, content);
    parent->linkChild(node);
    return node;
}

// ---- Tag, content ----

const char* TreeNode::getTag() const { return m_tag != nullptr ? m_tag : ""; }

void TreeNode::setTag(const char* text) { setTagBytes(text, text != nullptr ? std::strlen(text) : 0); }

void TreeNode::setTagBytes(const char* bytes, size_t length) {
    char* old = m_tag != m_tagInline ? m_tag : nullptr;  // a block of its own, freed last
    if (length == 0 || length >= UINT32_MAX) {
        m_tag = nullptr;
        m_tagLength = 0;
        std::free(old);
        return;
    }
    char* block = length < kInlineTagBytes ? m_tagInline : static_cast<char*>(std::malloc(length + 1));
    if (block == nullptr) return;
    std::memmove(block, bytes, length);  // the bytes may be the old tag itself
    block[length] = '\0';
    m_tag = block;
    m_tagLength = uint32_t(length);
    std::free(old);
}

std::string_view TreeNode::contentView() const {
    if (m_content) return std::string_view(m_content->getString(), size_t(m_content->getSize()));
    if (m_parsedContent != nullptr) return std::string_view(m_parsedContent, m_parsedContentLength);
    return {};
}

StringBuffer& TreeNode::contentBuffer(int capacity) {
    if (!m_content) {
        m_content = m_parsedContent != nullptr
                        ? std::make_unique<StringBuffer>(m_parsedContent, int(m_parsedContentLength), 0)
                        : std::make_unique<StringBuffer>(capacity);
        m_parsedContent = nullptr;
        m_parsedContentLength = 0;
    }
    return *m_content;
}

const char* TreeNode::getContent() const {
    if (m_content) return m_content->getString();
    return m_parsedContent != nullptr ? m_parsedContent : "";
}

int TreeNode::getContentLength() const { return int(contentView().size()); }

void TreeNode::setContent(const char* text) {
    if (text == nullptr) {
        m_parsedContent = nullptr;
        m_parsedContentLength = 0;
        if (m_content) m_content->clear();
    } else {
        contentBuffer(0).setString(text);
    }
}

void TreeNode::appendContent(const char* text) {
    if (isEmptyText(text)) return;
    contentBuffer(kContentCapacity).append(text);
}

StringBuffer* TreeNode::getContentBuffer() { return &contentBuffer(kContentCapacity); }

// ---- Navigation ----

TreeNode* TreeNode::getFirstChild() const { return childAt(m_children, 0); }

TreeNode* TreeNode::getLastChild() const {
    return m_children ? static_cast<TreeNode*>(m_children->lastElement()) : nullptr;
}

bool TreeNode::hasChildren() const { return m_children != nullptr && m_children->getCount() > 0; }

int TreeNode::getChildCount() const { return m_children ? m_children->getCount() : 0; }

TreeNode* TreeNode::getChild(int index) const { return childAt(m_children, index); }

TreeNode* TreeNode::getDocumentRoot() const {
    if (m_document != nullptr && m_document->getRoot() != nullptr) return m_document->getRoot();
    const TreeNode* top = this;
    while (top->m_parent != nullptr) top = top->m_parent;
    return const_cast<TreeNode*>(top);
}

// ---- Search ----

TreeNode* TreeNode::findChildByTag(int n, const char* tag) const {
    if (tag == nullptr) return nullptr;
    for (TreeNode* child = getFirstChild(); child != nullptr; child = child->m_nextSibling) {
        if (child->tagIs(tag) && n-- == 0) return child;
    }
    return nullptr;
}

TreeNode* TreeNode::findChildWithAttr(const char* tag, const char* name, const char* pattern) const {
    if (tag == nullptr) return nullptr;
    for (TreeNode* child = getFirstChild(); child != nullptr; child = child->m_nextSibling) {
        if (child->tagIs(tag) && child->hasAttrMatching(name, pattern)) return child;
    }
    return nullptr;
}

void TreeNode::collectContentByTag(const char* tag, StringBuffer& out, const char* skipList) const {
    if (tag == nullptr) return;
    ExtPtrArray skipNames;
    if (skipList != nullptr) StringBuffer(skipList).split(skipNames, '|', false, false);
    auto skipped = [&skipNames](const TreeNode* node) {
        for (int i = 0; i < skipNames.getCount(); ++i) {
            if (static_cast<StringBuffer*>(skipNames.elementAt(i))->equals(node->getTag())) return true;
        }
        return false;
    };
    // Level order with two queues: `visit` holds nodes to examine, `expand` nodes whose children
    // are still to be examined.
    Queue visit;
    Queue expand;
    visit.push(const_cast<TreeNode*>(this));
    bool first = true;
    while (visit.hasItems()) {
        auto* node = static_cast<TreeNode*>(visit.pop());
        if (node->tagIs(tag)) {
            if (!first) out.appendChar(' ');
            const std::string_view content = node->contentView();
            out.appendBytes(content.data(), int(content.size()));
            first = false;
        }
        if (node->getChildCount() > 0 && !skipped(node)) expand.push(node);
        if (!visit.hasItems() && expand.hasItems()) {
            auto* next = static_cast<TreeNode*>(expand.pop());
            for (TreeNode* child = next->getFirstChild(); child != nullptr; child = child->m_nextSibling) {
                visit.push(child);
            }
        }
    }
    skipNames.deleteAllObjects();
}

// ---- Attributes ----

AttributeSet& TreeNode::attributeSet() {
    if (m_attributes == nullptr) {
        void* memory = partMemory(sizeof(AttributeSet), m_attributesInArena);
        m_attributes = memory != nullptr ? new (memory) AttributeSet() : new AttributeSet();
    }
    return *m_attributes;
}

void TreeNode::addAttribute(const char* name, const char* value) { attributeSet().add(name, value); }

void TreeNode::setAttribute(const char* name, const char* value) {
    AttributeSet& attributes = attributeSet();
    attributes.removeAll(name);
    attributes.add(name, value);
}

void TreeNode::removeAttribute(const char* name) {
    if (m_attributes != nullptr) m_attributes->removeAll(name);
}

bool TreeNode::getAttribute(const char* name, StringBuffer& out) const {
    return m_attributes != nullptr && m_attributes->getValue(name, out);
}

bool TreeNode::hasAttrWithValue(const char* name, const char* value) const {
    return m_attributes != nullptr && m_attributes->equals(name, value);
}

bool TreeNode::hasAttrMatching(const char* name, const char* pattern) const {
    return m_attributes != nullptr && m_attributes->matches(name, pattern);
}

// ---- References and lifetime ----

void TreeNode::addRef() {
    ++m_refCount;
    if (m_document != nullptr) m_document->addDocRefs(1);
}

int TreeNode::release() {
    // The document's count falls only with a reference really held on this node: otherwise a
    // caller that never took one could bring the count to 0 under another cursor's feet.
    if (m_refCount > 0) {
        --m_refCount;
        if (m_document != nullptr) m_document->dropDocRef();
    }
    return m_refCount;
}

int TreeNode::getDocRefCount() const { return m_document != nullptr ? m_document->getDocRefCount() : 0; }

void TreeNode::deleteTree() { delete getDocumentRoot(); }

bool TreeNode::addChild(TreeNode* node) {
    if (node == nullptr || node->m_parent != nullptr || node->m_document == m_document) return false;
    TreeInfo* old = node->m_document;
    // A parsed document's nodes live in its record's arena, which only a document can take over.
    if (m_document == nullptr && old != nullptr && old->getArena().getBlockCount() > 0) return false;
    const int32_t moved = old != nullptr ? old->getDocRefCount() : 0;
    node->m_document = nullptr;
    // The old record goes with its declaration, stylesheet and prolog; the tree nodes stay. A
    // record that names another root is still that root's and is left to it.
    if (old != nullptr && old->getRoot() == node) {
        if (m_document != nullptr) m_document->getArena().adopt(old->getArena());
        delete old;
    }
    linkChild(node);
    node->setDocumentInfo(m_document);
    // Cursors on nodes of the moved subtree now keep this document alive.
    if (m_document != nullptr) m_document->addDocRefs(moved);
    return true;
}

void TreeNode::linkChild(TreeNode* node) {
    if (m_children == nullptr) {
        // Siblings in markup tend to have the same shape: size the array after the previous one's.
        const int previous = m_prevSibling != nullptr ? m_prevSibling->getChildCount() : 0;
        const int capacity = previous > 0 ? previous : ExtPtrArray::kFirstCapacity;
        void* memory = partMemory(sizeof(ExtPtrArray), m_childrenInArena);
        m_children = memory != nullptr ? new (memory) ExtPtrArray(capacity, kChildrenGrowthStep)
                                       : new ExtPtrArray(capacity, kChildrenGrowthStep);
    }
    TreeNode* last = getLastChild();
    if (m_children->append(node) == 0) return;
    if (last != nullptr) last->m_nextSibling = node;
    node->m_prevSibling = last;
    node->m_nextSibling = nullptr;
    node->m_parent = this;
    node->m_document = m_document;
}

void TreeNode::setDocumentInfo(TreeInfo* info) {
    // Pre-order over the subtree by the parent and sibling links, so no stack is needed at all.
    TreeNode* node = this;
    while (true) {
        node->m_document = info;
        if (node->hasChildren()) {
            node = node->getFirstChild();
            continue;
        }
        while (node != this && node->m_nextSibling == nullptr) node = node->m_parent;
        if (node == this) return;
        node = node->m_nextSibling;
    }
}
