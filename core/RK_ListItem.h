// RK_ListItem.h: a node of the doubly linked RK_List.
//
// A node points at a HashMap entry it does not own; the list owns the node. Links are plain
// pointers kept up by RK_List::appendItem.
#pragma once

class NamedObject;

class RK_ListItem {
public:
    explicit RK_ListItem(NamedObject* object = nullptr) : m_object(object) {}
    RK_ListItem(const RK_ListItem&) = delete;
    RK_ListItem& operator=(const RK_ListItem&) = delete;
    virtual ~RK_ListItem();

    // True when both nodes point at the same entry.
    virtual bool sameObject(const RK_ListItem& other) const;

    NamedObject* getObject() const { return m_object; }
    void setObject(NamedObject* object) { m_object = object; }
    RK_ListItem* getPrevious() const { return m_previous; }
    void setPrevious(RK_ListItem* previous) { m_previous = previous; }
    RK_ListItem* getNext() const { return m_next; }
    void setNext(RK_ListItem* next) { m_next = next; }

private:
    NamedObject* m_object;
    RK_ListItem* m_previous = nullptr;
    RK_ListItem* m_next = nullptr;
};
