// OutputDataBuffer.cpp: random-access writes into a caller's DataBuffer.
#include "compression/OutputDataBuffer.h"

#include <cstdint>
#include <cstring>

#include "core/DataBuffer.h"

OutputDataBuffer::OutputDataBuffer(DataBuffer* buffer)
    : m_buffer(buffer), m_position(buffer != nullptr ? buffer->getSize() : 0) {}

OutputDataBuffer::~OutputDataBuffer() { m_buffer = nullptr; }

bool OutputDataBuffer::seekToEnd() {
    if (m_buffer == nullptr) return false;
    m_position = m_buffer->getSize();
    return true;
}

// Nothing is reserved here: the gap up to pos costs memory only once a write really fills it.
bool OutputDataBuffer::seek(uint32_t pos) {
    if (m_buffer == nullptr) return false;
    m_position = pos;
    return true;
}

uint32_t OutputDataBuffer::tell() { return m_buffer != nullptr ? m_position : 0; }

uint32_t OutputDataBuffer::write(const void* data, uint32_t size, uint32_t count) {
    if (data == nullptr || size == 0 || count == 0 || m_buffer == nullptr) return 0;
    uint64_t n = uint64_t(size) * count;
    uint64_t end = uint64_t(m_position) + n;
    // The count returned and the length are 32-bit; a write that would not fit writes nothing.
    if (n > UINT32_MAX || end > UINT32_MAX) return 0;
    // The bytes may be the buffer's own, which growing the buffer would move or free.
    int64_t own = offsetInBuffer(data);
    if (!makeRoomFor(end)) return 0;
    unsigned char* block = m_buffer->getData();
    if (own >= 0) data = block + own;
    uint32_t length = m_buffer->getSize();
    if (m_position > length) std::memset(block + length, 0, m_position - length);
    std::memmove(block + m_position, data, static_cast<size_t>(n));
    m_position = static_cast<uint32_t>(end);
    if (m_position > length) m_buffer->setSize(m_position);
    return static_cast<uint32_t>(n);
}

int64_t OutputDataBuffer::offsetInBuffer(const void* data) const {
    auto address = reinterpret_cast<uintptr_t>(data);
    auto start = reinterpret_cast<uintptr_t>(m_buffer->getData());
    if (m_buffer->getData() == nullptr || address < start || address >= start + m_buffer->getCapacity()) return -1;
    return static_cast<int64_t>(address - start);
}

bool OutputDataBuffer::makeRoomFor(uint64_t end) {
    uint64_t need = end + 8;
    if (need > UINT32_MAX) need = UINT32_MAX;
    // A borrowed block is the lender's memory, possibly read-only: overwriting it in place would
    // change bytes we were never given. Growing past its capacity makes the buffer copy it.
    if (m_buffer->isBorrowed() && need <= m_buffer->getCapacity()) need = uint64_t(m_buffer->getCapacity()) + 1;
    if (m_buffer->getCapacity() >= need && m_buffer->getData() != nullptr) return true;
    uint64_t grown = need + need / 2;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    if (m_buffer->ensureCapacity(static_cast<uint32_t>(grown))) return true;
    return m_buffer->ensureCapacity(static_cast<uint32_t>(need));
}
