// CacheFileDir.h: the directory at the start of a bucket file: capacity, count, and one
// {entry offset, key CRC} slot per entry.
//
// A directory is accepted only when it is one this cache writes: capacity 10, a count of at most
// 10, and every slot pointing at or after the first entry and inside the file. Anything else is
// a damaged file, which reads as empty and is started afresh by the next write.
#pragma once
#include <cstdint>
#include <vector>

class DataBuffer;
class MemoryData;

class CacheFileDir {
public:
    static constexpr uint32_t kCapacity = 10;
    static constexpr uint32_t kFirstEntry = 8 + 8 * kCapacity;  // 88

    struct Slot {
        uint32_t offset = 0;
        uint32_t crc = 0;
    };

    CacheFileDir() = default;
    virtual ~CacheFileDir() = default;

    // From a file image of `fileSize` bytes; false (the directory then empty) when it is damaged.
    bool loadFromMemory(MemoryData& image, uint64_t fileSize);
    bool loadFromBytes(const DataBuffer& file);

    uint32_t getCount() const { return static_cast<uint32_t>(m_slots.size()); }
    uint32_t getCapacity() const { return m_capacity; }
    const Slot& slotAt(uint32_t i) const { return m_slots[i]; }

    // Writes a fresh directory holding one slot, {88, crc}, and nine zero slots.
    static bool writeFresh(DataBuffer& out, uint32_t crc);

private:
    bool loadFrom(const unsigned char* head, uint64_t fileSize);

    uint32_t m_capacity = 0;
    std::vector<Slot> m_slots;
};
