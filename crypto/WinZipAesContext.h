// WinZipAesContext.h: the state of one WinZip AES entry's encryption or decryption.
//
// Keys come from the password and the entry's salt through PBKDF2-HMAC-SHA1 (1000 iterations):
// an AES key, an HMAC-SHA1 key of the same length and a 2-byte password verifier. The data is
// AES in counter mode (a little-endian 64-bit counter starting at 1 in the first 8 bytes of the
// block) and the authentication code is the first 10 bytes of HMAC-SHA1 over the encrypted
// data. Pieces may be of any sizes: the result does not depend on how the data is cut.
#pragma once
#include <cstdint>

#include "crypto/AesEncryptContext.h"
#include "crypto/HmacSha1Context.h"

class WinZipAesContext {
public:
    static constexpr int kPasswordTooLong = -100;
    static constexpr int kBadStrength = -101;
    // No AES engine could be keyed.
    static constexpr int kNoCipher = -102;
    static constexpr int kMaxPasswordLength = 128;
    static constexpr uint32_t kAuthCodeSize = 10;

    WinZipAesContext() = default;
    ~WinZipAesContext();
    WinZipAesContext(const WinZipAesContext&) = delete;
    WinZipAesContext& operator=(const WinZipAesContext&) = delete;

    // 128, 192 and 256 become 1, 2 and 3; anything else stays as it is.
    static int mapStrength(int strength);
    // The salt length of a (mapped) strength: 12 for 2, 16 for 3, else 8.
    static uint32_t saltLength(int strength);

    // 0, or kPasswordTooLong (checked first), kBadStrength or kNoCipher with the context
    // unchanged. The salt holds 4 x strength + 4 bytes.
    static int init(int strength, const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                    uint16_t* verifier, WinZipAesContext& ctx);
    // Encrypts in place, then feeds the encrypted bytes into the MAC.
    static void encrypt(uint8_t* data, uint32_t length, WinZipAesContext& ctx);
    // Feeds the encrypted bytes into the MAC, then decrypts in place.
    static void decrypt(uint8_t* data, uint32_t length, WinZipAesContext& ctx);
    static void ctrTransform(uint8_t* data, uint32_t length, WinZipAesContext& ctx);
    // Writes the 10-byte authentication code; returns 10.
    static int authCode(uint8_t* code, WinZipAesContext& ctx);

private:
    void nextKeystreamBlock();

    uint8_t m_counter[16] = {};
    uint8_t m_keystream[16] = {};
    AesEncryptContext m_aes;
    HmacSha1Context m_hmac;
    int m_position = 16;
    int m_passwordLength = 0;
    int m_strength = 0;
};
