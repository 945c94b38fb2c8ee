// MemoryDataSink.cpp: a sink that holds bytes in its ring until the owning stage drains them.
#include "compression/MemoryDataSink.h"

MemoryDataSink::~MemoryDataSink() = default;

bool MemoryDataSink::write(const void* data, uint32_t n) {
    if (data == nullptr) return n == 0;
    uint32_t taken = m_ring.write(data, n);
    noteBytesWritten(taken);
    return taken == n;
}

uint32_t MemoryDataSink::pendingCount() { return static_cast<uint32_t>(m_ring.getHeld()); }

bool MemoryDataSink::room(uint32_t* out) {
    uint32_t space = static_cast<uint32_t>(m_ring.getFree());
    if (out != nullptr) *out = space;
    return space > 0;
}
