// Cache files as read from disk: the input's first byte picks a bucket file (".caf", the
// bucket-file cache) or a component cache file (".dat"); the rest is written where the cache
// looks for a key, then read, looked up and written to again, all under a private temporary
// directory.
// An entry added to a bucket file reads back with its header and body; a component file whose
// expiration is rewritten reads back with that expiration and the same ETag and bytes; a saved
// resource reads back with its ETag and bytes.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/DataBuffer.h"
#include "core/LogNull.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "http/CacheEntry.h"
#include "http/CacheFile.h"
#include "http/ClsCache2.h"
#include "http/HttpCache.h"
#include "http/HttpResponseHeader.h"
#include "platform/PrivateTempDir.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;
constexpr char kKey[] = "http://www.example.com/page.html";
constexpr char kRawKey[] = "http://www.example.com/logo.gif";
constexpr char kDnsKey[] = "dns://www.example.com";
constexpr double kRewrittenExpiry = 45000.5;

// One directory for the whole run; each input empties it.
const fuzz::WorkDirectory& workDir() {
    static const fuzz::WorkDirectory directory("cache-file");
    return directory;
}

bool writeFile(const char* path, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool sameBytes(const DataBuffer& a, const std::string& b) {
    return a.getSize() == b.size() && (b.empty() || std::memcmp(a.getData(), b.data(), b.size()) == 0);
}

// What the client does with a positive entry: its head parsed as a response, its body taken.
void readEntry(CacheFile& file, const char* path, const char* key) {
    bool negative = false;
    CacheDirRecord record;
    std::unique_ptr<CacheEntry> entry(file.getEntry(path, key, negative, record));
    if (entry == nullptr) return;
    if (!entry->getKey().equals(key) || negative) std::abort();
    HttpResponseHeader head;
    head.parse(entry->getHeader().getString());
    DataBuffer body;
    entry->getBody(body);
}

void checkAddedEntry(CacheFile& file, const char* path, const std::string& body, bool raw) {
    const char* key = raw ? "http://www.example.com/added.gif" : "http://www.example.com/added";
    uint32_t offset = 0;
    CacheDirRecord record;
    if (file.lookup(path, key, offset, record)) return;  // the input already holds one
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size());
    DataBuffer bodyBytes;
    bodyBytes.append(body.data(), static_cast<uint32_t>(body.size()));
    if (!file.appendEntry(path, key, header.c_str(), bodyBytes, false, 0, 0, 0, "")) return;
    bool negative = false;
    std::unique_ptr<CacheEntry> entry(file.getEntry(path, key, negative, record));
    if (entry == nullptr || negative || !entry->getHeader().equals(header.c_str())) std::abort();
    DataBuffer stored;
    entry->getBody(stored);
    if (!sameBytes(stored, body)) std::abort();
}

void fuzzBucketFile(FuzzedDataProvider& input) {
    const bool raw = input.ConsumeBool();
    const size_t addedSize = input.ConsumeIntegralInRange<size_t>(0, 300);
    const std::string image = input.ConsumeRemainingBytesAsString();
    const std::string added = image.substr(0, addedSize);
    HttpCache cache;
    cache.addRoot((workDir().path() + "/bucket").c_str());
    StringBuffer path;
    if (!cache.getCachePath(StringBuffer(kKey), path) || !writeFile(path.getString(), image)) std::abort();

    CacheDirRecord record;
    cache.readDirRecord(kKey, record);
    bool negative = false;
    std::unique_ptr<CacheEntry> entry(cache.getEntry(kKey, negative, record));
    CacheFile file;
    readEntry(file, path.getString(), kRawKey);
    uint32_t offset = 0;
    file.lookup(path.getString(), kDnsKey, offset, record);
    checkAddedEntry(file, path.getString(), added, raw);
}

void checkRewrittenExpiry(ClsCache2& cache, const StringBuffer& name, const DataBuffer& before,
                          const StringBuffer& etagBefore) {
    LogNull log;
    if (!cache.updateExpiration(name.getString(), kRewrittenExpiry, log)) std::abort();
    DataBuffer after;
    StringBuffer etag;
    if (!cache.fetchFromCache(name, after, log) || cache.getLastExpirationOle() != kRewrittenExpiry) std::abort();
    cache.getLastEtag(etag);
    if (!etag.equals(etagBefore.getString()) || etag.getSize() != etagBefore.getSize()) std::abort();
    if (after.getSize() != before.getSize() ||
        (after.getSize() != 0 && std::memcmp(after.getData(), before.getData(), after.getSize()) != 0)) {
        std::abort();
    }
}

void checkSavedResource(ClsCache2& cache, const StringBuffer& name, const std::string& etag, const std::string& data) {
    LogNull log;
    SYSTEMTIME expiration{};
    expiration.wYear = 2031;
    expiration.wMonth = 5;
    expiration.wDay = 17;
    DataBuffer bytes;
    bytes.append(data.data(), static_cast<uint32_t>(data.size()));
    if (!cache.SaveToCache(name.getString(), expiration, etag.c_str(), bytes, log)) return;
    DataBuffer back;
    StringBuffer backEtag;
    if (!cache.fetchFromCache(name, back, log) || !cache.getLastEtag(backEtag)) std::abort();
    if (!sameBytes(back, data) || std::string(backEtag.getString(), backEtag.getSize()) != etag) std::abort();
    if (cache.isExpired()) std::abort();
}

void fuzzComponentFile(FuzzedDataProvider& input) {
    const int levels = input.ConsumeIntegralInRange<int>(0, 2);
    const size_t etagSize = input.ConsumeIntegralInRange<size_t>(0, 100);
    const size_t dataSize = input.ConsumeIntegralInRange<size_t>(0, 300);
    const std::string image = input.ConsumeRemainingBytesAsString();
    // The resource saved afterwards: an ETag from the image's start (text: a NUL ends it) and
    // bytes from its end.
    std::string etag = image.substr(0, etagSize);
    etag = etag.substr(0, etag.find('\0'));
    const std::string data = image.substr(image.size() - std::min(dataSize, image.size()));
    ClsCache2 cache;
    cache.setLevels(levels);
    cache.AddRoot((workDir().path() + "/component").c_str());
    const StringBuffer name(kKey);
    StringBuffer path;
    if (!cache.GetFilename(name, path) || !writeFile(path.getString(), image)) std::abort();

    LogNull log;
    DataBuffer body;
    if (cache.fetchFromCache(name, body, log)) {
        cache.isExpired();
        SYSTEMTIME when{};
        cache.getLastExpiration(when);
        StringBuffer etagBefore;
        cache.getLastEtag(etagBefore);
        checkRewrittenExpiry(cache, name, body, etagBefore);
    }
    checkSavedResource(cache, name, etag, data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        fuzzComponentFile(input);
    } else {
        fuzzBucketFile(input);
    }
    workDir().empty();
    return 0;
}
