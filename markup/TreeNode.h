// TreeNode.h: one element of an XML document tree, and the XML parser and writer over such trees.
//
// A node owns its tag, content, attributes and children; deleting a node deletes its subtree, and
// deleting a document's root also deletes the document record (TreeInfo). Trees are deleted from
// the root (deleteTree). Cursors (ClsXml) keep documents alive through reference counts: each
// reference is counted on its node and on the document, and the document goes when its count is
// back at 0.
//
// Nothing here recurses per level of nesting: teardown, search, moving subtrees, parsing and
// writing walk with explicit stacks, queues or the sibling links, so a document may nest as deep
// as its text does.
//
// The parser takes the nodes of a long text, their attribute sets and children arrays and the
// first piece of each one's text from the document record's arena (NodeArena), which goes with
// the record: deleting such a node runs its destructor and leaves the memory to the arena. Nodes
// made through the operations here come from the heap. Either kind is deleted the same way.
//
// The parser is lenient (TreeNodeParse.cpp): it never rejects a text, end tags close the innermost
// open element whatever their name, and the problems it notices are logged. The writer
// (TreeNodeWrite.cpp) owns the system's XML text form: CR LF line ends, no empty-element tags.
// Files are converted to UTF-8 before parsing when a byte-order mark or the declaration names
// another encoding (TreeNodeFile.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class AttributeSet;
class DataBuffer;
class ExtPtrArray;
class LogBase;
class ParseEngine;
class ProgressMeter;
class TreeInfo;

class TreeNode : public TolvaneObject {
public:
    static constexpr int kContentCapacity = 120;
    static constexpr int kChildrenGrowthStep = 5;
    static constexpr int kPrologCapacity = 2000;
    // Tags shorter than this are kept in the node itself.
    static constexpr size_t kInlineTagBytes = 16;

    // A detached node: no document and no parent. Texts are stored only when not null or empty.
    TreeNode(const char* tag, const char* content);
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    // Frees the subtree without unlinking the node from its parent; deletes the document record
    // when this node is its root.
    ~TreeNode() override;
    // Deleting a node destroys it, gives its memory back unless it came from its document's
    // arena, and only then deletes the document record of a root, which may hold that memory.
    static void operator delete(TreeNode* node, std::destroying_delete_t);

    // ---- Construction: each returns the new node ----
    static TreeNode* createDocument(const char* tag);
    static TreeNode* createDocumentWithContent(const char* tag, const char* content);
    // A null parent makes a new document.
    static TreeNode* newChild(TreeNode* parent, const char* tag);
    static TreeNode* newChildWithContent(TreeNode* parent, const char* tag, const char* content);

    // ---- Tag, content and the CDATA flag ----
    const char* getTag() const;  // "" when none
    void setTag(const char* text);
    void setTagText(const char* text) { setTag(text); }
    const char* getContent() const;  // "" when none
    int getContentLength() const;
    void setContent(const char* text);     // null empties an existing content
    void appendContent(const char* text);  // null or "" does nothing
    StringBuffer* getContentBuffer();      // created empty when missing
    bool getCdata() const { return m_cdata != 0; }
    void setCdata(bool flag) { m_cdata = flag ? 1 : 0; }

    // ---- Navigation ----
    TreeNode* getParent() const { return m_parent; }
    TreeNode* getNextSibling() const { return m_nextSibling; }
    TreeNode* getPrevSibling() const { return m_prevSibling; }
    TreeNode* getFirstChild() const;
    TreeNode* getLastChild() const;
    int getChildCount() const;
    TreeNode* getChild(int index) const;
    // The root of the node's document; for a detached node its topmost ancestor.
    TreeNode* getDocumentRoot() const;
    TreeInfo* getDocument() const { return m_document; }

    // ---- Search ----
    // The n-th child (from 0) tagged exactly `tag`.
    TreeNode* findChildByTag(int n, const char* tag) const;
    TreeNode* findChildWithAttr(const char* tag, const char* name, const char* pattern) const;
    // Appends the contents of the subtree's elements tagged `tag`, in level order, joined by single
    // spaces; elements tagged with a name of the '|'-separated `skipList` are not descended into.
    void collectContentByTag(const char* tag, StringBuffer& out, const char* skipList) const;

    // ---- Attributes ----
    AttributeSet* getAttributes() const { return m_attributes; }
    void addAttribute(const char* name, const char* value);
    // Replaces every attribute of that name by one at the end.
    void setAttribute(const char* name, const char* value);
    void removeAttribute(const char* name);
    bool getAttribute(const char* name, StringBuffer& out) const;
    bool hasAttrWithValue(const char* name, const char* value) const;
    bool hasAttrMatching(const char* name, const char* pattern) const;

    // ---- References and lifetime ----
    void addRef();
    // Gives back one reference held on this node and returns the node's count afterwards. A node
    // nobody holds changes nothing, so a release by a non-holder cannot free a document that
    // others still hold.
    int release();
    int getRefCount() const { return m_refCount; }
    int getDocRefCount() const;
    // Deletes the document's root, with the whole tree and its record.
    void deleteTree();
    // Moves `node` (a root, or a detached node) with its subtree under this node as the last child.
    // Its old document record goes, and its references now count in this document. False, nothing
    // changed, when `node` has a parent or already belongs to this document, or when this node has
    // no document to take over the memory of a parsed one.
    bool addChild(TreeNode* node);
    // Points this node and every node below it at `info`.
    void setDocumentInfo(TreeInfo* info);

    // ---- Parsing (TreeNodeParse.cpp, TreeNodeFile.cpp) ----
    // Parses the scanner's text from its position. `root` receives the document's root, or null
    // when there was no element; the result is false only then. A null log keeps no messages.
    // With `trim`, white space around each text piece is dropped.
    static bool parse(ParseEngine& scanner, LogBase* log, ProgressMeter* meter, TreeNode*& root, bool trim);
    static bool parseText(const StringBuffer& text, LogBase* log, ProgressMeter* meter, TreeNode*& root, bool trim);
    // Loads the file and converts it to UTF-8 (detectEncoding).
    static bool loadFileBytes(const char* path, DataBuffer& bytes, LogBase* log);
    // Converts the bytes of an XML file to UTF-8 in place, following a byte-order mark or the
    // declared encoding. False only when there are no bytes.
    static bool detectEncoding(DataBuffer& bytes, LogBase* log);
    static bool parseFile(const char* path, LogBase* log, ProgressMeter* meter, TreeNode*& root, bool trim);
    // Reads the pseudo-attributes of a declaration or stylesheet instruction into `node` and moves
    // past its '>'.
    static void parseDeclAttributes(ParseEngine& scanner, TreeNode* node, LogBase* log);
    // Replaces the document's prolog text; null or "" leaves none.
    void setPrologText(const char* text);

    // ---- Writing (TreeNodeWrite.cpp) ----
    // Appends the node and its subtree as XML text; `index` is its position among its siblings,
    // 0 for the node a caller starts from. The document's declaration, stylesheet and prolog come
    // first when the node is the document's root.
    void serialize(StringBuffer& out, int index);
    void writeStartTag(StringBuffer& out) const;
    void writeContent(StringBuffer& out) const;
    void writeEndTag(StringBuffer& out) const;
    // The declaration's "encoding" (or "standalone") value; `found` false when there is none.
    void getEncoding(StringBuffer& out, bool& found) const;
    void getStandalone(StringBuffer& out, bool& found) const;
    // Sets the declared encoding, creating a declaration with version="1.0" when there is none.
    // Every encoding attribute goes, whatever the case of its name, and the new one is added last.
    void setEncoding(const char* name);
    // Whether the declaration holds exactly one encoding attribute, the case of its name ignored.
    bool declaresEncodingOnce() const;

private:
    class XmlParser;

    // The charset named by the first declaration in the prolog of `size` bytes of text, found and
    // read as the parser finds and reads it (never inside a comment, an instruction or a DOCTYPE);
    // "" when there is none. One pass, which stops at the first encoding name.
    static void readDeclaredEncoding(const char* text, size_t size, StringBuffer& encoding);

    // Appends `node` as the last child (the linking steps of addChild) and points it at this
    // node's document.
    void linkChild(TreeNode* node);
    bool hasChildren() const;
    // The content as it stands, wherever it is held.
    std::string_view contentView() const;
    // The content as a buffer of its own, made from the parsed text when there is one.
    StringBuffer& contentBuffer(int capacity);
    // Replaces the tag by `length` bytes; 0 leaves none.
    void setTagBytes(const char* bytes, size_t length);
    std::string_view tagView() const {
        return m_tag != nullptr ? std::string_view(m_tag, m_tagLength) : std::string_view();
    }
    bool tagIs(const char* text) const { return tagView() == text; }
    // Deletes the nodes below this one, children before their parents, by the links.
    void deleteChildren();
    // Writes the declaration, stylesheet and prolog when this node is its document's root.
    void writeDocumentHead(StringBuffer& out);
    // Creates the attribute set when missing.
    AttributeSet& attributeSet();
    // Room for a part (attribute set, children array) of a node that lives in its document's
    // arena, which then holds the part too; null for other nodes, whose parts come from the heap.
    void* partMemory(size_t bytes, uint8_t& inArena);
    template <typename Part>
    static void releasePart(Part*& part, uint8_t& inArena);

    // Nodes are many and small. A short tag is kept in the node's own bytes, a longer one in a
    // block of its own. The parser places nodes, and the first piece of each one's text, in the
    // document's arena; the content becomes a buffer of its own when it is edited or grows.
    TreeInfo* m_document = nullptr;
    char* m_tag = nullptr;  // null, m_tagInline or a malloc'd block
    uint32_t m_tagLength = 0;
    char m_tagInline[kInlineTagBytes];
    AttributeSet* m_attributes = nullptr;
    std::unique_ptr<StringBuffer> m_content;
    const char* m_parsedContent = nullptr;  // in the arena; used while m_content is null
    uint32_t m_parsedContentLength = 0;
    int32_t m_refCount = 0;
    uint8_t m_cdata = 0;
    uint8_t m_inArena = 0;  // this node, its attribute set and its children array, when made
    uint8_t m_attributesInArena = 0;
    uint8_t m_childrenInArena = 0;
    ExtPtrArray* m_children = nullptr;
    TreeNode* m_parent = nullptr;
    TreeNode* m_nextSibling = nullptr;
    TreeNode* m_prevSibling = nullptr;
};
