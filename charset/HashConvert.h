// HashConvert.h: a byte-sequence to byte-sequence hash table, one direction of one code page.
//
// Encode tables map a UTF-16LE unit (2-byte key) to the page's code (1 or more bytes, lead byte
// first); decode tables of multi-byte pages map a code of 1-4 bytes to a 2-byte unit. Each bucket
// is one packed block of records [key length][key][value length][value] ending in a 0 byte, so a
// table of twenty thousand pairs is a few hundred small blocks rather than forty thousand nodes.
// Records keep insertion order and a key inserted twice keeps answering with its first value:
// the code-page loaders insert lower codes first, so duplicates resolve to the lower code.
#pragma once
#include <cstddef>
#include <cstdint>

// The lead byte of codes longer than a decode table holds: EUC-JP's 0x8F, before the two bytes of
// a JIS X 0212 character. Were such a lead dropped alone, the bytes after it would be read as a
// code of their own, turning one character the table lacks into an unrelated one; instead the
// lead takes up to `trailCount` following bytes in trailLow..trailHigh with it.
struct LongCodeLead {
    int lead = -1;  // none
    int trailCount = 0;
    unsigned char trailLow = 0;
    unsigned char trailHigh = 0;

    // How many bytes from `at` (before `end`) a byte without a mapping drops: 1, or the whole
    // code at the lead. A byte outside the trail range ends the code early and is read again.
    ptrdiff_t unmappedLength(const unsigned char* at, const unsigned char* end) const {
        if (*at != lead) return 1;
        ptrdiff_t length = 1;
        while (length <= trailCount && at + length < end && at[length] >= trailLow && at[length] <= trailHigh)
            ++length;
        return length;
    }
};

class HashConvert {
public:
    HashConvert() = default;
    HashConvert(const HashConvert&) = delete;
    HashConvert& operator=(const HashConvert&) = delete;
    virtual ~HashConvert();

    // Clears the table and makes `bucketCount` empty buckets (at least one).
    void init(uint32_t bucketCount);
    void clear();

    // Appends a record; keys and values are 1-255 bytes. False when the lengths are out of range,
    // the table has no buckets, or memory ran out.
    bool insert(const unsigned char* key, int keyLength, const unsigned char* value, int valueLength);
    // Removes every record whose key is exactly `key`.
    void removeKey(const unsigned char* key, int keyLength);
    // Copies the value of the first record with this key into `value` (room for 255 bytes) and
    // returns its length; 0 when there is none.
    int lookup(const unsigned char* key, int keyLength, unsigned char* value) const;
    // Inserts every record of this table into `other` with key and value swapped.
    void invertInto(HashConvert& other) const;
    // Size of a bucket's record block including its final 0 byte; 0 for an empty bucket.
    uint32_t bucketSize(uint32_t index) const;

    void setAsciiCompatible(bool compatible) { m_asciiCompatible = compatible; }
    bool isAsciiCompatible() const { return m_asciiCompatible; }
    uint32_t getBucketCount() const { return m_bucketCount; }
    // A decode table's lead of longer codes that it has no records for (none by default).
    void setLongCodeLead(const LongCodeLead& lead) { m_longCodeLead = lead; }
    const LongCodeLead& getLongCodeLead() const { return m_longCodeLead; }

    // The 2-byte lookup that the encode legs make for every non-ASCII unit, without the copy.
    // Returns the value's length and points `value` into the table; 0 when absent.
    int findUnit(uint16_t unit, const unsigned char** value) const;

private:
    uint32_t bucketOf(const unsigned char* key, int keyLength) const;
    const unsigned char* find(const unsigned char* key, int keyLength, int* valueLength) const;

    bool m_asciiCompatible = false;
    LongCodeLead m_longCodeLead;
    uint32_t m_bucketCount = 0;
    unsigned char** m_buckets = nullptr;
};
