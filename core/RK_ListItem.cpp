// RK_ListItem.cpp: the node's virtual operations. Destroying a node leaves its entry alone.
#include "core/RK_ListItem.h"

RK_ListItem::~RK_ListItem() = default;

bool RK_ListItem::sameObject(const RK_ListItem& other) const {
    return m_object == other.m_object;
}
