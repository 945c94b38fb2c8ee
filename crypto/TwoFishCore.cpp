// TwoFishCore.cpp: q permutations, MDS and RS matrices, key schedule and rounds of Twofish.
//
// The q permutations are built from their 4-bit tables and the MDS multiplication tables are
// computed once per process, on first use, behind a function-local static (thread-safe one-time
// initialisation).
#include "crypto/TwoFishCore.h"

#include <cstring>

namespace twofish {

namespace {

// The 4-bit tables t0..t3 of q0 and of q1.
constexpr uint8_t kQ0Nibbles[4][16] = {{8, 1, 7, 13, 6, 15, 3, 2, 0, 11, 5, 9, 14, 12, 10, 4},
                                       {14, 12, 11, 8, 1, 2, 3, 5, 15, 4, 10, 6, 7, 0, 9, 13},
                                       {11, 10, 5, 14, 6, 13, 9, 0, 12, 8, 15, 3, 2, 4, 7, 1},
                                       {13, 7, 15, 4, 1, 2, 6, 14, 9, 11, 3, 0, 8, 5, 12, 10}};
constexpr uint8_t kQ1Nibbles[4][16] = {{2, 8, 11, 13, 15, 7, 6, 14, 3, 1, 9, 4, 0, 10, 12, 5},
                                       {1, 14, 2, 11, 4, 12, 3, 7, 6, 13, 10, 5, 15, 9, 0, 8},
                                       {4, 12, 7, 5, 1, 6, 9, 10, 0, 14, 13, 8, 2, 11, 3, 15},
                                       {11, 9, 5, 1, 12, 3, 13, 14, 6, 4, 7, 15, 2, 0, 8, 10}};

// Rotates a 4-bit value right by one: 1 becomes 8, 6 becomes 3.
constexpr uint8_t ror4(uint8_t x) { return static_cast<uint8_t>(((x >> 1) | (x << 3)) & 15); }

// x is split into high nibble a and low nibble b, which go through two rounds of mixing and 4-bit
// lookups (t[0] and t[1], then t[2] and t[3]); t[3]'s result becomes the high nibble. (8 * a) & 15
// keeps only a's lowest bit, moved to bit 3: a = 3 gives 8.
constexpr uint8_t permute(const uint8_t (&t)[4][16], uint8_t x) {
    uint8_t a = x >> 4, b = x & 15;
    uint8_t a1 = a ^ b, b1 = static_cast<uint8_t>((a ^ ror4(b) ^ (8 * a)) & 15);
    uint8_t a2 = t[0][a1], b2 = t[1][b1];
    uint8_t a3 = a2 ^ b2, b3 = static_cast<uint8_t>((a2 ^ ror4(b2) ^ (8 * a2)) & 15);
    return static_cast<uint8_t>(16 * t[3][b3] + t[2][a3]);
}

struct QTables {
    uint8_t q[2][256];
};

constexpr QTables buildQ() {
    QTables t{};
    for (int x = 0; x < 256; ++x) {
        t.q[0][x] = permute(kQ0Nibbles, static_cast<uint8_t>(x));
        t.q[1][x] = permute(kQ1Nibbles, static_cast<uint8_t>(x));
    }
    return t;
}

// Built by constexpr evaluation, so the q tables are constant data with no run-time setup.
constexpr QTables kQ = buildQ();

// Shift-and-add multiplication in GF(2^8): each set bit of b adds the current x, and x is reduced
// by the polynomial whenever a doubling reaches bit 8. For gfMul(0x80, 2, kMdsPolynomial), x
// doubles to 0x100, which reduces to 0x69, and that is the product.
uint8_t gfMul(uint8_t a, uint8_t b, unsigned polynomial) {
    unsigned product = 0, x = a;
    for (; b != 0; b >>= 1) {
        if (b & 1) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= polynomial;
    }
    return static_cast<uint8_t>(product);
}

constexpr unsigned kMdsPolynomial = 0x169;
constexpr unsigned kRsPolynomial = 0x14D;
constexpr uint8_t kMds[4][4] = {{0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF},
                                {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// mds[j][y]: column j of the MDS matrix times y, as a little-endian word.
struct MdsTables {
    uint32_t mds[4][256];
    // Byte i of each word is row i of column j times y, so XOR-ing mds[j][byte j] over the four j
    // gives the whole matrix-vector product.
    MdsTables() {
        for (int j = 0; j < 4; ++j) {
            for (int y = 0; y < 256; ++y) {
                uint32_t word = 0;
                for (int i = 0; i < 4; ++i) word |= uint32_t(gfMul(kMds[i][j], uint8_t(y), kMdsPolynomial)) << (8 * i);
                mds[j][y] = word;
            }
        }
    }
};

const MdsTables& mdsTables() {
    static const MdsTables tables;
    return tables;
}

// Valid only for n from 1 to 31, since a shift by 32 is undefined; callers use 1, 8 and 9.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t loadLittle(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLittle(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

// Which q each of the four byte positions passes through at each stage of h, from the outer
// stage (key word k-1 for 256-bit keys) inwards; the last entry is the final q before the MDS.
constexpr int kStageQ[5][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};

// The byte at position j of h(x, L) before the MDS multiplication; `words` = k.
uint8_t hByte(uint8_t x, int j, const uint32_t* list, int words) {
    // The loop starts at stage 4 - words, so fewer key words skip the outer stages. With words = 2
    // the byte passes stages 2 and 3, XOR-ing byte j of list[1] and then of list[0], before the
    // final q.
    uint8_t y = x;
    for (int stage = 4 - words; stage < 4; ++stage) {
        const int keyIndex = 3 - stage;
        y = static_cast<uint8_t>(kQ.q[kStageQ[stage][j]][y] ^ uint8_t(list[keyIndex] >> (8 * j)));
    }
    return kQ.q[kStageQ[4][j]][y];
}

uint32_t h(uint32_t x, const uint32_t* list, int words) {
    const MdsTables& m = mdsTables();
    uint32_t result = 0;
    for (int j = 0; j < 4; ++j) result ^= m.mds[j][hByte(uint8_t(x >> (8 * j)), j, list, words)];
    return result;
}

// Multiplies the RS matrix by eight key bytes in the RS field; row i's sum becomes byte i of the
// word.
uint32_t rsWord(const uint8_t* eight) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t sum = 0;
        for (int c = 0; c < 8; ++c) sum ^= gfMul(kRs[i][c], eight[c], kRsPolynomial);
        word |= uint32_t(sum) << (8 * i);
    }
    return word;
}

// table[j] already holds the MDS column applied to the key-dependent S-box output, so g costs four
// lookups and three XORs instead of a full h.
inline uint32_t g(const KeySchedule& k, uint32_t x) {
    return k.table[0][x & 255] ^ k.table[1][(x >> 8) & 255] ^ k.table[2][(x >> 16) & 255] ^ k.table[3][x >> 24];
}

}  // namespace

bool expandKey(const uint8_t* key, int keyBytes, KeySchedule& out) {
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) return false;
    // words is 2, 3 or 4 (the k of h), and even and odd take the alternating 4-byte words of each
    // 8-byte key chunk.
    const int words = keyBytes / 8;
    uint32_t even[4] = {}, odd[4] = {}, sbox[4] = {};
    for (int i = 0; i < words; ++i) {
        even[i] = loadLittle(key + 8 * i);
        odd[i] = loadLittle(key + 8 * i + 4);
        sbox[words - 1 - i] = rsWord(key + 8 * i);  // S is used in reverse order
    }
    constexpr uint32_t rho = 0x01010101;
    // rho repeats a byte in all four positions: i = 3 gives inputs 0x06060606 and 0x07070707. Each
    // subkey pair is the pseudo-Hadamard combination a + b, a + 2b of the two h outputs, wrapping
    // modulo 2^32.
    for (uint32_t i = 0; i < 20; ++i) {
        uint32_t a = h(2 * i * rho, even, words);
        uint32_t b = rotl(h((2 * i + 1) * rho, odd, words), 8);
        out.subkeys[2 * i] = a + b;
        out.subkeys[2 * i + 1] = rotl(a + 2 * b, 9);
    }
    const MdsTables& m = mdsTables();
    // Folding each q chain and MDS column into table[j] for all 256 inputs lets g stand for h
    // keyed with the S-box words during the rounds.
    for (int j = 0; j < 4; ++j) {
        for (int x = 0; x < 256; ++x) out.table[j][x] = m.mds[j][hByte(uint8_t(x), j, sbox, words)];
    }
    return true;
}

void encryptBlock(const KeySchedule& k, const uint8_t* in, uint8_t* out) {
    // Input whitening uses subkeys 0 to 3, output whitening 4 to 7, and round r uses 8 + 2r and 9
    // + 2r, so each of the 40 subkeys is used once. Every input word is loaded before any output
    // is stored, which lets in and out be the same block.
    uint32_t a = loadLittle(in) ^ k.subkeys[0], b = loadLittle(in + 4) ^ k.subkeys[1];
    uint32_t c = loadLittle(in + 8) ^ k.subkeys[2], d = loadLittle(in + 12) ^ k.subkeys[3];
    for (int r = 0; r < 16; ++r) {
        uint32_t t0 = g(k, a), t1 = g(k, rotl(b, 8));
        c = rotr(c ^ (t0 + t1 + k.subkeys[8 + 2 * r]), 1);
        d = rotl(d, 1) ^ (t0 + 2 * t1 + k.subkeys[9 + 2 * r]);
        uint32_t oldA = a, oldB = b;
        a = c, b = d, c = oldA, d = oldB;
    }
    // The output undoes the last exchange of halves.
    storeLittle(out, c ^ k.subkeys[4]);
    storeLittle(out + 4, d ^ k.subkeys[5]);
    storeLittle(out + 8, a ^ k.subkeys[6]);
    storeLittle(out + 12, b ^ k.subkeys[7]);
}

void decryptBlock(const KeySchedule& k, const uint8_t* in, uint8_t* out) {
    // The output whitening is removed first, leaving the words where encryption's last round left
    // them; the rounds then run from 15 down.
    uint32_t c = loadLittle(in) ^ k.subkeys[4], d = loadLittle(in + 4) ^ k.subkeys[5];
    uint32_t a = loadLittle(in + 8) ^ k.subkeys[6], b = loadLittle(in + 12) ^ k.subkeys[7];
    for (int r = 15; r >= 0; --r) {
        uint32_t t0 = g(k, c), t1 = g(k, rotl(d, 8));
        // t0 and t1 come from c and d, which encryption's round left unchanged, and the rotations
        // run opposite to encryption's, undoing its rotr of c and rotl of d.
        uint32_t newC = rotl(a, 1) ^ (t0 + t1 + k.subkeys[8 + 2 * r]);
        uint32_t newD = rotr(b ^ (t0 + 2 * t1 + k.subkeys[9 + 2 * r]), 1);
        a = c, b = d, c = newC, d = newD;
    }
    storeLittle(out, a ^ k.subkeys[0]);
    storeLittle(out + 4, b ^ k.subkeys[1]);
    storeLittle(out + 8, c ^ k.subkeys[2]);
    storeLittle(out + 12, d ^ k.subkeys[3]);
}

}  // namespace twofish
