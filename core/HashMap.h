// HashMap.h: the library's string-keyed map of owned objects.
//
// A fixed number of buckets, each an RK_List of NamedObject entries. A key's bucket is the
// CRC-32 of the MD5 digest of its bytes, modulo the bucket count, so that similar keys (header
// names, lines of a file) spread out; tests pin this formula. Keys compare byte for byte up
// to their terminator (case-sensitive) and occur at most once. The map owns its entries and,
// through them, every value put into it.
#pragma once
#include <cstdint>
#include <memory>

class NamedObject;
class RK_List;
class StringBuffer;
class TolvaneObject;

class HashMap {
public:
    // A bucket count of 0 is taken as 1.
    explicit HashMap(uint32_t bucketCount);
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    virtual ~HashMap();

    // 0 when the bucket array could not be allocated; the map then holds nothing.
    uint32_t getBucketCount() const { return m_buckets ? m_bucketCount : 0; }
    uint32_t bucketIndex(const StringBuffer& key) const;

    TolvaneObject* get(const StringBuffer& key) const;    // null when absent
    NamedObject* getEntry(const StringBuffer& key) const;  // null when absent
    bool contains(const char* key) const;                  // false for null

    // The map takes ownership of `value` in every case. An existing entry gets the new value
    // (the old one is deleted unless it is the same object); otherwise a new entry is added.
    // False when no entry could be made; `value` has then been deleted.
    bool put(const StringBuffer& key, TolvaneObject* value);
    // Puts an empty TolvaneObject under `key`, so that the map serves as a set. A null key
    // does nothing and gives false.
    bool addKey(const char* key);

private:
    NamedObject* findEntry(const StringBuffer& key) const;
    bool addEntry(RK_List& bucket, const StringBuffer& key, TolvaneObject* value);

    uint32_t m_bucketCount;
    std::unique_ptr<RK_List[]> m_buckets;
};
