// HttpCache.h: the bucket-file cache of HTTP responses, with its negative and DNS entries.
//
// The MD5 digest of a key picks a root, two sub-directory levels and one of 1000 ".caf" bucket
// files; each bucket file holds up to 10 entries. Negative entries remember URLs that failed,
// and the entries keyed "dns://host" mark hosts whose name lookup failed. The cache holds nothing
// until a root directory is added; an empty root is refused, so nothing is ever written to a
// default place. A DNS mark expires, so a host that failed once is tried again later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "http/CacheEntry.h"

class DataBuffer;

class HttpCache {
public:
    static constexpr int kFilesPerLevel = 1000;
    // A DNS mark stops counting this many hours after the hour it was made in.
    static constexpr int kDnsMarkHours = 2;

    HttpCache() = default;
    HttpCache(const HttpCache&) = delete;
    HttpCache& operator=(const HttpCache&) = delete;
    virtual ~HttpCache() = default;

    // Adds a root directory ("/" is appended when missing); false for an empty one.
    bool addRoot(const char* directory);
    int getRootCount() const { return static_cast<int>(m_roots.size()); }
    bool hasRoot() const { return !m_roots.empty(); }
    bool getRoot(int index, StringBuffer& out) const;

    // The bucket file of a key; false when there is no root.
    bool getCachePath(const StringBuffer& key, StringBuffer& out) const;
    bool readDirRecord(const char* key, CacheDirRecord& record) const;
    // The positive entry for the key (the caller deletes it), or null; a negative entry gives
    // null with `negative` set.
    CacheEntry* getEntry(const char* key, bool& negative, CacheDirRecord& record) const;
    bool appendEntry(const char* key, const char* header, const DataBuffer& body, bool negative,
                     unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux);
    // Starts the key's bucket file afresh with this entry alone.
    bool replaceEntry(const char* key, const char* header, const DataBuffer& body, bool negative,
                      unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux);

    // Whether a DNS entry exists for the host and whether it marks the host as invalid; a mark
    // older than kDnsMarkHours reads as not marked.
    bool lookupDns(const char* host, bool& marked) const;
    void markHost(const char* host);
    void unmarkHost(const char* host);

private:
    static void dnsKey(const char* host, StringBuffer& out);
    static bool markIsFresh(const CacheDirRecord& record);

    std::vector<std::string> m_roots;
};
