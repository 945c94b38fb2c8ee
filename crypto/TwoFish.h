// TwoFish.h: Twofish behind the cipher interface, in ECB or CBC, keyed from the first 16, 24 or
// 32 bytes of the derived key.
//
// CBC starts every call from the same built-in vector (kCbcVector), so no call depends on an
// earlier one. The caller's buffer is never padded in place: encryption pads a copy. Input that
// is not a whole number of blocks has its whole blocks processed; the output bytes of the
// trailing partial block are not written.
#pragma once
#include <cstdint>

#include "crypto/SymmetricAlgorithm2.h"

class TwoFish : public SymmetricAlgorithm2 {
public:
    TwoFish();
    ~TwoFish() override;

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

    // The CBC vector of every TwoFish, four words laid out little-endian ("tolvane!Twofish!").
    static constexpr uint32_t kCbcVector[4] = {0x766C6F74, 0x21656E61, 0x666F7754, 0x21687369};

    static constexpr int kModeEcb = 1;
    static constexpr int kModeCbc = 2;

private:
    // Keys a fresh schedule and runs the whole blocks of `byteCount` from `in` to `out` (which
    // may be the same memory).
    void process(const uint8_t* in, int64_t byteCount, uint8_t* out, bool encrypt);
    bool blocks(const CipherBlockBuffer& in, CipherBlockBuffer& out, bool encrypt, bool allocate);

    int m_mode = kModeCbc;
    uint32_t m_iv[4];
    int m_keyLength = 256;
};
