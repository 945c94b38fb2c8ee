// RK_List.cpp: appending and tearing down list nodes.
#include "core/RK_List.h"

#include <new>

#include "core/RK_ListItem.h"

RK_List::~RK_List() {
    RK_ListItem* node = m_last;
    while (node != nullptr) {
        // The previous node is read before the delete, because the node cannot be touched
        // afterwards.
        RK_ListItem* previous = node->getPrevious();
        delete node;
        node = previous;
    }
    m_count = 0;
    m_last = nullptr;
    m_first = nullptr;
}

void RK_List::appendItem(RK_ListItem* node) {
    if (node == nullptr) {
        return;
    }
    // The node's old links are overwritten, so a node already in a list must not be appended
    // again.
    node->setPrevious(m_last);
    node->setNext(nullptr);
    if (m_last != nullptr) {
        m_last->setNext(node);
    } else {
        m_first = node;
    }
    m_last = node;
    ++m_count;
}

bool RK_List::appendObject(NamedObject* entry) {
    auto* node = new (std::nothrow) RK_ListItem(entry);
    // When allocation fails, the entry is not wrapped and stays with the caller.
    if (node == nullptr) {
        return false;
    }
    appendItem(node);
    return true;
}
