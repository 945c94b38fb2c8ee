// HttpCache.cpp: bucket-file paths, entries, and the DNS marks of the bucket-file cache.
#include "http/HttpCache.h"

#include <ctime>

#include "core/DataBuffer.h"
#include "core/DigestMD5.h"
#include "http/CacheFile.h"
#include "platform/SystemTime.h"

// Refuses a null or empty directory, so every stored root ends in '/' and getCachePath can append
// sub-directories straight after it. "cache" is stored as "cache/".
bool HttpCache::addRoot(const char* directory) {
    if (directory == nullptr || *directory == '\0') return false;
    std::string root(directory);
    if (root.back() != '/') root.push_back('/');
    m_roots.push_back(root);
    return true;
}

bool HttpCache::getRoot(int index, StringBuffer& out) const {
    out.clear();
    if (index < 0 || index >= getRootCount()) return false;
    out.setString(m_roots[static_cast<size_t>(index)].c_str());
    return true;
}

// The 16-byte MD5 of the key chooses every part of the path. Byte 0 modulo the root count picks
// the root, and bytes 1 and 2 name two directory levels (0 to 255 each). Bytes 3 to 6, read as a
// little-endian number, are taken modulo kFilesPerLevel to name the file. With root "/c/", d[1]=7,
// d[2]=200 and that number 1234, the path is "/c/7/200/234.caf". Adding a root changes the
// modulus, so a key can map to another root afterward.
bool HttpCache::getCachePath(const StringBuffer& key, StringBuffer& out) const {
    out.clear();
    if (m_roots.empty()) return false;
    unsigned char d[16];
    DigestMD5 md5;
    md5.digestString(key, d);
    uint32_t fileNumber = static_cast<uint32_t>(d[3]) | static_cast<uint32_t>(d[4]) << 8 |
                          static_cast<uint32_t>(d[5]) << 16 | static_cast<uint32_t>(d[6]) << 24;
    out.setString(m_roots[d[0] % m_roots.size()].c_str());
    out.appendInt(d[1]);
    out.appendChar('/');
    out.appendInt(d[2]);
    out.appendChar('/');
    out.appendInt(static_cast<int>(fileNumber % kFilesPerLevel));
    out.append(".caf");
    return true;
}

bool HttpCache::readDirRecord(const char* key, CacheDirRecord& record) const {
    StringBuffer path;
    if (key == nullptr || !getCachePath(StringBuffer(key), path)) return false;
    uint32_t offset = 0;
    CacheFile file;
    return file.lookup(path.getString(), key, offset, record);
}

CacheEntry* HttpCache::getEntry(const char* key, bool& negative, CacheDirRecord& record) const {
    negative = false;
    StringBuffer path;
    if (key == nullptr || !getCachePath(StringBuffer(key), path)) return nullptr;
    CacheFile file;
    return file.getEntry(path.getString(), key, negative, record);
}

bool HttpCache::appendEntry(const char* key, const char* header, const DataBuffer& body, bool negative,
                            unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux) {
    StringBuffer path;
    if (key == nullptr || !getCachePath(StringBuffer(key), path)) return false;
    CacheFile file;
    return file.appendEntry(path.getString(), key, header, body, negative, flag2, flags, flag3, aux);
}

bool HttpCache::replaceEntry(const char* key, const char* header, const DataBuffer& body, bool negative,
                             unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux) {
    StringBuffer path;
    if (key == nullptr || !getCachePath(StringBuffer(key), path)) return false;
    CacheFile file;
    return file.replaceEntry(path.getString(), key, header, body, negative, flag2, flags, flag3, aux);
}

void HttpCache::dnsKey(const char* host, StringBuffer& out) {
    out.setString("dns://");
    out.append(host != nullptr ? host : "");
    out.toLowerCase();
}

// created holds the year after 2000, the month, the day and the hour, read as UTC by timegm.
// Minutes are not kept, so a mark counts from the start of its hour. A mark made at 14:50 stays
// fresh until 16:00, and one dated in the future reads as stale.
bool HttpCache::markIsFresh(const CacheDirRecord& record) {
    struct tm fields {};
    fields.tm_year = 2000 + record.created[0] - 1900;
    fields.tm_mon = record.created[1] - 1;
    fields.tm_mday = record.created[2];
    fields.tm_hour = record.created[3];
    int64_t madeAt = static_cast<int64_t>(timegm(&fields));
    int64_t now = platform::unixTimeNow();
    return now >= madeAt && now < madeAt + int64_t{kDnsMarkHours} * 3600;
}

bool HttpCache::lookupDns(const char* host, bool& marked) const {
    marked = false;
    StringBuffer key;
    dnsKey(host, key);
    CacheDirRecord record;
    if (!readDirRecord(key.getString(), record)) return false;
    marked = record.negative != 0 && markIsFresh(record);
    return true;
}

// A fresh mark is left alone so it keeps its hour. A missing entry is appended, and a positive or
// stale one is rewritten as a new negative entry.
void HttpCache::markHost(const char* host) {
    StringBuffer key;
    dnsKey(host, key);
    CacheDirRecord record;
    DataBuffer none;
    if (!readDirRecord(key.getString(), record)) {
        appendEntry(key.getString(), "", none, true, 0, 0, 0, "");
    } else if (record.negative == 0 || !markIsFresh(record)) {
        replaceEntry(key.getString(), "", none, true, 0, 0, 0, "");
    }
}

// Only an existing negative entry is rewritten, as a positive empty one; a host with no entry gets
// none.
void HttpCache::unmarkHost(const char* host) {
    StringBuffer key;
    dnsKey(host, key);
    CacheDirRecord record;
    DataBuffer none;
    if (readDirRecord(key.getString(), record) && record.negative != 0) {
        replaceEntry(key.getString(), "", none, false, 0, 0, 0, "");
    }
}
