// Sha1Context.cpp: FIPS 180-1 SHA-1.
//
// Whole blocks are compressed straight from the caller's data; only the ragged head and tail of
// an update pass through the context's block. The compression itself is in Sha1Compress.
#include "crypto/Sha1Context.h"

#include <cstring>

#include <string.h>  // explicit_bzero

#include "crypto/Sha1Compress.h"

namespace {

inline void store32be(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

void Sha1Context::init() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_length = 0;
    m_blockUsed = 0;
}

void Sha1Context::compress(const uint8_t* blocks, size_t count) { sha1::compress(m_state, blocks, count); }

void Sha1Context::update(const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0) return;
    m_length += length;
    if (m_blockUsed > 0) {
        size_t take = kBlockSize - m_blockUsed;
        if (take > length) take = length;
        std::memcpy(m_block + m_blockUsed, data, take);
        m_blockUsed += take;
        data += take;
        length -= take;
        if (m_blockUsed < kBlockSize) return;
        compress(m_block, 1);
        m_blockUsed = 0;
    }
    size_t whole = length / kBlockSize;
    if (whole > 0) compress(data, whole);
    data += whole * kBlockSize;
    length -= whole * kBlockSize;
    if (length > 0) {
        std::memcpy(m_block, data, length);
        m_blockUsed = length;
    }
}

void Sha1Context::finish(uint8_t* digest20) {
    // The bit count wraps modulo 2^64 as the standard asks; shifting the 64-bit byte count
    // cannot overflow a narrower type on the way.
    uint64_t bits = m_length << 3;
    m_block[m_blockUsed++] = 0x80;
    if (m_blockUsed > kBlockSize - 8) {
        std::memset(m_block + m_blockUsed, 0, kBlockSize - m_blockUsed);
        compress(m_block, 1);
        m_blockUsed = 0;
    }
    std::memset(m_block + m_blockUsed, 0, kBlockSize - 8 - m_blockUsed);
    store32be(m_block + 56, static_cast<uint32_t>(bits >> 32));
    store32be(m_block + 60, static_cast<uint32_t>(bits));
    compress(m_block, 1);
    if (digest20 != nullptr) {
        for (int i = 0; i < 5; ++i) store32be(digest20 + 4 * i, m_state[i]);
    }
    wipe();
}

void Sha1Context::wipe() {
    explicit_bzero(m_state, sizeof m_state);
    explicit_bzero(m_block, sizeof m_block);
    m_length = 0;
    m_blockUsed = 0;
}
