// Rijndael2.h: AES behind the cipher interface, in ECB or CBC, keyed from the first 16, 24 or
// 32 bytes of the derived key.
//
// Every encryption or decryption call keys the engine afresh and starts CBC from the zero
// vector, so no call depends on an earlier one. Runs count bytes in 64 bits, and the caller's
// buffer is never padded in place: encryption pads a copy.
#pragma once
#include <cstdint>

#include "crypto/Rijndael2Core.h"
#include "crypto/SymmetricAlgorithm2.h"

class Rijndael2 : public SymmetricAlgorithm2 {
public:
    Rijndael2();
    ~Rijndael2() override;

    bool setModeEcb() override;
    bool setModeCbc() override;
    bool setModeAlt1() override;
    bool setModeAlt2() override;
    int setKeyLength(int bits) override;
    DataBuffer* encryptBuffer(DataBuffer& in) override;
    bool encryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) override;
    DataBuffer* decryptBuffer(const DataBuffer& in) override;
    bool decryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) override;
    bool encryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) override;
    bool decryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) override;
    void writeSettings(CipherSettingsRecord& out) override;
    void readSettings(const CipherSettingsRecord& in) override;

    // Keys the engine from the derived key: 0, or -1 unknown mode, -2 unknown direction,
    // -3 unknown key length code (the engine is then unusable).
    int initEngine(int modeCode, int direction);
    // Whole 16-byte blocks of `byteCount`; the bytes processed, 0 for null input or no whole
    // block, -5 when the engine is not keyed, -6 when it is keyed for the other direction.
    // `in` and `out` may be the same memory.
    int64_t encryptRun(const uint8_t* in, int64_t byteCount, uint8_t* out);
    int64_t decryptRun(const uint8_t* in, int64_t byteCount, uint8_t* out);

    static constexpr int kModeEcb = 0;
    static constexpr int kModeCbc = 1;
    static constexpr int kEncrypt = 0;
    static constexpr int kDecrypt = 1;

private:
    bool blocks(const CipherBlockBuffer& in, CipherBlockBuffer& out, int direction, bool allocate);
    int64_t run(const uint8_t* in, int64_t byteCount, uint8_t* out, int direction);

    int m_paddingScheme = 0;
    int m_keyLengthCode = 2;
    int m_engineState = 1;
    int m_modeCode = kModeCbc;
    int m_direction = kEncrypt;
    uint8_t m_iv[16] = {};
    aes::KeySchedule m_schedule{};
};
