// CacheEntry.h: one response stored in a bucket file (".caf"), and the fixed part of its record.
//
// An entry is a 32-byte record (CRCs, flag bytes, two hour-resolution dates, three lengths)
// followed by the key with its 0 byte, the bzip2-compressed header text and the body, which is
// compressed too unless the key names a .gif or .pdf. Every length read from a file is checked
// against the bytes really there before anything is decoded.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

class MemoryData;

// The first 20 bytes of an entry, as the directory lookup hands them out.
struct CacheDirRecord {
    uint32_t auxCrc = 0;
    uint32_t bodyCrc = 0;
    unsigned char negative = 0;
    unsigned char flags = 0;
    unsigned char flag2 = 0;
    unsigned char flag3 = 0;
    unsigned char created[4] = {0, 0, 0, 0};
    unsigned char valid[4] = {0, 0, 0, 0};

    // Reads the 20 bytes at `p`.
    void readFrom(const unsigned char* p);
};

class CacheEntry {
public:
    static constexpr uint32_t kFixedSize = 32;
    static constexpr unsigned char kCompressedFlag = 2;

    CacheEntry() = default;
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;
    virtual ~CacheEntry() = default;

    // Fills a new entry: dates from the UTC clock now (valid zeroed when negative), the CRCs.
    void build(const char* key, const char* header, const DataBuffer& body, bool negative, unsigned char flag2,
               unsigned char flags, unsigned char flag3, const char* aux);
    // Appends the entry's bytes as stored in a bucket file; false when memory fails.
    bool write(DataBuffer& out);
    // Reads the entry at `offset` of the image; false when any of its bytes are missing or its
    // compressed parts do not decode.
    bool read(MemoryData& image, uint32_t offset);

    const StringBuffer& getHeader() const { return m_header; }
    void getBody(DataBuffer& out) const;
    const StringBuffer& getKey() const { return m_url; }
    uint32_t getUrlCrc() const { return m_urlCrc; }
    bool isNegative() const { return m_negative != 0; }
    unsigned char getFlags() const { return m_flags; }
    const unsigned char* getCreated() const { return m_created; }

    // The 4-byte date of a UTC moment: year - 2000, month, day, hour.
    static void dateBytes(int64_t unixTime, unsigned char out[4]);
    // True when a key's body is kept uncompressed (already compressed media).
    static bool keepsBodyRaw(const char* key);

private:
    uint32_t m_urlCrc = 0;
    uint32_t m_auxCrc = 0;
    StringBuffer m_url;
    StringBuffer m_header;
    DataBuffer m_body;
    unsigned char m_created[4] = {0, 0, 0, 0};
    unsigned char m_valid[4] = {0, 0, 0, 0};
    unsigned char m_negative = 0;
    unsigned char m_flags = 0;
    unsigned char m_flag2 = 0;
    unsigned char m_flag3 = 0;
    uint32_t m_bodyCrc = 0;
};
