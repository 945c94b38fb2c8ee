// TreeInfo.h: the record that every node of one XML document points at.
//
// It names the document's root element, holds what stands before the root in the text (the XML
// declaration and the stylesheet instruction, each as a one-node document of its own, and the
// prolog text of DOCTYPE declarations and other instructions), and counts the references that
// cursors hold on the document's nodes. The root owns this record; the record owns the
// declaration, the stylesheet and the prolog, never the root, and the arena from which the
// parser took the document's nodes, so the record goes after the last of them.
#pragma once

#include <cstdint>

#include "core/TolvaneObject.h"
#include "markup/NodeArena.h"

class StringBuffer;
class TreeNode;

class TreeInfo : public TolvaneObject {
public:
    TreeInfo() = default;
    TreeInfo(const TreeInfo&) = delete;
    TreeInfo& operator=(const TreeInfo&) = delete;
    ~TreeInfo() override;

    TreeNode* getRoot() const { return m_root; }
    void setRoot(TreeNode* root) { m_root = root; }

    // The setters take ownership and delete what they replace.
    TreeNode* getDeclaration() const { return m_declaration; }
    void setDeclaration(TreeNode* declaration);
    TreeNode* getStylesheet() const { return m_stylesheet; }
    void setStylesheet(TreeNode* stylesheet);
    StringBuffer* getProlog() const { return m_prolog; }
    void setProlog(StringBuffer* prolog);

    // The sum of the references held on the document's nodes; never below 0.
    int32_t getDocRefCount() const { return m_docRefCount; }
    void addDocRefs(int32_t count);
    void dropDocRef();

    NodeArena& getArena() { return m_arena; }

private:
    TreeNode* m_root = nullptr;
    TreeNode* m_declaration = nullptr;
    TreeNode* m_stylesheet = nullptr;
    StringBuffer* m_prolog = nullptr;
    int32_t m_docRefCount = 0;
    NodeArena m_arena;
};
