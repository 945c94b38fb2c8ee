// Rijndael2.cpp: modes, runs, whole buffers, block buffers and settings of the AES cipher.
#include "crypto/Rijndael2.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherBufferCopy.h"
#include "crypto/CipherSettingsRecord.h"

namespace {

constexpr int kBlock = 16;

}  // namespace

Rijndael2::Rijndael2() = default;

// The expanded key is cleared when the cipher is destroyed.
Rijndael2::~Rijndael2() { explicit_bzero(&m_schedule, sizeof m_schedule); }

bool Rijndael2::setModeEcb() {
    m_modeCode = kModeEcb;
    return true;
}

bool Rijndael2::setModeCbc() {
    m_modeCode = kModeCbc;
    return true;
}

// Neither alternative mode is supported: both return false and leave the mode as it was.
bool Rijndael2::setModeAlt1() { return false; }
bool Rijndael2::setModeAlt2() { return false; }

// Rounds the request up to an AES key size and records code 0, 1 or 2. 128 or less (negatives
// included) gives 128, 129 to 192 gives 192, and above 192 gives 256. For example, 160 gives code
// 1 and returns 192.
int Rijndael2::setKeyLength(int bits) {
    if (bits > 192) {
        m_keyLengthCode = 2;
        return 256;
    }
    if (bits <= 128) {
        m_keyLengthCode = 0;
        return 128;
    }
    m_keyLengthCode = 1;
    return 192;
}

int Rijndael2::initEngine(int modeCode, int direction) {
    uint8_t key[32] = {};
    const DataBuffer& derived = getKey();
    // At most 32 bytes are copied into a zero-filled buffer, so a short derived key is
    // zero-extended. For example, a 20-byte key under code 2 keys AES-256 with 12 trailing zero
    // bytes.
    std::memcpy(key, derived.getData(), derived.getSize() < 32 ? derived.getSize() : 32);
    // The engine is marked unkeyed before the checks, so after any failed check run() returns -5
    // until a later call succeeds.
    m_engineState = 1;
    int result = 0;
    if (modeCode != kModeEcb && modeCode != kModeCbc) result = -1;
    else if (direction != kEncrypt && direction != kDecrypt) result = -2;
    else if (m_keyLengthCode < 0 || m_keyLengthCode > 2) result = -3;
    if (result == 0) {
        m_modeCode = modeCode;
        m_direction = direction;
        // Code 0 gives 16 bytes, 1 gives 24 and 2 gives 32, the only sizes the key expansion
        // accepts.
        const int keyBytes = 16 + 8 * m_keyLengthCode;
        if (direction == kEncrypt) aes::expandEncryptKey(key, keyBytes, m_schedule);
        else aes::expandDecryptKey(key, keyBytes, m_schedule);
        m_engineState = 0;
    }
    explicit_bzero(key, sizeof key);
    return result;
}

int64_t Rijndael2::encryptRun(const uint8_t* in, int64_t byteCount, uint8_t* out) {
    return run(in, byteCount, out, kEncrypt);
}

int64_t Rijndael2::decryptRun(const uint8_t* in, int64_t byteCount, uint8_t* out) {
    return run(in, byteCount, out, kDecrypt);
}

int64_t Rijndael2::run(const uint8_t* in, int64_t byteCount, uint8_t* out, int direction) {
    if (m_engineState != 0) return -5;
    if (m_direction != direction) return -6;
    if (in == nullptr || out == nullptr || byteCount < kBlock) return 0;
    // Bytes past the last whole block are neither read nor written. For example, 40 bytes gives 2
    // blocks, and 32 is returned.
    const int64_t blockCount = byteCount / kBlock;
    uint8_t chain[kBlock];
    // The chain is copied from m_iv for each run. The last cipher block the block routines leave
    // in it is dropped, so m_iv never changes and every run starts CBC from the same vector.
    std::memcpy(chain, m_iv, kBlock);
    uint8_t* chaining = m_modeCode == kModeCbc ? chain : nullptr;
    if (direction == kEncrypt) aes::encryptBlocks(m_schedule, in, out, blockCount, chaining);
    else aes::decryptBlocks(m_schedule, in, out, blockCount, chaining);
    return blockCount * kBlock;
}

DataBuffer* Rijndael2::encryptBuffer(DataBuffer& in) {
    // Empty input gives a new empty buffer, not null. The caller owns every buffer returned.
    if (in.getSize() == 0) return new DataBuffer;
    // The keying result is not checked here. If keying fails, encryptRun returns -5 and an empty
    // buffer comes back.
    initEngine(m_modeCode, kEncrypt);
    DataBuffer* result = cipherbuf::paddedCopy(in);
    if (result == nullptr) return nullptr;
    // The padded copy is enciphered in place. Any positive count means at least one whole block
    // was processed.
    if (encryptRun(result->getData(), result->getSize(), result->getData()) > 0) return result;
    delete result;
    return new DataBuffer;
}

DataBuffer* Rijndael2::decryptBuffer(const DataBuffer& in) {
    if (in.getSize() == 0) return new DataBuffer;
    initEngine(m_modeCode, kDecrypt);
    DataBuffer* result = cipherbuf::zeroed(in.getSize());
    if (result == nullptr) return nullptr;
    // Only whole blocks are deciphered; the bytes of a trailing partial block stay zero.
    const int64_t whole = in.getSize() / kBlock * kBlock;
    if (decryptRun(in.getData(), whole, result->getData()) > 0) {
        result->removePadding(m_paddingScheme);
        return result;
    }
    delete result;
    return new DataBuffer;
}

bool Rijndael2::blocks(const CipherBlockBuffer& in, CipherBlockBuffer& out, int direction, bool allocate) {
    // For empty input, with allocate the output is released, and without it the output is left
    // untouched. Both cases count as success.
    if (in.m_dataLength == 0) {
        if (allocate) out.release();
        return true;
    }
    initEngine(m_modeCode, direction);
    if (allocate) out.allocate(in.m_blockSize);
    else if (out.m_blockSize < in.m_blockSize) return false;  // no room: nothing is written
    // The cipher runs over m_blockSize bytes. The output then reports the input's m_dataLength,
    // not the number of bytes processed.
    int64_t done = direction == kEncrypt ? encryptRun(in.m_data, in.m_blockSize, out.m_data)
                                         : decryptRun(in.m_data, in.m_blockSize, out.m_data);
    // Below 1 covers both "no whole block" (0) and the negative engine codes.
    if (done < 1) {
        out.m_dataLength = 0;
        return false;
    }
    out.m_dataLength = in.m_dataLength;
    return true;
}

bool Rijndael2::encryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, kEncrypt, true);
}

bool Rijndael2::decryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, kDecrypt, true);
}

bool Rijndael2::encryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, kEncrypt, false);
}

bool Rijndael2::decryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, kDecrypt, false);
}

// The key length in bits follows from the code: 0 gives 128, 1 gives 192 and 2 gives 256.
// Algorithm id 1 is written.
void Rijndael2::writeSettings(CipherSettingsRecord& out) { out.describe(1, 128 + 64 * m_keyLengthCode); }

void Rijndael2::readSettings(const CipherSettingsRecord& in) {
    // The stored length goes through setKeyLength, so an odd value is rounded to an AES size. Mode
    // 1 selects ECB and every other value selects CBC.
    setKeyLength(in.keyLength);
    if (in.mode == 1) setModeEcb();
    else setModeCbc();
}
