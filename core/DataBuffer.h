// DataBuffer.h: the library's growable byte buffer.
//
// Message bodies, conversion output, compressed and enciphered data and file contents travel in
// it. It keeps no terminator and may work on memory it does not own (borrowData): a borrowed
// block is never freed by the buffer, and the first growth copies it into an owned block.
// `append` grows by at least 20000 bytes because network reads and coders append many small
// pieces; `appendExact` and `ensureCapacity` allocate exactly, for sizes known in advance.
//
// Content operations check the magic byte first and stop the process when the object is
// corrupt. Operations that can fail for want of memory, or because a size would not fit the
// 32-bit fields, return false and leave the content as it was.
#pragma once
#include <cstdint>

#include "core/CorruptObject.h"

class StringBuffer;

class DataBuffer {
public:
    DataBuffer();
    explicit DataBuffer(uint32_t size);  // an owned block of `size` zero bytes, length 0
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;
    virtual ~DataBuffer();

    // Plain accessors (no guard).
    unsigned char* getData() const { return m_data; }
    uint32_t getSize() const { return m_length; }
    uint32_t getCapacity() const { return m_capacity; }
    bool isBorrowed() const { return m_borrowed; }
    unsigned char* getDataAt(int64_t index) const;
    unsigned char* getDataNonNull();  // allocates a zeroed 4-byte block when there is none

    // Size and content.
    void clear();                 // no guard
    void shorten(uint32_t count);  // no guard
    void setSize(uint32_t size);   // no guard; at most the capacity
    void removeFront(uint32_t count);
    bool appendByte(unsigned char byte);
    bool append(const void* bytes, uint32_t count);
    bool appendExact(const void* bytes, uint32_t count);
    bool appendStringBuffer(const StringBuffer& text);
    bool appendBuffer(const DataBuffer& other);
    bool appendUtf16z(const char16_t* text);
    bool ensureCapacity(uint32_t capacity);
    bool is7bit() const;
    bool appendHexTo(StringBuffer& out) const;
    // `out` is emptied and receives the bytes, read as UTF-16LE, in UTF-8. Defined in core_text
    // (BufferConversions.cpp), since it converts through charset/.
    bool getUtf16AsUtf8(StringBuffer& out) const;

    // Padding to a 16-byte boundary for the block ciphers: scheme 0 repeats the pad length,
    // scheme 1 is random bytes ending in the pad length, scheme 2 is random bytes only.
    bool addPadding(int scheme);
    void removePadding(int scheme);

    // Ownership transfer. `adoptData` takes a malloc'd block; `borrowData` wraps memory that
    // stays the caller's.
    void adoptData(void* block, uint32_t size);
    void adoptBytes(void* block, uint32_t size) { adoptData(block, size); }
    void borrowData(void* block, uint32_t size);
    void takeFrom(DataBuffer& other);
    void takeFromOrClear(DataBuffer* other);
    void forgetData();  // no guard

private:
    void checkMagic() const {
        if (m_magic != kAliveMagic) [[unlikely]]
            abortOnCorruptObject("DataBuffer");
    }
    void releaseBlock();
    bool reallocate(uint64_t capacity);
    // Appends `count` bytes, growing the block to `grownCapacity` when they do not fit.
    bool appendGrowingTo(const void* bytes, uint32_t count, uint64_t grownCapacity);

    static constexpr uint8_t kAliveMagic = 0xDB;

    uint8_t m_magic;
    bool m_borrowed;
    unsigned char* m_data;
    uint32_t m_length;
    uint32_t m_capacity;   // what the growth rules give; callers may write up to here
    uint32_t m_allocated;  // the real size of an owned block, at least the capacity
};
