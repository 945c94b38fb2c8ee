// WinZipAesContext.cpp: key derivation, AES-CTR and the MAC of WinZip AES entries.
#include "crypto/WinZipAesContext.h"

#include <cstring>

#include <string.h>  // explicit_bzero

#include "crypto/Pbkdf2.h"

namespace {

// PBKDF2 iteration count for every entry; changing it changes every derived key and verifier.
constexpr uint32_t kIterations = 1000;

}  // namespace

// explicit_bzero is used because a memset on an object about to die may be optimised away, which
// would leave the last keystream block in memory.
WinZipAesContext::~WinZipAesContext() {
    explicit_bzero(m_counter, sizeof m_counter);
    explicit_bzero(m_keystream, sizeof m_keystream);
}

// Other values pass through unchanged, so 1 to 3 stay valid and anything else is left for init to
// reject.
int WinZipAesContext::mapStrength(int strength) {
    switch (strength) {
        case 128: return 1;
        case 192: return 2;
        case 256: return 3;
        default: return strength;
    }
}

// This agrees with the 4 x strength + 4 salt bytes that init hashes; an invalid strength also
// gives 8.
uint32_t WinZipAesContext::saltLength(int strength) {
    switch (mapStrength(strength)) {
        case 2: return 12;
        case 3: return 16;
        default: return 8;
    }
}

int WinZipAesContext::init(int strength, const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                           uint16_t* verifier, WinZipAesContext& ctx) {
    strength = mapStrength(strength);
    if (passwordLength > kMaxPasswordLength) return kPasswordTooLong;
    if (strength < 1 || strength > 3) return kBadStrength;

    // Strength 3 gives 32 AES bytes, 32 HMAC bytes and 2 verifier bytes, which are the 66 bytes
    // that material holds.
    const int keyLength = 8 * strength + 8;
    uint8_t material[2 * 32 + 2];
    const size_t materialLength = 2 * static_cast<size_t>(keyLength) + 2;
    pbkdf2HmacSha1(password, passwordLength, salt, 4 * static_cast<size_t>(strength) + 4, kIterations, material,
                   materialLength);
    // A scratch context is keyed first, so a failure returns before any field of ctx changes.
    AesEncryptContext aes;
    if (!aes.setKey(material, keyLength)) {
        explicit_bzero(material, sizeof material);
        return kNoCipher;
    }
    ctx.m_strength = strength;
    ctx.m_passwordLength = static_cast<int>(passwordLength);
    // Position 16 forces a fresh block on first use. The zeroed counter is incremented before it
    // is encrypted, so the first block uses counter 1.
    ctx.m_position = 16;
    std::memset(ctx.m_counter, 0, sizeof ctx.m_counter);
    ctx.m_aes.setKey(material, keyLength);
    ctx.m_hmac.init();
    ctx.m_hmac.setKey(material + keyLength, static_cast<size_t>(keyLength));
    // The verifier is read little-endian: bytes 0x34 then 0x12 give 0x1234.
    if (verifier != nullptr)
        *verifier = static_cast<uint16_t>(material[2 * keyLength] | (material[2 * keyLength + 1] << 8));
    explicit_bzero(material, sizeof material);
    return 0;
}

void WinZipAesContext::nextKeystreamBlock() {
    // Only the low 8 bytes count; the high half of the block stays zero.
    for (int i = 0; i < 8 && ++m_counter[i] == 0; ++i) {
    }
    m_aes.encryptBlock(m_counter, m_keystream);
    m_position = 0;
}

// Position and counter survive between calls, so cutting the data changes nothing. For 5 bytes
// then 20 bytes, the first call makes block 1 and uses 5 of its bytes. The second call uses the
// other 11, then makes block 2 for the last 9. If the context is not keyed, the data is left
// unchanged.
void WinZipAesContext::ctrTransform(uint8_t* data, uint32_t length, WinZipAesContext& ctx) {
    if (data == nullptr || !ctx.m_aes.isKeyed()) return;
    uint32_t i = 0;
    // Finish the keystream block in hand, then xor whole blocks a word at a time.
    while (i < length && ctx.m_position < 16) data[i++] ^= ctx.m_keystream[ctx.m_position++];
    while (length - i >= 16) {
        ctx.nextKeystreamBlock();
        uint64_t lo, hi, k0, k1;
        std::memcpy(&lo, data + i, 8);
        std::memcpy(&hi, data + i + 8, 8);
        std::memcpy(&k0, ctx.m_keystream, 8);
        std::memcpy(&k1, ctx.m_keystream + 8, 8);
        lo ^= k0;
        hi ^= k1;
        std::memcpy(data + i, &lo, 8);
        std::memcpy(data + i + 8, &hi, 8);
        ctx.m_position = 16;
        i += 16;
    }
    while (i < length) {
        // A block is made only when a byte needs it, so input ending on a block boundary leaves
        // the counter where it is.
        if (ctx.m_position == 16) ctx.nextKeystreamBlock();
        data[i++] ^= ctx.m_keystream[ctx.m_position++];
    }
}

void WinZipAesContext::encrypt(uint8_t* data, uint32_t length, WinZipAesContext& ctx) {
    if (data == nullptr) return;
    ctrTransform(data, length, ctx);
    ctx.m_hmac.update(data, length);
}

// The MAC covers encrypted bytes, so decrypt hashes before transforming and encrypt hashes after.
void WinZipAesContext::decrypt(uint8_t* data, uint32_t length, WinZipAesContext& ctx) {
    if (data == nullptr) return;
    ctx.m_hmac.update(data, length);
    ctrTransform(data, length, ctx);
}

int WinZipAesContext::authCode(uint8_t* code, WinZipAesContext& ctx) {
    ctx.m_hmac.finish(code, kAuthCodeSize);
    return static_cast<int>(kAuthCodeSize);
}
