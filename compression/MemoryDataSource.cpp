// MemoryDataSource.cpp: hands out a memory block in pieces, or whole and in place.
#include "compression/MemoryDataSource.h"

#include <algorithm>
#include <cstring>

MemoryDataSource::~MemoryDataSource() { m_data = nullptr; }

void MemoryDataSource::setData(const void* p, uint32_t length) {
    m_data = static_cast<const unsigned char*>(p);
    m_length = p != nullptr ? length : 0;
    m_position = 0;
}

bool MemoryDataSource::read(void* buffer, uint32_t n, uint32_t* got) {
    if (buffer != nullptr && buffer == m_data && n == m_length) return takeWholeBlock(got);
    uint32_t k = buffer != nullptr ? std::min(n, m_length - m_position) : 0;
    storeCount(got, k);
    if (k == 0) return false;
    std::memmove(buffer, m_data + m_position, k);
    m_position += k;
    noteBytesRead(k);
    return true;
}

bool MemoryDataSource::takeWholeBlock(uint32_t* got) {
    // Only a fresh source can hand the whole block over; part of it is already gone otherwise.
    if (m_position != 0) {
        storeCount(got, 0);
        return false;
    }
    storeCount(got, m_length);
    m_position = m_length;
    noteBytesRead(m_length);
    return true;
}

bool MemoryDataSource::atEnd() { return m_position >= m_length; }
