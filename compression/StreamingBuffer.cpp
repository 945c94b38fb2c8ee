// StreamingBuffer.cpp: the ring under every pipeline stage's input.
#include "compression/StreamingBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

StreamingBuffer::~StreamingBuffer() { clear(); }

// Any earlier memory is freed first. If allocation fails, capacity stays 0, so every later write
// takes 0 bytes.
void StreamingBuffer::init(int n) {
    clear();
    if (n <= 0) return;
    m_memory = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n)));
    if (m_memory == nullptr) return;
    m_capacity = m_free = n;
}

void StreamingBuffer::clear() {
    std::free(m_memory);
    m_memory = nullptr;
    m_capacity = m_free = m_writePosition = m_held = m_readPosition = 0;
}

uint32_t StreamingBuffer::write(const void* src, uint32_t n) {
    if (src == nullptr) return 0;
    // At most m_free bytes are taken, so held plus free keeps matching capacity however much is
    // offered.
    int k = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(m_free), n));
    if (k == 0) return 0;
    if (m_held == 0) {
        // An empty ring starts over at the front, which keeps the held bytes in one region.
        m_readPosition = 0;
        m_writePosition = 0;
    }
    copyIn(static_cast<const unsigned char*>(src), k);
    m_held += k;
    m_free -= k;
    return static_cast<uint32_t>(k);
}

void StreamingBuffer::copyIn(const unsigned char* src, int count) {
    // Example: capacity 10, write position 8 and 5 bytes: 2 bytes go to offsets 8-9, 3 go to 0-2,
    // and the write position ends at 3.
    int tail = std::min(count, m_capacity - m_writePosition);
    std::memcpy(m_memory + m_writePosition, src, static_cast<size_t>(tail));
    if (count > tail) std::memcpy(m_memory, src + tail, static_cast<size_t>(count - tail));
    m_writePosition = (m_writePosition + count) % m_capacity;
}

void StreamingBuffer::peek(const unsigned char** first, uint32_t* firstLength, const unsigned char** second,
                           uint32_t* secondLength) const {
    *first = *second = nullptr;
    *firstLength = *secondLength = 0;
    if (m_held == 0) return;
    // Example: capacity 10, read position 8 and 5 bytes held: first covers offsets 8-9 (2 bytes)
    // and second covers 0-2 (3 bytes).
    int head = std::min(m_held, m_capacity - m_readPosition);
    *first = m_memory + m_readPosition;
    *firstLength = static_cast<uint32_t>(head);
    if (m_held > head) {
        *second = m_memory;
        *secondLength = static_cast<uint32_t>(m_held - head);
    }
}

void StreamingBuffer::consume(uint32_t n) {
    int k = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(m_held), n));
    if (k == 0) return;
    // The modulo cannot divide by zero: k is nonzero only when bytes are held, which needs a
    // nonzero capacity.
    m_readPosition = (m_readPosition + k) % m_capacity;
    m_held -= k;
    m_free += k;
}
