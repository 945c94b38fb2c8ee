// TwoFishCore.h: the Twofish block cipher (16 rounds, 128-, 192- and 256-bit keys) on raw keys,
// with the full-keying technique: key setup folds the key-dependent S-boxes and the MDS matrix
// into four tables of 256 words.
//
// Key and block bytes are taken in the cipher's own order: bytes 0 to 3 are the first
// little-endian word.
#pragma once
#include <cstdint>

namespace twofish {

struct KeySchedule {
    uint32_t subkeys[40];
    uint32_t table[4][256];
};

// False (schedule untouched) for a key size other than 16, 24 or 32 bytes.
bool expandKey(const uint8_t* key, int keyBytes, KeySchedule& out);
// `in` and `out` may be the same block.
void encryptBlock(const KeySchedule& schedule, const uint8_t* in, uint8_t* out);
void decryptBlock(const KeySchedule& schedule, const uint8_t* in, uint8_t* out);

}  // namespace twofish
