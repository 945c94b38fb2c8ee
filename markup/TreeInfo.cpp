// TreeInfo.cpp: the document record's owned parts and its reference count.
#include "markup/TreeInfo.h"

#include "core/StringBuffer.h"
#include "markup/TreeNode.h"

TreeInfo::~TreeInfo() {
    setDeclaration(nullptr);
    setStylesheet(nullptr);
    setProlog(nullptr);
}

void TreeInfo::setDeclaration(TreeNode* declaration) {
    if (declaration == m_declaration) return;
    // Each is the root of a one-node document of its own, which goes with it.
    delete m_declaration;
    m_declaration = declaration;
}

void TreeInfo::setStylesheet(TreeNode* stylesheet) {
    if (stylesheet == m_stylesheet) return;
    delete m_stylesheet;
    m_stylesheet = stylesheet;
}

void TreeInfo::setProlog(StringBuffer* prolog) {
    if (prolog == m_prolog) return;
    delete m_prolog;
    m_prolog = prolog;
}

void TreeInfo::addDocRefs(int32_t count) {
    if (count > 0) m_docRefCount += count;
}

void TreeInfo::dropDocRef() {
    if (m_docRefCount > 0) --m_docRefCount;
}
