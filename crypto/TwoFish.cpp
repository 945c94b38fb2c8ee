// TwoFish.cpp: modes, key setup per call, whole buffers, block buffers and settings of the
// Twofish cipher.
#include "crypto/TwoFish.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cstring>
#include <memory>

#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherBufferCopy.h"
#include "crypto/CipherSettingsRecord.h"
#include "crypto/TwoFishCore.h"

namespace {

constexpr int kBlock = 16;

void xorBlock(uint8_t* into, const uint8_t* with) {
    for (int i = 0; i < kBlock; ++i) into[i] ^= with[i];
}

// Wipes the key schedule however the call ends.
struct ScheduleDeleter {
    // The whole schedule, subkeys and key-dependent tables, is zeroed before it is freed, so key
    // material is not left in freed heap memory.
    void operator()(twofish::KeySchedule* s) const {
        explicit_bzero(s, sizeof *s);
        delete s;
    }
};

}  // namespace

// m_iv is filled from kCbcVector here and process only reads it, so each call starts its chain
// from the same value.
TwoFish::TwoFish() { std::copy(std::begin(kCbcVector), std::end(kCbcVector), m_iv); }

TwoFish::~TwoFish() = default;

bool TwoFish::setModeEcb() {
    m_mode = kModeEcb;
    return true;
}

bool TwoFish::setModeCbc() {
    m_mode = kModeCbc;
    return true;
}

bool TwoFish::setModeAlt1() { return false; }
bool TwoFish::setModeAlt2() { return false; }

int TwoFish::setKeyLength(int bits) {
    // The request is rounded up to a size Twofish takes: 100 gives 128, 150 gives 192, 200 or 300
    // gives 256. m_keyLength is therefore always 128, 192 or 256, and expandKey's size check
    // always passes.
    m_keyLength = bits > 192 ? 256 : bits > 128 ? 192 : 128;
    return m_keyLength;
}

void TwoFish::process(const uint8_t* in, int64_t byteCount, uint8_t* out, bool encrypt) {
    uint8_t key[64] = {};
    const DataBuffer& derived = getKey();
    // The derived key is 32 bytes; a shorter one would leave the rest of `key` zero. At 128 bits
    // only its first 16 bytes are used.
    std::memcpy(key, derived.getData(), std::min<uint32_t>(derived.getSize(), 64));
    std::unique_ptr<twofish::KeySchedule, ScheduleDeleter> schedule(new twofish::KeySchedule);
    twofish::expandKey(key, m_keyLength / 8, *schedule);
    explicit_bzero(key, sizeof key);
    // A null buffer still costs a key setup, and the key copy and schedule are wiped either way.
    if (in == nullptr || out == nullptr) return;

    uint8_t chain[kBlock];
    // Word i of m_iv supplies chain bytes 4i to 4i+3, lowest byte first, matching the cipher's
    // little-endian block words.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) chain[4 * i + b] = uint8_t(m_iv[i] >> (8 * b));
    const bool cbc = m_mode != kModeEcb;
    for (int64_t offset = 0; offset + kBlock <= byteCount; offset += kBlock) {
        uint8_t block[kBlock];
        // Copying the input block first lets `out` alias `in`: in decryption the saved ciphertext
        // becomes the next chain value after `out` has been overwritten.
        std::memcpy(block, in + offset, kBlock);
        if (encrypt) {
            if (cbc) xorBlock(block, chain);
            twofish::encryptBlock(*schedule, block, out + offset);
            std::memcpy(chain, out + offset, kBlock);
        } else {
            twofish::decryptBlock(*schedule, block, out + offset);
            if (cbc) xorBlock(out + offset, chain);
            std::memcpy(chain, block, kBlock);
        }
    }
}

DataBuffer* TwoFish::encryptBuffer(DataBuffer& in) {
    if (in.getSize() == 0) return new DataBuffer;
    DataBuffer* result = cipherbuf::paddedCopy(in);
    if (result == nullptr) return nullptr;
    process(result->getData(), result->getSize(), result->getData(), true);
    return result;
}

DataBuffer* TwoFish::decryptBuffer(const DataBuffer& in) {
    if (in.getSize() == 0) return new DataBuffer;
    // The output starts zeroed, so the bytes of a trailing partial block, which process does not
    // write, read as zero.
    DataBuffer* result = cipherbuf::zeroed(in.getSize());
    if (result == nullptr) return nullptr;
    process(in.getData(), in.getSize(), result->getData(), false);
    result->removePadding(0);
    return result;
}

bool TwoFish::blocks(const CipherBlockBuffer& in, CipherBlockBuffer& out, bool encrypt, bool allocate) {
    // With allocate, out is sized from in; otherwise out's existing area must be at least in's
    // block size. out.m_dataLength is copied from in, not recomputed.
    if (allocate) out.allocate(in.m_blockSize);
    else if (out.m_blockSize < in.m_blockSize) return false;  // no room: nothing is written
    process(in.m_data, in.m_blockSize, out.m_data, encrypt);
    out.m_dataLength = in.m_dataLength;
    return true;
}

bool TwoFish::encryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) { return blocks(in, out, true, true); }

bool TwoFish::decryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, false, true);
}

bool TwoFish::encryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, true, false);
}

bool TwoFish::decryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, false, false);
}

void TwoFish::writeSettings(CipherSettingsRecord& out) { out.describe(3, m_keyLength); }

void TwoFish::readSettings(const CipherSettingsRecord& in) {
    setKeyLength(in.keyLength);
    // Any mode value other than 1 selects CBC.
    if (in.mode == 1) setModeEcb();
    else setModeCbc();
}
