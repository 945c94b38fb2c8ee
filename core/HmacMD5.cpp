// HmacMD5.cpp: RFC 1321 MD5 with the 64-step transform unrolled.
//
// Whole blocks are hashed straight from the caller's data; only the ragged head and tail of an
// update pass through the context's block buffer. Words are little-endian whatever the host.
#include "core/HmacMD5.h"

#include <bit>
#include <cstring>

#include <string.h>  // explicit_bzero

namespace {

inline uint32_t load32(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

inline void store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The round functions are written so that the part not involving b, the word the previous step
// has just produced, can be computed while that step is still finishing. In G the two terms
// have no bit in common, so adding them equals OR-ing them and lets the sum be split.
inline uint32_t roundF(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t roundG(uint32_t b, uint32_t c, uint32_t d) { return (c & ~d) + (b & d); }
inline uint32_t roundH(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t roundI(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

const unsigned char kPadding[64] = {0x80};

}  // namespace

#define MD5_STEP(f, a, b, c, d, k, t, s)                              \
    a += f(b, c, d) + load32(block + 4 * (k)) + static_cast<uint32_t>(t); \
    a = std::rotl(a, s) + b;

HmacMD5::~HmacMD5() = default;

void HmacMD5::transform(uint32_t state[4], const unsigned char* block) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(roundF, a, b, c, d, 0, 0xd76aa478, 7)
    MD5_STEP(roundF, d, a, b, c, 1, 0xe8c7b756, 12)
    MD5_STEP(roundF, c, d, a, b, 2, 0x242070db, 17)
    MD5_STEP(roundF, b, c, d, a, 3, 0xc1bdceee, 22)
    MD5_STEP(roundF, a, b, c, d, 4, 0xf57c0faf, 7)
    MD5_STEP(roundF, d, a, b, c, 5, 0x4787c62a, 12)
    MD5_STEP(roundF, c, d, a, b, 6, 0xa8304613, 17)
    MD5_STEP(roundF, b, c, d, a, 7, 0xfd469501, 22)
    MD5_STEP(roundF, a, b, c, d, 8, 0x698098d8, 7)
    MD5_STEP(roundF, d, a, b, c, 9, 0x8b44f7af, 12)
    MD5_STEP(roundF, c, d, a, b, 10, 0xffff5bb1, 17)
    MD5_STEP(roundF, b, c, d, a, 11, 0x895cd7be, 22)
    MD5_STEP(roundF, a, b, c, d, 12, 0x6b901122, 7)
    MD5_STEP(roundF, d, a, b, c, 13, 0xfd987193, 12)
    MD5_STEP(roundF, c, d, a, b, 14, 0xa679438e, 17)
    MD5_STEP(roundF, b, c, d, a, 15, 0x49b40821, 22)

    MD5_STEP(roundG, a, b, c, d, 1, 0xf61e2562, 5)
    MD5_STEP(roundG, d, a, b, c, 6, 0xc040b340, 9)
    MD5_STEP(roundG, c, d, a, b, 11, 0x265e5a51, 14)
    MD5_STEP(roundG, b, c, d, a, 0, 0xe9b6c7aa, 20)
    MD5_STEP(roundG, a, b, c, d, 5, 0xd62f105d, 5)
    MD5_STEP(roundG, d, a, b, c, 10, 0x02441453, 9)
    MD5_STEP(roundG, c, d, a, b, 15, 0xd8a1e681, 14)
    MD5_STEP(roundG, b, c, d, a, 4, 0xe7d3fbc8, 20)
    MD5_STEP(roundG, a, b, c, d, 9, 0x21e1cde6, 5)
    MD5_STEP(roundG, d, a, b, c, 14, 0xc33707d6, 9)
    MD5_STEP(roundG, c, d, a, b, 3, 0xf4d50d87, 14)
    MD5_STEP(roundG, b, c, d, a, 8, 0x455a14ed, 20)
    MD5_STEP(roundG, a, b, c, d, 13, 0xa9e3e905, 5)
    MD5_STEP(roundG, d, a, b, c, 2, 0xfcefa3f8, 9)
    MD5_STEP(roundG, c, d, a, b, 7, 0x676f02d9, 14)
    MD5_STEP(roundG, b, c, d, a, 12, 0x8d2a4c8a, 20)

    MD5_STEP(roundH, a, b, c, d, 5, 0xfffa3942, 4)
    MD5_STEP(roundH, d, a, b, c, 8, 0x8771f681, 11)
    MD5_STEP(roundH, c, d, a, b, 11, 0x6d9d6122, 16)
    MD5_STEP(roundH, b, c, d, a, 14, 0xfde5380c, 23)
    MD5_STEP(roundH, a, b, c, d, 1, 0xa4beea44, 4)
    MD5_STEP(roundH, d, a, b, c, 4, 0x4bdecfa9, 11)
    MD5_STEP(roundH, c, d, a, b, 7, 0xf6bb4b60, 16)
    MD5_STEP(roundH, b, c, d, a, 10, 0xbebfbc70, 23)
    MD5_STEP(roundH, a, b, c, d, 13, 0x289b7ec6, 4)
    MD5_STEP(roundH, d, a, b, c, 0, 0xeaa127fa, 11)
    MD5_STEP(roundH, c, d, a, b, 3, 0xd4ef3085, 16)
    MD5_STEP(roundH, b, c, d, a, 6, 0x04881d05, 23)
    MD5_STEP(roundH, a, b, c, d, 9, 0xd9d4d039, 4)
    MD5_STEP(roundH, d, a, b, c, 12, 0xe6db99e5, 11)
    MD5_STEP(roundH, c, d, a, b, 15, 0x1fa27cf8, 16)
    MD5_STEP(roundH, b, c, d, a, 2, 0xc4ac5665, 23)

    MD5_STEP(roundI, a, b, c, d, 0, 0xf4292244, 6)
    MD5_STEP(roundI, d, a, b, c, 7, 0x432aff97, 10)
    MD5_STEP(roundI, c, d, a, b, 14, 0xab9423a7, 15)
    MD5_STEP(roundI, b, c, d, a, 5, 0xfc93a039, 21)
    MD5_STEP(roundI, a, b, c, d, 12, 0x655b59c3, 6)
    MD5_STEP(roundI, d, a, b, c, 3, 0x8f0ccc92, 10)
    MD5_STEP(roundI, c, d, a, b, 10, 0xffeff47d, 15)
    MD5_STEP(roundI, b, c, d, a, 1, 0x85845dd1, 21)
    MD5_STEP(roundI, a, b, c, d, 8, 0x6fa87e4f, 6)
    MD5_STEP(roundI, d, a, b, c, 15, 0xfe2ce6e0, 10)
    MD5_STEP(roundI, c, d, a, b, 6, 0xa3014314, 15)
    MD5_STEP(roundI, b, c, d, a, 13, 0x4e0811a1, 21)
    MD5_STEP(roundI, a, b, c, d, 4, 0xf7537e82, 6)
    MD5_STEP(roundI, d, a, b, c, 11, 0xbd3af235, 10)
    MD5_STEP(roundI, c, d, a, b, 2, 0x2ad7d2bb, 15)
    MD5_STEP(roundI, b, c, d, a, 9, 0xeb86d391, 21)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP

void HmacMD5::md5Init(Md5Context& context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.count[0] = context.count[1] = 0;
}

void HmacMD5::md5Update(Md5Context& context, const unsigned char* data, uint32_t length) {
    if (data == nullptr || length == 0) return;

    uint32_t used = (context.count[0] >> 3) & 63;
    // The bit count is a 64-bit number kept as two words; the shift below is the carry.
    uint32_t low = context.count[0] + (length << 3);
    if (low < context.count[0]) ++context.count[1];
    context.count[0] = low;
    context.count[1] += length >> 29;

    uint32_t room = 64 - used;
    if (used != 0) {
        if (length < room) {
            std::memcpy(context.buffer + used, data, length);
            return;
        }
        std::memcpy(context.buffer + used, data, room);
        transform(context.state, context.buffer);
        data += room;
        length -= room;
    }
    for (; length >= 64; data += 64, length -= 64) transform(context.state, data);
    std::memcpy(context.buffer, data, length);
}

void HmacMD5::md5Final(Md5Context& context, unsigned char* digest16) {
    unsigned char bits[8];
    store32(bits, context.count[0]);
    store32(bits + 4, context.count[1]);

    // Pad to 56 bytes past a block boundary, leaving room for the length.
    uint32_t used = (context.count[0] >> 3) & 63;
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    md5Update(context, kPadding, padLength);
    md5Update(context, bits, 8);

    for (int k = 0; k < 4; ++k) store32(digest16 + 4 * k, context.state[k]);
    // The context is dead from here on, so a plain memset could be dropped by the optimiser.
    explicit_bzero(&context, sizeof context);
}
