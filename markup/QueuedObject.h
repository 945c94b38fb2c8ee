// QueuedObject.h: one cell of a Queue, pointing at an item it does not own.
#pragma once

class QueuedObject {
public:
    explicit QueuedObject(void* item) : m_item(item) {}
    QueuedObject(const QueuedObject&) = delete;
    QueuedObject& operator=(const QueuedObject&) = delete;
    virtual ~QueuedObject() = default;

    void* getItem() const { return m_item; }
    QueuedObject* getNext() const { return m_next; }
    void setNext(QueuedObject* next) { m_next = next; }

private:
    void* m_item;
    QueuedObject* m_next = nullptr;
};
