// BlowFishCore.h: the Blowfish block cipher on raw keys of 1 to 56 bytes.
//
// The two 32-bit halves of a block are little-endian words in memory (byte 0 is the least
// significant byte of the left half), unlike the usual big-endian form; the key bytes are
// packed into the P-array the usual way.
#pragma once
#include <cstdint>

namespace blowfish {

struct Schedule {
    uint32_t p[18];
    uint32_t s[4][256];
};

// False (schedule untouched) for a key of 0 or more than 56 bytes.
bool expandKey(const uint8_t* key, int keyBytes, Schedule& out);
void encryptWords(const Schedule& schedule, uint32_t& left, uint32_t& right);
void decryptWords(const Schedule& schedule, uint32_t& left, uint32_t& right);

// ECB over `byteCount` bytes; `in` and `out` may be the same memory. Encryption fills a last
// partial block up with zero bytes and writes the whole block (out needs room for the rounded
// length, which it returns); decryption deciphers whole blocks only and leaves the output bytes
// of a trailing partial block as they were.
int64_t encryptEcb(const Schedule& schedule, const uint8_t* in, int64_t byteCount, uint8_t* out);
void decryptEcb(const Schedule& schedule, const uint8_t* in, int64_t byteCount, uint8_t* out);

}  // namespace blowfish
