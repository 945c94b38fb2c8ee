// CacheFileDir.cpp: reading and writing the bucket-file directory.
#include "http/CacheFileDir.h"

#include "compression/MemoryData.h"
#include "core/DataBuffer.h"
#include "http/CacheBytes.h"

using cachebytes::get32;

// The directory is emptied first, so any false return leaves it with no slots and a capacity of 0.
bool CacheFileDir::loadFrom(const unsigned char* head, uint64_t fileSize) {
    m_slots.clear();
    m_capacity = 0;
    if (head == nullptr) return false;
    uint32_t capacity = get32(head);
    uint32_t count = get32(head + 4);
    // Only a capacity of exactly 10 is accepted; a larger count would read slots beyond the
    // 88-byte head.
    if (capacity != kCapacity || count > capacity) return false;
    std::vector<Slot> slots;
    for (uint32_t i = 0; i < count; ++i) {
        Slot slot{get32(head + 8 + 8 * i), get32(head + 12 + 8 * i)};
        // Each slot must point at or after byte 88 and before fileSize; one bad slot rejects the
        // whole directory.
        if (slot.offset < kFirstEntry || static_cast<uint64_t>(slot.offset) >= fileSize) return false;
        slots.push_back(slot);
    }
    m_capacity = capacity;
    // Slots are collected in a local vector and swapped in only after every one has passed.
    m_slots.swap(slots);
    return true;
}

bool CacheFileDir::loadFromMemory(MemoryData& image, uint64_t fileSize) {
    return loadFrom(image.getRange(0, kFirstEntry), fileSize);
}

bool CacheFileDir::loadFromBytes(const DataBuffer& file) {
    // loadFrom reads 88 bytes from the pointer, so a shorter buffer is refused here.
    if (file.getSize() < kFirstEntry) {
        m_slots.clear();
        m_capacity = 0;
        return false;
    }
    return loadFrom(file.getData(), file.getSize());
}

bool CacheFileDir::writeFresh(DataBuffer& out, uint32_t crc) {
    // Zero-initialised, so slots 1 to 9 stay all zero.
    unsigned char head[kFirstEntry] = {};
    cachebytes::put32(head, kCapacity);
    cachebytes::put32(head + 4, 1);
    cachebytes::put32(head + 8, kFirstEntry);
    cachebytes::put32(head + 12, crc);
    return out.append(head, kFirstEntry);
}
