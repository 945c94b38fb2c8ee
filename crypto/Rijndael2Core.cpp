// Rijndael2Core.cpp: table-driven AES. The S-boxes and round tables are computed at compile time
// from the field arithmetic, so no hand-typed constant can be wrong.
#include "crypto/Rijndael2Core.h"

#include <array>
#include <cstring>

namespace aes {

namespace {

// Multiplies by x in GF(2^8): shift left, then reduce with 0x1B if the top bit fell out. For
// example, xtime(0x80) = 0x1B.
constexpr uint8_t xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication: each set bit of b adds the matching doubling of a. For example, b
// = 3 gives a ^ xtime(a).
constexpr uint8_t gfMul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t gfInverse(uint8_t x) {
    // x^254 is the inverse in GF(2^8); 0 maps to 0. Square and multiply keeps the compile-time
    // table build within every compiler's constant-evaluation budget.
    uint8_t result = 1;
    uint8_t power = x;
    for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
        if (exponent & 1) result = gfMul(result, power);
        power = gfMul(power, power);
    }
    return result;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }
// Rotating by 0 returns x directly, because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t rotr32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

struct Tables {
    uint8_t sbox[256];
    uint8_t inverseSbox[256];
    uint32_t te[4][256];
    uint32_t td[4][256];
};

constexpr Tables buildTables() {
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = gfInverse(static_cast<uint8_t>(x));
        // The S-box is the inverse, put through the affine map: the inverse xored with its
        // rotations by 1 to 4 and with 0x63. For x = 0, the inverse is 0, so sbox[0] = 0x63.
        uint8_t s = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
        t.sbox[x] = s;
        // The S-box is a permutation, so every inverseSbox entry is written exactly once.
        t.inverseSbox[s] = static_cast<uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
        uint8_t s = t.sbox[x];
        // Each te word holds the MixColumns column (2s, s, s, 3s), top byte first. te[k] is that
        // word rotated right by 8k bits, so one lookup per state byte does SubBytes and MixColumns
        // together.
        uint32_t e = (uint32_t(gfMul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | gfMul(s, 3);
        uint8_t i = t.inverseSbox[x];
        // td does the same for decryption, with the inverse S-box and the InvMixColumns
        // coefficients 14, 9, 13 and 11.
        uint32_t d = (uint32_t(gfMul(i, 14)) << 24) | (uint32_t(gfMul(i, 9)) << 16) | (uint32_t(gfMul(i, 13)) << 8) |
                     gfMul(i, 11);
        for (int k = 0; k < 4; ++k) {
            t.te[k][x] = rotr32(e, 8 * k);
            t.td[k][x] = rotr32(d, 8 * k);
        }
    }
    return t;
}

// constexpr makes the compiler build all tables, so nothing runs at startup.
constexpr Tables kTables = buildTables();

inline uint32_t loadBig(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void storeBig(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

uint32_t subWord(uint32_t w) {
    const uint8_t* s = kTables.sbox;
    return (uint32_t(s[w >> 24]) << 24) | (uint32_t(s[(w >> 16) & 255]) << 16) | (uint32_t(s[(w >> 8) & 255]) << 8) |
           s[w & 255];
}

// A td entry applies the inverse S-box and then InvMixColumns. Feeding it sbox[byte] cancels the
// inverse S-box and leaves InvMixColumns of w alone, which the decryption schedule needs.
uint32_t inverseMixColumn(uint32_t w) {
    const auto& td = kTables.td;
    const uint8_t* s = kTables.sbox;
    return td[0][s[w >> 24]] ^ td[1][s[(w >> 16) & 255]] ^ td[2][s[(w >> 8) & 255]] ^ td[3][s[w & 255]];
}

}  // namespace

bool expandEncryptKey(const uint8_t* key, int keyBytes, KeySchedule& out) {
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32) return false;
    // nk is the key length in words, and rounds = nk + 6. 16 bytes gives 10 rounds and 44 words,
    // while 32 bytes gives 14 rounds and 60 words, which fill words exactly.
    const int nk = keyBytes / 4;
    out.rounds = nk + 6;
    const int total = 4 * (out.rounds + 1);
    for (int i = 0; i < nk; ++i) out.words[i] = loadBig(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t temp = out.words[i - 1];
        // At each multiple of nk, the previous word is rotated, substituted and xored with the
        // round constant in its top byte. The round constant doubles in GF(2^8): 1, 2, 4, through
        // 0x80, then 0x1B.
        if (i % nk == 0) {
            temp = subWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(temp);
        }
        out.words[i] = out.words[i - nk] ^ temp;
    }
    return true;
}

bool expandDecryptKey(const uint8_t* key, int keyBytes, KeySchedule& out) {
    KeySchedule forward;
    if (!expandEncryptKey(key, keyBytes, forward)) return false;
    out.rounds = forward.rounds;
    // Round keys in reverse order, the inner ones passed through InvMixColumns.
    for (int r = 0; r <= out.rounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint32_t w = forward.words[4 * (out.rounds - r) + c];
            // The outer round keys stay as they are, because the equivalent inverse cipher applies
            // InvMixColumns only to the inner ones.
            out.words[4 * r + c] = (r == 0 || r == out.rounds) ? w : inverseMixColumn(w);
        }
    }
    std::memset(&forward, 0, sizeof forward);
    return true;
}

// All 16 input bytes are loaded into s0 to s3 before any byte is stored, which is why in and out
// may be the same block.
void encryptBlock(const KeySchedule& schedule, const uint8_t* in, uint8_t* out) {
    const auto& te = kTables.te;
    const uint32_t* rk = schedule.words;
    uint32_t s0 = loadBig(in) ^ rk[0], s1 = loadBig(in + 4) ^ rk[1];
    uint32_t s2 = loadBig(in + 8) ^ rk[2], s3 = loadBig(in + 12) ^ rk[3];
    for (int r = 1; r < schedule.rounds; ++r) {
        rk += 4;
        // Each output column takes byte 0 from its own column and bytes 1, 2 and 3 from the next
        // three columns. This is ShiftRows, folded into the table lookups.
        uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 255] ^ te[2][(s2 >> 8) & 255] ^ te[3][s3 & 255] ^ rk[0];
        uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 255] ^ te[2][(s3 >> 8) & 255] ^ te[3][s0 & 255] ^ rk[1];
        uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 255] ^ te[2][(s0 >> 8) & 255] ^ te[3][s1 & 255] ^ rk[2];
        uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 255] ^ te[2][(s1 >> 8) & 255] ^ te[3][s2 & 255] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const uint8_t* s = kTables.sbox;
    // The last round has no MixColumns, so the plain S-box is used, with bytes chosen in the same
    // ShiftRows order.
    auto last = [s](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(s[a >> 24]) << 24) | (uint32_t(s[(b >> 16) & 255]) << 16) | (uint32_t(s[(c >> 8) & 255]) << 8) |
               s[d & 255];
    };
    storeBig(out, last(s0, s1, s2, s3) ^ rk[0]);
    storeBig(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    storeBig(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    storeBig(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void decryptBlock(const KeySchedule& schedule, const uint8_t* in, uint8_t* out) {
    const auto& td = kTables.td;
    const uint32_t* rk = schedule.words;
    uint32_t s0 = loadBig(in) ^ rk[0], s1 = loadBig(in + 4) ^ rk[1];
    uint32_t s2 = loadBig(in + 8) ^ rk[2], s3 = loadBig(in + 12) ^ rk[3];
    for (int r = 1; r < schedule.rounds; ++r) {
        rk += 4;
        // Decryption takes bytes from the preceding columns (s3, s2, s1 for t0), which is the
        // InvShiftRows direction. The inner round keys already include InvMixColumns.
        uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 255] ^ td[2][(s2 >> 8) & 255] ^ td[3][s1 & 255] ^ rk[0];
        uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 255] ^ td[2][(s3 >> 8) & 255] ^ td[3][s2 & 255] ^ rk[1];
        uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 255] ^ td[2][(s0 >> 8) & 255] ^ td[3][s3 & 255] ^ rk[2];
        uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 255] ^ td[2][(s1 >> 8) & 255] ^ td[3][s0 & 255] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const uint8_t* s = kTables.inverseSbox;
    auto last = [s](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(s[a >> 24]) << 24) | (uint32_t(s[(b >> 16) & 255]) << 16) | (uint32_t(s[(c >> 8) & 255]) << 8) |
               s[d & 255];
    };
    // The last decryption round uses the inverse S-box, the InvShiftRows order and the first
    // encryption key, which sits last in the reversed schedule.
    storeBig(out, last(s0, s3, s2, s1) ^ rk[0]);
    storeBig(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    storeBig(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    storeBig(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

}  // namespace aes
