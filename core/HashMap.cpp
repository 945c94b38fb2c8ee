// HashMap.cpp: bucket choice, lookup and ownership of the map's entries.
//
// Lookups walk a bucket from its newest entry backwards. Entries are deleted by the map, not
// by the bucket lists, which own only their nodes.
#include "core/HashMap.h"

#include <cstring>
#include <new>

#include "core/DigestMD5.h"
#include "core/NamedObject.h"
#include "core/RK_List.h"
#include "core/RK_ListItem.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"
#include "core/ZipCRC.h"

// m_bucketCount is declared before m_buckets and so is set before the array size uses it; a count
// of 0 becomes 1, so the modulo in bucketIndex never divides by zero. With nothrow, a failed
// allocation leaves m_buckets null.
HashMap::HashMap(uint32_t bucketCount)
    : m_bucketCount(bucketCount > 0 ? bucketCount : 1),
      m_buckets(new (std::nothrow) RK_List[m_bucketCount]) {}

HashMap::~HashMap() {
    for (uint32_t b = 0; m_buckets && b < m_bucketCount; ++b) {
        for (RK_ListItem* node = m_buckets[b].getLast(); node; node = node->getPrevious()) {
            // Deleting the entry also deletes its value, as entries own their values; the bucket
            // lists and their nodes are freed afterwards with the array.
            delete node->getObject();
        }
    }
}

uint32_t HashMap::bucketIndex(const StringBuffer& key) const {
    unsigned char digest[16];
    DigestMD5().digestString(key, digest);
    // MD5 first, then CRC-32 of the 16 digest bytes, then the modulo; with one bucket every key
    // lands in bucket 0.
    return ZipCRC().crcOfBuffer(digest, sizeof digest) % m_bucketCount;
}

NamedObject* HashMap::findEntry(const StringBuffer& key) const {
    if (!m_buckets) {
        return nullptr;
    }
    const RK_List& bucket = m_buckets[bucketIndex(key)];
    for (RK_ListItem* node = bucket.getLast(); node; node = node->getPrevious()) {
        NamedObject* entry = node->getObject();
        // Null entries are skipped; strcmp compares the bytes up to the terminator, with case.
        if (entry && std::strcmp(entry->getName(), key.getString()) == 0) {
            return entry;
        }
    }
    return nullptr;
}

TolvaneObject* HashMap::get(const StringBuffer& key) const {
    NamedObject* entry = findEntry(key);
    return entry ? entry->getValue() : nullptr;
}

NamedObject* HashMap::getEntry(const StringBuffer& key) const {
    return findEntry(key);
}

bool HashMap::contains(const char* key) const {
    if (key == nullptr) {
        return false;
    }
    // Wrapped in a temporary StringBuffer because findEntry takes one.
    return findEntry(StringBuffer(key)) != nullptr;
}

bool HashMap::put(const StringBuffer& key, TolvaneObject* value) {
    // A key already present needs no bucket work; the entry alone takes the new value.
    if (NamedObject* entry = findEntry(key)) {
        entry->setObject(value);
        return true;
    }
    if (!m_buckets) {
        // Deleted here because the map took ownership even though it cannot store the value.
        delete value;
        return false;
    }
    return addEntry(m_buckets[bucketIndex(key)], key, value);
}

// On failure the value is deleted here, so that put's ownership rule holds on every path.
bool HashMap::addEntry(RK_List& bucket, const StringBuffer& key, TolvaneObject* value) {
    auto* entry = new (std::nothrow) NamedObject(key.getString(), value);
    if (entry == nullptr) {
        delete value;
        return false;
    }
    if (!bucket.appendObject(entry)) {
        // Deleting the entry also deletes the value it holds.
        delete entry;
        return false;
    }
    return true;
}

bool HashMap::addKey(const char* key) {
    if (key == nullptr) {
        return false;
    }
    auto* marker = new (std::nothrow) TolvaneObject();
    // Nothing has been put yet, so a failed allocation needs no cleanup.
    if (marker == nullptr) {
        return false;
    }
    return put(StringBuffer(key), marker);
}
