// ZipCRC.cpp: table-driven CRC-32, four interleaved 8-byte words at a time.
//
// The byte rule is value = (value >> 8) ^ table[(value ^ byte) & 0xFF], and its chain of
// dependent lookups, not the lookups themselves, is what limits its speed. So whole 32-byte
// blocks are split into four braids: word j of every block belongs to braid j, which keeps its
// own running value carried from one of its words to the next (32 bytes on) by eight tables,
// one per byte position. The four chains are independent; the last block joins them through
// the byte rule. The CRC is linear, so the result is exactly the byte rule's.
#include "core/ZipCRC.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kBraids = 4;
constexpr int kWordBytes = 8;
constexpr uint32_t kBlockBytes = kBraids * kWordBytes;

struct CrcTables {
    uint32_t byteRule[256];
    // braid[k][n]: byte n at position k of a word, carried to the same word of the next block.
    uint32_t braid[kWordBytes][256];
};

uint32_t reflect(uint32_t value, int bits) {
    uint32_t result = 0;
    for (int k = 0; k < bits; ++k, value >>= 1) result = (result << 1) | (value & 1);
    return result;
}

// The byte table comes from the polynomial in its normal form, 0x04C11DB7, with index and
// result bit-reflected; that is the reflected table the byte rule needs.
uint32_t byteRuleEntry(uint32_t index) {
    uint32_t value = reflect(index, 8) << 24;
    for (int bit = 0; bit < 8; ++bit)
        value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    return reflect(value, 32);
}

CrcTables buildTables() {
    CrcTables tables;
    for (uint32_t n = 0; n < 256; ++n) tables.byteRule[n] = byteRuleEntry(n);
    for (uint32_t k = 0; k < kWordBytes; ++k)
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t value = n;
            for (uint32_t step = k; step < kBlockBytes; ++step)
                value = (value >> 8) ^ tables.byteRule[value & 0xFF];
            tables.braid[k][n] = value;
        }
    return tables;
}

// Built by the first caller (the first ZipCRC constructed); the language makes that once only.
const CrcTables& crcTables() {
    static const CrcTables tables = buildTables();
    return tables;
}

inline uint64_t load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t carryHalf(const CrcTables& t, uint32_t half, int first) {
    return (t.braid[first][half & 0xFF] ^ t.braid[first + 1][(half >> 8) & 0xFF]) ^
           (t.braid[first + 2][(half >> 16) & 0xFF] ^ t.braid[first + 3][half >> 24]);
}

inline uint32_t carryWord(const CrcTables& t, uint64_t word) {
    return carryHalf(t, static_cast<uint32_t>(word), 0) ^ carryHalf(t, static_cast<uint32_t>(word >> 32), 4);
}

// The byte rule over the eight bytes of `word`, into which a running value has been folded.
inline uint32_t byteRuleWord(const CrcTables& t, uint64_t word) {
    for (int k = 0; k < kWordBytes; ++k) word = (word >> 8) ^ t.byteRule[word & 0xFF];
    return static_cast<uint32_t>(word);
}

// Folds `blocks` (at least one) whole blocks of little-endian words into a running value.
uint32_t foldBlocks(const CrcTables& t, uint32_t value, const unsigned char* p, uint32_t blocks) {
    uint32_t braid[kBraids] = {value};
    for (; blocks > 1; --blocks, p += kBlockBytes) {
#pragma GCC unroll 4
        for (int j = 0; j < kBraids; ++j) braid[j] = carryWord(t, braid[j] ^ load64(p + kWordBytes * j));
    }
    uint32_t joined = 0;
    for (int j = 0; j < kBraids; ++j) joined = byteRuleWord(t, joined ^ braid[j] ^ load64(p + kWordBytes * j));
    return joined;
}

// Folds bytes into a running (not yet complemented) value.
uint32_t foldBytes(uint32_t value, const unsigned char* p, uint32_t count) {
    const CrcTables& t = crcTables();
    if constexpr (std::endian::native == std::endian::little) {
        if (count >= kBlockBytes) {
            value = foldBlocks(t, value, p, count / kBlockBytes);
            p += count - count % kBlockBytes;
            count %= kBlockBytes;
        }
    }
    for (; count > 0; --count, ++p) value = (value >> 8) ^ t.byteRule[(value ^ *p) & 0xFF];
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
