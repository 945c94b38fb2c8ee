// Pbkdf2.h: PBKDF2 (RFC 2898) with HMAC-SHA1, the key derivation of WinZip AES entries.
#pragma once
#include <cstddef>
#include <cstdint>

// Fills outputLength bytes of output from the password and salt. Block i (from 1) is the xor
// of the iterations' MACs, the first over salt || i as a big-endian 32-bit number. Fewer than
// one iteration counts as one.
void pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                    uint32_t iterations, uint8_t* output, size_t outputLength);
