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

namespace aes {

// Which implementation runs the blocks: the processor's AES instructions where it has them, or
// the portable tables (kept for other processors, and tested to give identical bytes).
enum class Engine { Best, Portable };

bool hardwareAvailable();

// `count` whole blocks from `in` to `out` (which may be the same memory). With a non-null
// `chain` the blocks are chained in CBC from the 16 bytes there, which are left holding the last
// cipher block; with null, ECB.
void encryptBlocks(const KeySchedule& schedule, const uint8_t* in, uint8_t* out, int64_t count, uint8_t* chain,
                   Engine engine = Engine::Best);
void decryptBlocks(const KeySchedule& schedule, const uint8_t* in, uint8_t* out, int64_t count, uint8_t* chain,
                   Engine engine = Engine::Best);

}  // namespace aes
