// Sha1Context.cpp: FIPS 180-1 SHA-1.
//
// Whole blocks are compressed straight from the caller's data; only the ragged head and tail of
// an update pass through the context's block. The message schedule is kept as a 16-word ring
// so that the 80 expanded words never sit in memory at once.
#include "crypto/Sha1Context.h"

#include <bit>
#include <cstring>

#include <string.h>  // explicit_bzero

namespace {

inline uint32_t load32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store32be(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

}  // namespace

// One round with the word schedule expanded on the fly: w[i & 15] holds the word of round i.
#define SHA1_EXPAND(i) \
    (w[(i) & 15] = std::rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define SHA1_ROUND(f, k, a, b, c, d, e, wi) \
    e += std::rotl(a, 5) + f(b, c, d) + (k) + (wi); \
    b = std::rotl(b, 30);
#define SHA1_FIVE(f, k, i, wexpr)                    \
    SHA1_ROUND(f, k, a, b, c, d, e, wexpr((i) + 0))  \
    SHA1_ROUND(f, k, e, a, b, c, d, wexpr((i) + 1))  \
    SHA1_ROUND(f, k, d, e, a, b, c, wexpr((i) + 2))  \
    SHA1_ROUND(f, k, c, d, e, a, b, wexpr((i) + 3))  \
    SHA1_ROUND(f, k, b, c, d, e, a, wexpr((i) + 4))
#define SHA1_LOADED(i) w[(i)]

void Sha1Context::init() {
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_state[4] = 0xC3D2E1F0u;
    m_length = 0;
    m_blockUsed = 0;
}

void Sha1Context::compress(const uint8_t* blocks, size_t count) {
    uint32_t w[16];
    for (; count > 0; --count, blocks += kBlockSize) {
        for (int i = 0; i < 16; ++i) w[i] = load32be(blocks + 4 * i);
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];

        SHA1_FIVE(choose, 0x5A827999u, 0, SHA1_LOADED)
        SHA1_FIVE(choose, 0x5A827999u, 5, SHA1_LOADED)
        SHA1_FIVE(choose, 0x5A827999u, 10, SHA1_LOADED)
        SHA1_ROUND(choose, 0x5A827999u, a, b, c, d, e, w[15])
        SHA1_ROUND(choose, 0x5A827999u, e, a, b, c, d, SHA1_EXPAND(16))
        SHA1_ROUND(choose, 0x5A827999u, d, e, a, b, c, SHA1_EXPAND(17))
        SHA1_ROUND(choose, 0x5A827999u, c, d, e, a, b, SHA1_EXPAND(18))
        SHA1_ROUND(choose, 0x5A827999u, b, c, d, e, a, SHA1_EXPAND(19))

        SHA1_FIVE(parity, 0x6ED9EBA1u, 20, SHA1_EXPAND)
        SHA1_FIVE(parity, 0x6ED9EBA1u, 25, SHA1_EXPAND)
        SHA1_FIVE(parity, 0x6ED9EBA1u, 30, SHA1_EXPAND)
        SHA1_FIVE(parity, 0x6ED9EBA1u, 35, SHA1_EXPAND)

        SHA1_FIVE(majority, 0x8F1BBCDCu, 40, SHA1_EXPAND)
        SHA1_FIVE(majority, 0x8F1BBCDCu, 45, SHA1_EXPAND)
        SHA1_FIVE(majority, 0x8F1BBCDCu, 50, SHA1_EXPAND)
        SHA1_FIVE(majority, 0x8F1BBCDCu, 55, SHA1_EXPAND)

        SHA1_FIVE(parity, 0xCA62C1D6u, 60, SHA1_EXPAND)
        SHA1_FIVE(parity, 0xCA62C1D6u, 65, SHA1_EXPAND)
        SHA1_FIVE(parity, 0xCA62C1D6u, 70, SHA1_EXPAND)
        SHA1_FIVE(parity, 0xCA62C1D6u, 75, SHA1_EXPAND)

        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
        m_state[4] += e;
    }
    explicit_bzero(w, sizeof w);
}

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
