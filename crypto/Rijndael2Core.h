// Rijndael2Core.h: the AES block cipher itself (FIPS-197) on raw keys of 16, 24 or 32 bytes:
// key expansion, the equivalent inverse cipher's schedule for decryption, and single blocks.
#pragma once
#include <cstdint>

namespace aes {

struct KeySchedule {
    uint32_t words[60];  // (rounds + 1) round keys of four big-endian words
    int rounds;          // 10, 12 or 14
};

// False (schedule untouched) for a key size other than 16, 24 or 32.
bool expandEncryptKey(const uint8_t* key, int keyBytes, KeySchedule& out);
bool expandDecryptKey(const uint8_t* key, int keyBytes, KeySchedule& out);

// `in` and `out` may be the same block.
void encryptBlock(const KeySchedule& schedule, const uint8_t* in, uint8_t* out);
void decryptBlock(const KeySchedule& schedule, const uint8_t* in, uint8_t* out);

}  // namespace aes
