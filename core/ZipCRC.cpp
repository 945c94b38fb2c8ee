// ZipCRC.cpp: table-driven CRC-32, sixteen bytes per step.
//
// The byte rule is value = (value >> 8) ^ table[(value ^ byte) & 0xFF]. Slicing by 16 applies
// sixteen of those at once: table k holds the effect of a byte that still has k more bytes to
// pass through, so the sixteen lookups are independent and the result equals the byte rule's.
#include "core/ZipCRC.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kSlices = 16;

struct CrcTables {
    uint32_t slice[kSlices][256];
};

uint32_t reflect(uint32_t value, int bits) {
    uint32_t result = 0;
    for (int k = 0; k < bits; ++k, value >>= 1) result = (result << 1) | (value & 1);
    return result;
}

// The base table comes from the polynomial in its normal form, 0x04C11DB7, with index and
// result bit-reflected; that is the reflected table the byte rule above needs.
uint32_t baseEntry(uint32_t index) {
    uint32_t value = reflect(index, 8) << 24;
    for (int bit = 0; bit < 8; ++bit)
        value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    return reflect(value, 32);
}

CrcTables buildTables() {
    CrcTables tables;
    for (uint32_t n = 0; n < 256; ++n) tables.slice[0][n] = baseEntry(n);
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t previous = tables.slice[k - 1][n];
            tables.slice[k][n] = (previous >> 8) ^ tables.slice[0][previous & 0xFF];
        }
    return tables;
}

// Built by the first caller (the first ZipCRC constructed); the language makes that once only.
const CrcTables& crcTables() {
    static const CrcTables tables = buildTables();
    return tables;
}

inline uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t sliceWord(const CrcTables& t, uint32_t word, int top) {
    return (t.slice[top][word & 0xFF] ^ t.slice[top - 1][(word >> 8) & 0xFF]) ^
           (t.slice[top - 2][(word >> 16) & 0xFF] ^ t.slice[top - 3][word >> 24]);
}

// Folds bytes into a running (not yet complemented) value.
uint32_t foldBytes(uint32_t value, const unsigned char* p, uint32_t count) {
    const CrcTables& t = crcTables();
    // The sliced words are read little-endian; elsewhere the byte rule alone is used.
    if constexpr (std::endian::native == std::endian::little) {
        for (; count >= kSlices; count -= kSlices, p += kSlices) {
            // Only the first word depends on the running value: the rest is looked up while
            // that value is still being computed, and joined last.
            uint32_t rest = sliceWord(t, load32(p + 4), 11) ^ sliceWord(t, load32(p + 8), 7) ^
                            sliceWord(t, load32(p + 12), 3);
            value = sliceWord(t, load32(p) ^ value, 15) ^ rest;
        }
    }
    for (; count > 0; --count, ++p) value = (value >> 8) ^ t.slice[0][(value ^ *p) & 0xFF];
    return value;
}

// 1 when the bytes of 0-6 and 128-255 are more than a quarter of those of 7-127.
uint16_t looksBinary(const unsigned char* p, uint32_t count) {
    uint64_t binary = 0;
    for (uint32_t k = 0; k < count; ++k) binary += (p[k] <= 6 || p[k] >= 128);
    uint64_t text = count - binary;
    return binary > text / 4 ? 1 : 0;
}

}  // namespace

ZipCRC::ZipCRC() : m_crcValue(0xFFFFFFFFu) { crcTables(); }

ZipCRC::~ZipCRC() = default;

void ZipCRC::beginCrc() { m_crcValue = 0xFFFFFFFFu; }

void ZipCRC::updateCrc(const unsigned char* bytes, uint32_t count) {
    if (bytes == nullptr) return;
    m_crcValue = foldBytes(m_crcValue, bytes, count);
}

uint32_t ZipCRC::endCrc() { return ~m_crcValue; }

uint32_t ZipCRC::crcOfBuffer(const unsigned char* bytes, uint32_t count, uint16_t* textFlag) {
    if (bytes == nullptr) count = 0;
    if (textFlag != nullptr) *textFlag = looksBinary(bytes, count);
    if (count == 0) return 0;
    return ~foldBytes(0xFFFFFFFFu, bytes, count);
}
