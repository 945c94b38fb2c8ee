// BlowFishCore.cpp: key schedule, rounds and ECB of Blowfish with little-endian block words.
#include "crypto/BlowFishCore.h"

#include <cstring>

#include "crypto/BlowFishTables.h"

namespace blowfish {

namespace {

inline uint32_t f(const Schedule& k, uint32_t x) {
    // The round function: one S-box lookup per byte of x, most significant first, combined by add,
    // xor and add modulo 2^32.
    return ((k.s[0][x >> 24] + k.s[1][(x >> 16) & 255]) ^ k.s[2][(x >> 8) & 255]) + k.s[3][x & 255];
}

inline uint32_t loadLittle(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLittle(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

// One block through `step`, reading 8 bytes (zero-filled past `count`) and writing `count`.
template <typename Step>
void oneBlock(const uint8_t* in, int count, uint8_t* out, Step step) {
    // Zeroing first keeps bytes past count at zero; encryptEcb and decryptEcb always pass 8.
    uint8_t block[8] = {};
    std::memcpy(block, in, static_cast<size_t>(count));
    uint32_t left = loadLittle(block), right = loadLittle(block + 4);
    step(left, right);
    storeLittle(block, left);
    storeLittle(block + 4, right);
    std::memcpy(out, block, static_cast<size_t>(count));
}

}  // namespace

void encryptWords(const Schedule& k, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // Two rounds per pass with the halves' roles exchanged instead of swapped, so after 16 rounds
    // l and r hold their starting roles.
    for (int i = 0; i < 16; i += 2) {
        l ^= k.p[i];
        r ^= f(k, l);
        r ^= k.p[i + 1];
        l ^= f(k, r);
    }
    l ^= k.p[16];
    r ^= k.p[17];
    // The final exchange of halves: left takes r xor p[17], right takes l xor p[16].
    left = r;
    right = l;
}

void decryptWords(const Schedule& k, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // The same rounds with the P-array used from 17 down to 2, then p[1] and p[0].
    for (int i = 17; i > 1; i -= 2) {
        l ^= k.p[i];
        r ^= f(k, l);
        r ^= k.p[i - 1];
        l ^= f(k, r);
    }
    l ^= k.p[1];
    r ^= k.p[0];
    left = r;
    right = l;
}

bool expandKey(const uint8_t* key, int keyBytes, Schedule& out) {
    // Checked before any write, so a rejected key leaves the schedule untouched.
    if (key == nullptr || keyBytes < 1 || keyBytes > 56) return false;
    std::memcpy(out.p, kInitialP, sizeof out.p);
    std::memcpy(out.s, kInitialS, sizeof out.s);
    int j = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            // Key bytes fill each word from its most significant byte and repeat cyclically: a
            // 5-byte key gives bytes 0,1,2,3 then 4,0,1,2.
            word = (word << 8) | key[j];
            j = (j + 1) % keyBytes;
        }
        out.p[i] ^= word;
    }
    uint32_t left = 0, right = 0;
    // Repeatedly enciphering the running block, starting from zero, replaces P in pairs and then
    // every S-box entry: 9 + 4 x 128 = 521 encryptions.
    for (int i = 0; i < 18; i += 2) {
        encryptWords(out, left, right);
        out.p[i] = left;
        out.p[i + 1] = right;
    }
    for (auto& box : out.s) {
        for (int i = 0; i < 256; i += 2) {
            encryptWords(out, left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
    return true;
}

int64_t encryptEcb(const Schedule& schedule, const uint8_t* in, int64_t byteCount, uint8_t* out) {
    if (in == nullptr || out == nullptr || byteCount <= 0) return 0;
    auto step = [&schedule](uint32_t& l, uint32_t& r) { encryptWords(schedule, l, r); };
    int64_t done = 0;
    for (; done + 8 <= byteCount; done += 8) oneBlock(in + done, 8, out + done, step);
    // A partial last block is copied into a zeroed block and all 8 enciphered bytes are written:
    // 13 bytes give one full block plus 5, returning 16.
    if (done < byteCount) {
        uint8_t last[8] = {};
        std::memcpy(last, in + done, static_cast<size_t>(byteCount - done));
        oneBlock(last, 8, out + done, step);
        done += 8;
    }
    return done;
}

void decryptEcb(const Schedule& schedule, const uint8_t* in, int64_t byteCount, uint8_t* out) {
    if (in == nullptr || out == nullptr || byteCount <= 0) return;
    auto step = [&schedule](uint32_t& l, uint32_t& r) { decryptWords(schedule, l, r); };
    int64_t done = 0;
    for (; done + 8 <= byteCount; done += 8) oneBlock(in + done, 8, out + done, step);
}

}  // namespace blowfish
