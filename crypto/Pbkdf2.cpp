// Pbkdf2.cpp: PBKDF2-HMAC-SHA1.
//
// The password keys one HMAC context; every iteration copies that keyed state instead of
// hashing the padded key again, which halves the work of a 1000-iteration derivation.
#include "crypto/Pbkdf2.h"

#include <cstring>

#include <string.h>  // explicit_bzero

#include "crypto/HmacSha1Context.h"

void pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    uint32_t iterations, uint8_t* output, size_t outputLength) {
    if (output == nullptr) return;
    if (iterations == 0) iterations = 1;
    HmacSha1Context keyed;
    keyed.setKey(password, passwordLength);
    uint8_t u[HmacSha1Context::kMacSize];
    uint8_t t[HmacSha1Context::kMacSize];
    uint32_t blockIndex = 1;
    for (size_t done = 0; done < outputLength; done += sizeof t, ++blockIndex) {
        const uint8_t index[4] = {static_cast<uint8_t>(blockIndex >> 24), static_cast<uint8_t>(blockIndex >> 16),
                                  static_cast<uint8_t>(blockIndex >> 8), static_cast<uint8_t>(blockIndex)};
        keyed.restart();
        keyed.update(salt, saltLength);
        keyed.update(index, sizeof index);
        keyed.finish(u, sizeof u);
        std::memcpy(t, u, sizeof t);
        for (uint32_t i = 1; i < iterations; ++i) {
            keyed.update(u, sizeof u);
            keyed.finish(u, sizeof u);
            for (size_t j = 0; j < sizeof t; ++j) t[j] ^= u[j];
        }
        size_t take = outputLength - done < sizeof t ? outputLength - done : sizeof t;
        std::memcpy(output + done, t, take);
    }
    explicit_bzero(u, sizeof u);
    explicit_bzero(t, sizeof t);
}
