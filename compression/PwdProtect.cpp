// PwdProtect.cpp: key update, keystream and the encryption header.
#include "compression/PwdProtect.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "compression/RandomBytes.h"

namespace {

// Each entry is the CRC remainder of one byte value: the byte is shifted through eight steps,
// folding in the reflected polynomial whenever the bit shifted out is 1.
struct CrcByteTable {
    uint32_t entries[256];
    constexpr CrcByteTable() : entries() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};

// Built at compile time, so the table is complete before any key update can read it.
constexpr CrcByteTable kCrcTable;

// The CRC-32 byte rule without pre- or post-inversion, as the key schedule wants it.
inline uint32_t crcStep(uint32_t c, uint8_t b) { return (c >> 8) ^ kCrcTable.entries[(c ^ b) & 0xFF]; }

// A header byte from a 15-bit draw: bits 6-13, or the low byte when those are all zero.
uint8_t headerByteOf(uint32_t draw) {
    // Example: draw 0x0040 gives a middle byte of 1, so the result is 1; draw 0x003F has a zero
    // middle byte, so the result is its low byte, 0x3F.
    uint8_t middle = static_cast<uint8_t>((draw >> 6) & 0xFF);
    return middle != 0 ? middle : static_cast<uint8_t>(draw & 0xFF);
}

}  // namespace

PwdProtect::PwdProtect() = default;

PwdProtect::~PwdProtect() {
    // The password goes before the keys; both are zeroed in place so no key material is left in
    // freed memory.
    wipePassword();
    explicit_bzero(m_keys, sizeof m_keys);
}

void PwdProtect::wipePassword() {
    // The whole capacity is zeroed, not only the used length, so bytes left behind by a longer
    // earlier password go too.
    if (m_password.getCapacity() > 0 && m_password.getString() != nullptr)
        explicit_bzero(m_password.charPtrAt(0), static_cast<size_t>(m_password.getCapacity()));
}

void PwdProtect::setPassword(const char* text) {
    // Grow only while the buffer is empty and wiped, so no freed block keeps a password.
    wipePassword();
    m_password.clear();
    // Clearing and shrinking after the wipe means only already-zeroed memory is released before
    // the new text is stored.
    m_password.shrinkToFit();
    if (text != nullptr) {
        m_password.reserve(static_cast<int>(std::strlen(text)));
        m_password.append(text);
    }
}

void PwdProtect::initKeys() {
    m_keys[0] = 0x12345678u;
    m_keys[1] = 0x23456789u;
    m_keys[2] = 0x34567890u;
    const char* p = m_password.getString();
    // Each password byte advances the keys in order; an empty password leaves the keys at their
    // starting values.
    for (int i = 0; i < m_password.getSize(); ++i) updateKeys(static_cast<uint8_t>(p[i]));
}

void PwdProtect::updateKeys(uint8_t b) {
    m_keys[0] = crcStep(m_keys[0], b);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = crcStep(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
}

uint8_t PwdProtect::keystreamByte() const {
    uint32_t t = (m_keys[2] & 0xFFFF) | 2;
    return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
}

void PwdProtect::encryptByte(uint8_t& b) {
    uint8_t k = keystreamByte();
    // The update takes the plain byte, so the keystream byte is read first; decryptByte recovers
    // the plain byte before updating, so both sides advance their keys identically.
    updateKeys(b);
    b ^= k;
}

void PwdProtect::decryptByte(uint8_t& b) {
    b ^= keystreamByte();
    updateKeys(b);
}

void PwdProtect::encryptBytes(uint8_t* data, uint32_t n) {
    if (data == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) encryptByte(data[i]);
}

void PwdProtect::decryptBytes(uint8_t* data, uint32_t n) {
    if (data == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) decryptByte(data[i]);
}

void PwdProtect::makeHeader(uint32_t checkValue, uint8_t out[12]) {
    // Restarting the keys here makes the header depend only on the password, the random bytes and
    // checkValue.
    initKeys();
    uint8_t draws[20];
    RandomBytes::fill(draws, sizeof draws);
    for (int i = 0; i < 10; ++i) {
        // Each draw joins two random bytes little-endian and keeps 15 bits, the range headerByteOf
        // expects.
        uint32_t draw = (static_cast<uint32_t>(draws[2 * i]) | (static_cast<uint32_t>(draws[2 * i + 1]) << 8)) & 0x7FFF;
        out[i] = headerByteOf(draw);
        encryptByte(out[i]);
    }
    explicit_bzero(draws, sizeof draws);
    // These two plain bytes are what checkHeader compares; only byte 11 is actually tested there.
    out[10] = static_cast<uint8_t>(checkValue >> 16);
    encryptByte(out[10]);
    out[11] = static_cast<uint8_t>(checkValue >> 24);
    encryptByte(out[11]);
}

bool PwdProtect::checkHeader(const uint8_t header[12], uint32_t fileTime, uint32_t crc, bool timeFlag) {
    uint8_t copy[12];
    // All twelve bytes go through decryptByte even though only the last one is checked, so the
    // keys end up positioned at the first byte of entry data.
    for (int i = 0; i < 12; ++i) {
        copy[i] = header[i];
        decryptByte(copy[i]);
    }
    uint8_t expected = timeFlag ? static_cast<uint8_t>(fileTime >> 8) : static_cast<uint8_t>(crc >> 24);
    return copy[11] == expected;
}
