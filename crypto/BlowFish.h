// BlowFish.h: Blowfish behind the cipher interface, ECB only, keyed with 40 to 448 bits of the
// derived key (positions past its 32 bytes are zero bytes).
//
// The whole key schedule runs at every encryption or decryption call. The caller's buffer is
// never padded in place: encryption pads a copy.
#pragma once
#include <memory>

#include "crypto/BlowFishCore.h"
#include "crypto/SymmetricAlgorithm2.h"

class BlowFish : public SymmetricAlgorithm2 {
public:
    BlowFish();
    ~BlowFish() override;

    // The cipher always works in ECB: every mode call succeeds and changes nothing.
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

private:
    void keySchedule();
    bool blocks(const CipherBlockBuffer& in, CipherBlockBuffer& out, bool encrypt, bool allocate);

    // On the heap to keep the object small.
    std::unique_ptr<blowfish::Schedule> m_schedule;
    int m_keyLength = 128;
};
