// Sha1Compress.cpp: the SHA-1 compression function, portable and on the x86 SHA extensions.
//
// The portable form keeps the message schedule as a 16-word ring so that the 80 expanded words
// never sit in memory at once. The extension form does four rounds per instruction; its message
// schedule runs on 4-word groups, W[i] = msg2(msg1(W[i-4], W[i-3]) ^ W[i-2], W[i-1]).
#include "crypto/Sha1Compress.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QUILLMARK_SHA1_X86 1
#endif

namespace {

inline uint32_t load32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

}  // namespace

// One round with the word schedule expanded on the fly: w[i & 15] holds the word of round i.
#define SHA1_EXPAND(i) \
    (w[(i) & 15] = std::rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define SHA1_ROUND(f, k, a, b, c, d, e, wi)         \
    e += std::rotl(a, 5) + f(b, c, d) + (k) + (wi); \
    b = std::rotl(b, 30);
#define SHA1_FIVE(f, k, i, wexpr)                   \
    SHA1_ROUND(f, k, a, b, c, d, e, wexpr((i) + 0)) \
    SHA1_ROUND(f, k, e, a, b, c, d, wexpr((i) + 1)) \
    SHA1_ROUND(f, k, d, e, a, b, c, wexpr((i) + 2)) \
    SHA1_ROUND(f, k, c, d, e, a, b, wexpr((i) + 3)) \
    SHA1_ROUND(f, k, b, c, d, e, a, wexpr((i) + 4))
#define SHA1_LOADED(i) w[(i)]

namespace sha1 {

void compressPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
    uint32_t w[16];
    for (; count > 0; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i) w[i] = load32be(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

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

        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
    // The last block's words may be message bytes; leave none of them on the stack.
    for (uint32_t& word : w) *static_cast<volatile uint32_t*>(&word) = 0;
}

#if QUILLMARK_SHA1_X86

bool hasShaExtensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}

namespace {

// Four rounds of group i (0 to 19); the function and constant change every five groups, and
// the instruction takes them as an immediate.
__attribute__((target("sha,sse4.1"))) inline __m128i fourRounds(__m128i abcd, __m128i e, int group) {
    switch (group / 5) {
        case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
        case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
        case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
        default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

}  // namespace

__attribute__((target("sha,sse4.1,ssse3"))) void compressWithShaExtensions(uint32_t state[5], const uint8_t* blocks,
                                                                             size_t count) {
    // Message words are big-endian and the lanes hold them in reverse order.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i w[4];
        w[0] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)), reverse);
        __m128i previous = abcd;
        abcd = fourRounds(abcd, _mm_add_epi32(e0, w[0]), 0);
#pragma GCC unroll 19
        for (int i = 1; i < 20; ++i) {
            if (i < 4) {
                w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), reverse);
            } else {
                w[i & 3] = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(w[i & 3], w[(i + 1) & 3]), w[(i + 2) & 3]), w[(i + 3) & 3]);
            }
            const __m128i e = _mm_sha1nexte_epu32(previous, w[i & 3]);
            previous = abcd;
            abcd = fourRounds(abcd, e, i);
        }
        e0 = _mm_sha1nexte_epu32(previous, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

bool hasShaExtensions() { return false; }

void compressWithShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    compressPortable(state, blocks, count);
}

#endif

void compress(uint32_t state[5], const uint8_t* blocks, size_t count) {
    static const bool extensions = hasShaExtensions();
    if (extensions) {
        compressWithShaExtensions(state, blocks, count);
    } else {
        compressPortable(state, blocks, count);
    }
}

}  // namespace sha1
