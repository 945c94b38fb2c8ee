// ClsXml.h: the XML component, a cursor on one element of a document tree.
//
// A cursor loads XML from text or a file, saves it to a file in the charset its declaration
// names, reads and edits the current element, walks to parents, children and siblings, and
// creates children. Several cursors may point into one document: each holds one reference on
// its element, counted in the document, and the last one to let go deletes the document. A new
// cursor starts on a fresh document whose root is tagged "unnamed".
//
// Texts are 8-bit: UTF-8 for documents loaded from files and for loadXmlText, otherwise what
// the caller passes. Cursors returned by newChild, firstChild, findChild, findChildWithAttr and
// wrapNode belong to the caller.
#pragma once

#include "core/ClsBase.h"

class StringBuffer;
class TreeNode;
class XString;

class ClsXml : public ClsBase {
public:
    ClsXml();
    ~ClsXml() override;

    // Operations with a log context of their own.
    bool LoadXml(const char* text);
    bool LoadXmlFile(const char* path, bool trim);
    bool SaveXml(const char* path);

    bool loadXmlText(XString& text);

    const char* getTag() const;  // "" when none
    bool setTag(const char* text);
    const char* getContent() const;  // "" when none
    bool setContent(const char* text);

    // The name is trimmed, except for setAttribute.
    bool getAttrValue(const char* name, StringBuffer& out) const;
    int getAttrInt(const char* name) const;  // 0 when missing or not a number
    bool hasAttrWithValue(const char* name, const char* value) const;
    bool addAttribute(const char* name, const char* value);
    bool setAttribute(const char* name, const char* value);
    bool setAttributeInt(const char* name, int number);

    // A child of the current element; the tag is trimmed and its spaces become '_'.
    ClsXml* newChild(const char* tag, const char* content);
    void appendChild(const char* tag, const char* content);
    ClsXml* createChild(const char* tag, const char* content);
    // The contents of the subtree's elements tagged `tag` in level order, joined by single
    // spaces, not descending into elements named in the '|'-separated skip list.
    void getContentsByTag(const char* tag, StringBuffer& out, const char* skipList) const;

    // False (the cursor stays) at the edges of the tree.
    bool moveToParent();
    bool moveToFirstChild();
    bool moveToNextSibling();
    ClsXml* firstChild() const;
    ClsXml* findChild(const char* tag) const;
    ClsXml* findChildWithAttr(const char* tag, const char* name, const char* pattern) const;

    // A new cursor holding a reference on `node`; with null, one on a fresh "unnamed" document.
    static ClsXml* wrapNode(TreeNode* node);
    // Lets go of the current element; the document goes when no reference is left on it.
    void releaseNode();
    // The current element (null only after releaseNode).
    TreeNode* getNode() const { return m_node; }

private:
    bool loadRoot(TreeNode* root);
    bool saveTo(const char* path);
    void moveTo(TreeNode* target);

    TreeNode* m_node;
};
