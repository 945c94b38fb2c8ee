// Queue.h: a small first-in first-out list of untyped items, for breadth-first walks of trees.
//
// The queue owns its cells and never the items: deleting it frees what cells remain and leaves
// the items alone.
#pragma once

class QueuedObject;

class Queue {
public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    virtual ~Queue();

    void push(void* item);
    void* pop();  // null when the queue is empty
    bool hasItems() const { return m_head != nullptr; }
    void dropHead();

private:
    QueuedObject* m_head = nullptr;
    QueuedObject* m_tail = nullptr;
};
