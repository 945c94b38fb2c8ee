// Rijndael2Blocks.cpp: ECB and CBC runs of AES blocks, through the processor's AES instructions
// when it has them (x86-64 AES-NI, chosen at run time), else through the portable tables.
#include <cstring>

#include "crypto/Rijndael2Core.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace aes {

namespace {

constexpr int kBlock = 16;

void xorInto(uint8_t* into, const uint8_t* with) {
    for (int i = 0; i < kBlock; ++i) into[i] ^= with[i];
}

// For CBC, each plaintext block is xored with chain (the starting vector, then each previous
// cipher block) before enciphering. The input block is copied first, so in and out may overlap.
void portableEncrypt(const KeySchedule& k, const uint8_t* in, uint8_t* out, int64_t count, uint8_t* chain) {
    for (int64_t b = 0; b < count; ++b) {
        uint8_t block[kBlock];
        std::memcpy(block, in + b * kBlock, kBlock);
        if (chain != nullptr) xorInto(block, chain);
        encryptBlock(k, block, out + b * kBlock);
        // The chain is read back from the output just written, so at the end it holds the last
        // cipher block.
        if (chain != nullptr) std::memcpy(chain, out + b * kBlock, kBlock);
    }
}

void portableDecrypt(const KeySchedule& k, const uint8_t* in, uint8_t* out, int64_t count, uint8_t* chain) {
    for (int64_t b = 0; b < count; ++b) {
        uint8_t cipherBlock[kBlock];
        std::memcpy(cipherBlock, in + b * kBlock, kBlock);  // the run may be in place
        decryptBlock(k, cipherBlock, out + b * kBlock);
        if (chain != nullptr) {
            xorInto(out + b * kBlock, chain);
            // The chain takes the saved cipher block, because an in-place run has already
            // overwritten the input with plaintext.
            std::memcpy(chain, cipherBlock, kBlock);
        }
    }
}

#if defined(__x86_64__)

// The schedule's big-endian words as the instructions' byte-order round keys.
__attribute__((target("sse2"))) void roundKeys(const KeySchedule& k, __m128i* keys) {
    // There are rounds + 1 round keys, for example 15 for AES-256. Each word's bytes are laid out
    // most significant first, the byte order in which the instructions take the state.
    for (int r = 0; r <= k.rounds; ++r) {
        uint8_t bytes[kBlock];
        for (int c = 0; c < 4; ++c) {
            const uint32_t w = k.words[4 * r + c];
            bytes[4 * c] = uint8_t(w >> 24), bytes[4 * c + 1] = uint8_t(w >> 16);
            bytes[4 * c + 2] = uint8_t(w >> 8), bytes[4 * c + 3] = uint8_t(w);
        }
        keys[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }
}

__attribute__((target("aes,sse2"))) void hardwareEncrypt(const KeySchedule& k, const uint8_t* in, uint8_t* out,
                                                          int64_t count, uint8_t* chain) {
    // 15 slots fit the largest schedule, the 14 rounds of AES-256.
    __m128i keys[15];
    roundKeys(k, keys);
    // With a null chain, state starts at zero and is never xored in, giving ECB.
    __m128i state = chain != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)) : _mm_setzero_si128();
    for (int64_t b = 0; b < count; ++b) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b * kBlock));
        if (chain != nullptr) block = _mm_xor_si128(block, state);
        // First whitening with key 0, then rounds minus 1 full rounds, then a last round without
        // MixColumns. For AES-128 that is 1 xor, 9 aesenc and 1 aesenclast.
        block = _mm_xor_si128(block, keys[0]);
        for (int r = 1; r < k.rounds; ++r) block = _mm_aesenc_si128(block, keys[r]);
        block = _mm_aesenclast_si128(block, keys[k.rounds]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock), block);
        state = block;
    }
    if (chain != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), state);
}

__attribute__((target("aes,sse2"))) void hardwareDecrypt(const KeySchedule& k, const uint8_t* in, uint8_t* out,
                                                          int64_t count, uint8_t* chain) {
    __m128i keys[15];
    roundKeys(k, keys);  // already the equivalent inverse cipher's schedule
    __m128i state = chain != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)) : _mm_setzero_si128();
    for (int64_t b = 0; b < count; ++b) {
        // The cipher block is loaded before anything is stored, so an in-place run can still chain
        // from it.
        const __m128i cipherBlock = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b * kBlock));
        __m128i block = _mm_xor_si128(cipherBlock, keys[0]);
        for (int r = 1; r < k.rounds; ++r) block = _mm_aesdec_si128(block, keys[r]);
        block = _mm_aesdeclast_si128(block, keys[k.rounds]);
        // For CBC, the deciphered block is xored with the previous cipher block, or with the
        // starting vector for the first block.
        if (chain != nullptr) block = _mm_xor_si128(block, state);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * kBlock), block);
        state = cipherBlock;
    }
    if (chain != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), state);
}

#endif

}  // namespace

bool hardwareAvailable() {
#if defined(__x86_64__)
    // The static is evaluated once, on the first call. Both features are required before the
    // instruction path is taken.
    static const bool available = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
    return available;
#else
    return false;
#endif
}

void encryptBlocks(const KeySchedule& schedule, const uint8_t* in, uint8_t* out, int64_t count, uint8_t* chain,
                   Engine engine) {
#if defined(__x86_64__)
    // Engine::Portable forces the table path even when the instructions exist. On other
    // processors, the table path is the only one.
    if (engine == Engine::Best && hardwareAvailable()) return hardwareEncrypt(schedule, in, out, count, chain);
#endif
    portableEncrypt(schedule, in, out, count, chain);
}

void decryptBlocks(const KeySchedule& schedule, const uint8_t* in, uint8_t* out, int64_t count, uint8_t* chain,
                   Engine engine) {
#if defined(__x86_64__)
    if (engine == Engine::Best && hardwareAvailable()) return hardwareDecrypt(schedule, in, out, count, chain);
#endif
    portableDecrypt(schedule, in, out, count, chain);
}

}  // namespace aes
