// ParseBuffer.cpp: the staging block; a failed allocation leaves a buffer of capacity 0.
#include "http/ParseBuffer.h"

#include <cstdlib>
#include <cstring>

// calloc zero-fills the block, so it starts out holding an empty string. A failed allocation
// leaves m_data null, and dropFront then does nothing.
ParseBuffer::ParseBuffer()
    : m_data(static_cast<unsigned char*>(std::calloc(kCapacity, 1))),
      m_length(0),
      m_capacity(m_data != nullptr ? kCapacity : 0),
      m_limit(kLimit) {}

ParseBuffer::~ParseBuffer() { std::free(m_data); }

// A negative n is ignored. Example: with length 10 and n 4, six bytes move to the front, the
// length becomes 6 and a 0 is written at index 6.
void ParseBuffer::dropFront(int n) {
    if (m_data == nullptr) return;
    if (n < 0) return;
    if (n >= m_length) {
        m_length = 0;
        m_data[0] = 0;
        return;
    }
    std::memmove(m_data, m_data + n, static_cast<size_t>(m_length - n));
    m_length -= n;
    m_data[m_length] = 0;
}

void ParseBuffer::clear() {
    if (m_length > 0) dropFront(m_length);
}
