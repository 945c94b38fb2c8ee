// HashConvert.cpp: packed record blocks per bucket, hashed on the first four key bytes.
#include "charset/HashConvert.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes a record takes: both length bytes, the key and the value.
size_t recordSize(const unsigned char* record) { return 2u + record[0] + record[1 + record[0]]; }

// Size of a record block up to and including its terminating 0.
size_t blockSize(const unsigned char* block) {
    // Walks the block by each record's own length bytes until a 0 key-length byte; a real record
    // never has one, since insert rejects keys shorter than 1. Example: one record with a 2-byte
    // key and a 1-byte value is 2 + 2 + 1 = 5 bytes, so the block size is 6.
    size_t size = 0;
    while (block[size] != 0) size += recordSize(block + size);
    return size + 1;
}

}  // namespace

HashConvert::~HashConvert() { clear(); }

void HashConvert::clear() {
    // Each block and the bucket array come from the malloc family; empty buckets hold null, which
    // free accepts.
    for (uint32_t i = 0; i < m_bucketCount; ++i) std::free(m_buckets[i]);
    std::free(m_buckets);
    // Resetting both fields lets a later init, insert or find see an empty table instead of freed
    // memory.
    m_buckets = nullptr;
    m_bucketCount = 0;
}

void HashConvert::init(uint32_t bucketCount) {
    clear();
    // Zero buckets would make bucketOf divide by zero.
    if (bucketCount == 0) bucketCount = 1;
    m_buckets = static_cast<unsigned char**>(std::calloc(bucketCount, sizeof(unsigned char*)));
    // When calloc fails the count stays 0, so insert, find and removeKey return early.
    if (m_buckets) m_bucketCount = bucketCount;
}

uint32_t HashConvert::bucketOf(const unsigned char* key, int keyLength) const {
    uint32_t h = 0;
    // Packs up to the first four key bytes low byte first. Example: key {0x41, 0x00} gives h =
    // 0x0041, so bucket 65 of 97. Keys that differ only after the fourth byte share a bucket.
    for (int i = 0; i < keyLength && i < 4; ++i) h |= static_cast<uint32_t>(key[i]) << (8 * i);
    return h % m_bucketCount;
}

bool HashConvert::insert(const unsigned char* key, int keyLength, const unsigned char* value, int valueLength) {
    // Lengths must fit the one-byte length fields, and a key length of 0 would read as the block's
    // terminator.
    if (keyLength < 1 || keyLength > 255 || valueLength < 1 || valueLength > 255 || m_bucketCount == 0) return false;
    unsigned char*& block = m_buckets[bucketOf(key, keyLength)];
    // The old terminator is left out of `used`, so the new record is written over it.
    size_t used = block ? blockSize(block) - 1 : 0;
    size_t added = 2u + keyLength + valueLength;
    // A null block makes realloc allocate afresh; if it fails, the old block is untouched and
    // still held by the bucket.
    auto* grown = static_cast<unsigned char*>(std::realloc(block, used + added + 1));
    if (grown == nullptr) return false;
    unsigned char* record = grown + used;
    record[0] = static_cast<unsigned char>(keyLength);
    std::memcpy(record + 1, key, keyLength);
    record[1 + keyLength] = static_cast<unsigned char>(valueLength);
    std::memcpy(record + 2 + keyLength, value, valueLength);
    // Writes the new terminator just after the appended record.
    grown[used + added] = 0;
    block = grown;
    return true;
}

const unsigned char* HashConvert::find(const unsigned char* key, int keyLength, int* valueLength) const {
    if (m_bucketCount == 0 || keyLength < 1 || keyLength > 255) return nullptr;
    const unsigned char* record = m_buckets[bucketOf(key, keyLength)];
    if (record == nullptr) return nullptr;
    // The scan stops at the first match, so the earliest inserted record of a duplicated key
    // answers.
    for (; record[0] != 0; record += recordSize(record)) {
        if (record[0] == keyLength && std::memcmp(record + 1, key, keyLength) == 0) {
            *valueLength = record[1 + keyLength];
            return record + 2 + keyLength;
        }
    }
    return nullptr;
}

int HashConvert::lookup(const unsigned char* key, int keyLength, unsigned char* value) const {
    int length = 0;
    const unsigned char* found = find(key, keyLength, &length);
    if (found == nullptr) return 0;
    // The caller's buffer needs room for up to 255 bytes.
    std::memcpy(value, found, length);
    return length;
}

int HashConvert::findUnit(uint16_t unit, const unsigned char** value) const {
    // The unit's low byte comes first, matching the UTF-16LE key order that encode tables use.
    const unsigned char key[2] = {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)};
    int length = 0;
    *value = find(key, 2, &length);
    return *value ? length : 0;
}

void HashConvert::removeKey(const unsigned char* key, int keyLength) {
    if (m_bucketCount == 0 || keyLength < 1 || keyLength > 255) return;
    unsigned char*& block = m_buckets[bucketOf(key, keyLength)];
    if (block == nullptr) return;
    size_t kept = 0;
    // Compacts in place: `kept` never passes `at`, and memmove is used because the two ranges may
    // overlap.
    for (size_t at = 0; block[at] != 0;) {
        size_t size = recordSize(block + at);
        bool match = block[at] == keyLength && std::memcmp(block + at + 1, key, keyLength) == 0;
        if (!match) {
            std::memmove(block + kept, block + at, size);
            kept += size;
        }
        at += size;
    }
    block[kept] = 0;
    // An emptied bucket is freed, so find returns early and bucketSize reports 0.
    if (kept == 0) {
        std::free(block);
        block = nullptr;
    }
}

void HashConvert::invertInto(HashConvert& other) const {
    for (uint32_t i = 0; i < m_bucketCount; ++i) {
        const unsigned char* record = m_buckets[i];
        for (; record && record[0] != 0; record += recordSize(record)) {
            int keyLength = record[0];
            // The value becomes the key. Buckets are visited in index order, so when several keys
            // share a value, the one met first in bucket order is the one `other` answers with.
            other.insert(record + 2 + keyLength, record[1 + keyLength], record + 1, keyLength);
        }
    }
}

uint32_t HashConvert::bucketSize(uint32_t index) const {
    if (index >= m_bucketCount || m_buckets[index] == nullptr) return 0;
    // Includes the terminator, so a bucket holding the 2-byte-key, 1-byte-value record above
    // reports 6.
    return static_cast<uint32_t>(blockSize(m_buckets[index]));
}
