// BlowFish.cpp: key length, whole buffers, block buffers and settings of the Blowfish cipher.
#include "crypto/BlowFish.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cstring>

#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherBufferCopy.h"
#include "crypto/CipherSettingsRecord.h"

BlowFish::BlowFish() : m_schedule(std::make_unique<blowfish::Schedule>()) {}

BlowFish::~BlowFish() { explicit_bzero(m_schedule.get(), sizeof(blowfish::Schedule)); }

bool BlowFish::setModeEcb() { return true; }
bool BlowFish::setModeCbc() { return true; }
bool BlowFish::setModeAlt1() { return true; }
bool BlowFish::setModeAlt2() { return true; }

int BlowFish::setKeyLength(int bits) {
    // Caps at 448, rounds down to whole bytes, then raises to at least 40: 100 gives 96, 30 gives
    // 40, 1000 gives 448.
    int effective = std::min(bits, 448) / 8 * 8;
    m_keyLength = std::max(effective, 40);
    return m_keyLength;
}

void BlowFish::keySchedule() {
    // Zero-filled, so key bytes beyond the derived key's size are zero.
    uint8_t key[64] = {};
    const DataBuffer& derived = getKey();
    std::memcpy(key, derived.getData(), std::min<uint32_t>(derived.getSize(), 64));
    // Runs on every buffer or block call and takes m_keyLength / 8 bytes, 5 to 56, a range
    // expandKey always accepts.
    blowfish::expandKey(key, m_keyLength / 8, *m_schedule);
    explicit_bzero(key, sizeof key);
}

DataBuffer* BlowFish::encryptBuffer(DataBuffer& in) {
    // Empty input yields a new empty buffer the caller owns, not null.
    if (in.getSize() == 0) return new DataBuffer;
    DataBuffer* result = cipherbuf::paddedCopy(in);
    if (result == nullptr) return nullptr;
    keySchedule();
    // Enciphers the padded copy in place; the caller's buffer is never written.
    blowfish::encryptEcb(*m_schedule, result->getData(), result->getSize(), result->getData());
    return result;
}

DataBuffer* BlowFish::decryptBuffer(const DataBuffer& in) {
    if (in.getSize() == 0) return new DataBuffer;
    keySchedule();
    // Sized to the input; a trailing partial block stays as zeroed since decryptEcb skips it, and
    // removePadding then trims the result.
    DataBuffer* result = cipherbuf::zeroed(in.getSize());
    if (result == nullptr) return nullptr;
    blowfish::decryptEcb(*m_schedule, in.getData(), in.getSize(), result->getData());
    result->removePadding(0);
    return result;
}

bool BlowFish::blocks(const CipherBlockBuffer& in, CipherBlockBuffer& out, bool encrypt, bool allocate) {
    if (in.m_dataLength == 0) {
        if (allocate) out.release();
        return true;
    }
    // The caller's block must be at least as large as the input's; otherwise false with out
    // untouched.
    if (!allocate && out.m_blockSize < in.m_blockSize) return false;  // no room: nothing is written
    keySchedule();
    if (allocate) out.allocate(in.m_blockSize);
    // Works on the whole block size, padding included, while the data length is copied over
    // unchanged.
    if (encrypt) blowfish::encryptEcb(*m_schedule, in.m_data, in.m_blockSize, out.m_data);
    else blowfish::decryptEcb(*m_schedule, in.m_data, in.m_blockSize, out.m_data);
    out.m_dataLength = in.m_dataLength;
    return true;
}

bool BlowFish::encryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, true, true);
}

bool BlowFish::decryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, false, true);
}

bool BlowFish::encryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, true, false);
}

bool BlowFish::decryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out) {
    return blocks(in, out, false, false);
}

// Records the key length under the identifier 2; readSettings passes it back through setKeyLength,
// so a stored length is clamped again.
void BlowFish::writeSettings(CipherSettingsRecord& out) { out.describe(2, m_keyLength); }

void BlowFish::readSettings(const CipherSettingsRecord& in) { setKeyLength(in.keyLength); }
