// CipherBlockBuffer.h: the buffer that the block operations of the ciphers exchange.
//
// Its block is always a whole number of 16-byte blocks. A new block is zero-filled, so padding
// never carries stale memory, and a released block is wiped, since it may hold plain text.
#pragma once
#include <cstdint>

class CipherBlockBuffer {
public:
    CipherBlockBuffer() = default;
    CipherBlockBuffer(const CipherBlockBuffer&) = delete;
    CipherBlockBuffer& operator=(const CipherBlockBuffer&) = delete;
    virtual ~CipherBlockBuffer();

    // Replaces the block by a zero-filled one of n rounded up to a multiple of 16 (0 stays 0);
    // the data length becomes 0. Null for a size of 0, a negative one or one that cannot be had.
    uint8_t* allocate(int n);
    // Frees (and wipes) the block; pointer null, lengths 0.
    void release();

    uint8_t* m_data = nullptr;
    int32_t m_dataLength = 0;
    int32_t m_blockSize = 0;
};
