// RK_List.h: the doubly linked list that holds one HashMap bucket.
//
// New nodes go at the end, and walks start at the newest node and follow the previous links.
// The list owns its nodes (destroying it deletes them, newest first) but not the entries they
// point at: the HashMap deletes those itself.
#pragma once
#include <cstdint>

class NamedObject;
class RK_ListItem;

class RK_List {
public:
    RK_List() = default;
    RK_List(const RK_List&) = delete;
    RK_List& operator=(const RK_List&) = delete;
    virtual ~RK_List();

    // Links `node` in as the newest node and takes ownership of it; null is ignored.
    void appendItem(RK_ListItem* node);
    // A new node pointing at `entry`, appended; false when no node could be had.
    bool appendObject(NamedObject* entry);

    int getCount() const { return m_count; }
    RK_ListItem* getFirst() const { return m_first; }  // the oldest node
    RK_ListItem* getLast() const { return m_last; }    // the newest node

private:
    // Kept for the list's documented layout; nothing in the library locks a list, so it is
    // never read and stays 0.
    [[maybe_unused]] int32_t m_lockWord = 0;
    int32_t m_count = 0;
    RK_ListItem* m_last = nullptr;
    RK_ListItem* m_first = nullptr;
};
