// StreamingBuffer.h: the fixed-capacity byte ring between two pipeline stages.
//
// The upstream stage writes what fits; the downstream stage peeks at the held bytes (two
// regions when they wrap around the end of the memory) and consumes what it passed on. The
// capacity never changes after init, so a stage's memory stays bounded whatever it is fed.
// Invariant: held + free = capacity; the held bytes run from the read position, wrapping.
#pragma once
#include <cstdint>

class StreamingBuffer {
public:
    StreamingBuffer() = default;
    StreamingBuffer(const StreamingBuffer&) = delete;
    StreamingBuffer& operator=(const StreamingBuffer&) = delete;
    virtual ~StreamingBuffer();

    // Empties the ring and gives it n bytes of memory (none when n <= 0 or memory is short).
    void init(int n);
    // Frees the memory; the ring has capacity 0 afterwards.
    void clear();
    // Takes as many of the n bytes as fit; returns how many.
    uint32_t write(const void* src, uint32_t n);
    // The held bytes in order: first, then second (null and 0 when unused).
    void peek(const unsigned char** first, uint32_t* firstLength, const unsigned char** second,
              uint32_t* secondLength) const;
    // Drops up to n held bytes from the front.
    void consume(uint32_t n);

    int getCapacity() const { return m_capacity; }
    int getFree() const { return m_free; }
    int getHeld() const { return m_held; }
    int getReadPosition() const { return m_readPosition; }
    int getWritePosition() const { return m_writePosition; }

private:
    // Copies count bytes to the ring at the write position, wrapping at the end of the memory.
    void copyIn(const unsigned char* src, int count);

    unsigned char* m_memory = nullptr;
    int m_capacity = 0;
    int m_free = 0;
    int m_writePosition = 0;
    int m_held = 0;
    int m_readPosition = 0;
};
