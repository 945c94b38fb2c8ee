// Queue.cpp: the queue's linked cells.
#include "markup/Queue.h"

#include "markup/QueuedObject.h"

// Frees only the remaining cells; the items they point at are left to their owners.
Queue::~Queue() {
    while (m_head != nullptr) dropHead();
}

void Queue::push(void* item) {
    auto* cell = new QueuedObject(item);
    if (m_tail != nullptr) m_tail->setNext(cell);
    else m_head = cell;
    m_tail = cell;
}

void* Queue::pop() {
    if (m_head == nullptr) return nullptr;
    void* item = m_head->getItem();
    dropHead();
    return item;
}

void Queue::dropHead() {
    QueuedObject* head = m_head;
    if (head == nullptr) return;
    m_head = head->getNext();
    // Clearing the tail when the last cell goes lets the next push set the head again.
    if (m_head == nullptr) m_tail = nullptr;
    delete head;
}
