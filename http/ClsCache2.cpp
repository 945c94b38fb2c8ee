// ClsCache2.cpp: names, writes, reads and expiry updates of the component disk cache's files.
#include "http/ClsCache2.h"

#include <cmath>
#include <cstring>

#include "core/DataBuffer.h"
#include "core/DateParser.h"
#include "core/DigestMD5.h"
#include "core/FileFunctions.h"
#include "core/LogBase.h"
#include "core/LogNull.h"

namespace {

const char kNoRoots[] = "No cache roots have been set.  Need to call AddRoot at least once.";
const char kNoFilename[] = "Failed to convert resource name to filename";
// Header bytes after the length field up to the ETag: version, magic, two bytes, expiration, L.
constexpr uint32_t kFixedHeader = 16;

// Stores little-endian; get16 reads back in the same order.
void put16(unsigned char* p, unsigned value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

unsigned get16(const unsigned char* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }

// A year of 0 means no expiration and maps to OLE date 0, which the readers treat as never
// expiring.
double oleOf(const SYSTEMTIME& time) {
    if (time.wYear == 0) return 0;
    DateParser dates;
    return dates.systemTimeToOleDate(time);
}

}  // namespace

// Uses local time, the same clock isExpired compares stored expirations against.
double ClsCache2::localNowOle() {
    SYSTEMTIME now{};
    platform::localTime(now);
    DateParser dates;
    return dates.systemTimeToOleDate(now);
}

bool ClsCache2::AddRoot(const char* directory) {
    if (directory == nullptr || *directory == '\0') return false;
    // Roots keep their order, and their count is the modulus in pathFor, so adding a root later
    // can move existing names to another root.
    m_roots.emplace_back(directory);
    return true;
}

bool ClsCache2::GetFilename(const StringBuffer& name, StringBuffer& out) {
    // The object's log is cleared on every call, so it holds only this lookup's messages.
    m_log.clearLog();
    return pathFor(name, out, m_log);
}

bool ClsCache2::pathFor(const StringBuffer& name, StringBuffer& out, LogBase& log) {
    log.enterContext("GetFilename", 1);
    out.clear();
    if (m_roots.empty()) {
        log.logError(kNoRoots);
        log.leaveContext();
        return false;
    }
    unsigned char d[16];
    DigestMD5 md5;
    md5.digestString(name, d);
    // The first digest byte picks the root: with 3 roots and d[0] = 74, 74 % 3 = 2 selects the
    // third.
    out.setString(m_roots[d[0] % m_roots.size()].c_str());
    // Backslashes become '/' and a single trailing '/' is ensured, so "C:\cache" and "C:/cache/"
    // yield the same path.
    out.replaceChar('\\', '/');
    if (out.lastChar() != '/') out.appendChar('/');
    // Each level adds the next digest byte in decimal. With levels 2, d[1] = 7 and d[2] = 200 give
    // "7/200/" before the file name.
    if (m_levels == 1 || m_levels == 2) {
        out.appendInt(d[1]);
        out.appendChar('/');
    }
    if (m_levels == 2) {
        out.appendInt(d[2]);
        out.appendChar('/');
    }
    static const char hex[] = "0123456789ABCDEF";
    // The file name is all 16 digest bytes as 32 upper-case hex digits, followed by ".dat".
    for (unsigned char byte : d) {
        out.appendChar(hex[byte >> 4]);
        out.appendChar(hex[byte & 15]);
    }
    out.append(".dat");
    log.leaveContext();
    return true;
}

bool ClsCache2::SaveToCache(const char* name, const SYSTEMTIME& expiration, const char* etag, const DataBuffer& data,
                            LogBase& log) {
    log.enterContext("SaveToCache", 1);
    bool saved = false;
    StringBuffer path;
    size_t etagLength = etag != nullptr ? std::strlen(etag) : 0;
    // The branches are tried in order, and each later one logs a value through the comma operator
    // before its test; a null name is logged as empty.
    if (m_roots.empty()) {
        log.logError(kNoRoots);
    } else if (log.logData("ResourceName", name != nullptr ? name : ""), !pathFor(StringBuffer(name), path, m_log)) {
        log.logError(kNoFilename);
    } else if (log.logData("CacheFilename", path.getString()), etagLength + 4 + kFixedHeader > kMaxHeaderSize) {
        // A longer ETag would make a file that the reader refuses.
        log.logError("ETag too long for a cache file");
    } else if (ensureFileDirectories(path.getString(), &log)) {
        // Parent directories exist at this point, so only the header and the write remain.
        DataBuffer header;
        unsigned char fixed[4 + kFixedHeader] = {};
        // The length field counts itself: 4 + 16 + the ETag, so an empty ETag gives 20 and the
        // longest accepted ETag is 7980 bytes.
        uint32_t headerSize = static_cast<uint32_t>(4 + kFixedHeader + etagLength);
        // The length is stored little-endian, followed by version 1 at byte 4, the magic at byte
        // 6, the 8-byte expiration at byte 10 and the ETag length at byte 18.
        for (int i = 0; i < 4; ++i) fixed[i] = static_cast<unsigned char>(headerSize >> (8 * i));
        put16(fixed + 4, 1);
        put16(fixed + 6, kMagic);
        double ole = oleOf(expiration);
        // The double is copied in the machine's own byte order.
        std::memcpy(fixed + 10, &ole, 8);
        put16(fixed + 18, static_cast<unsigned>(etagLength));
        header.append(fixed, sizeof fixed);
        if (etagLength) header.append(etag, static_cast<uint32_t>(etagLength));
        // The size check confirms that both appends succeeded; the header and the data are then
        // written in one call.
        saved = header.getSize() == headerSize &&
                writeWholeFileTwoParts(path.getString(), header.getData(), header.getSize(), data.getData(),
                                       data.getSize(), &log);
    }
    log.leaveContext();
    return saved;
}

bool ClsCache2::isCached(const StringBuffer& name) {
    StringBuffer path;
    LogNull quiet;
    if (m_roots.empty() || !pathFor(name, path, quiet)) return false;
    // Only existence is tested here; the file's header is not examined.
    return fileExists(path.getString(), nullptr);
}

void ClsCache2::forgetLast() {
    m_lastName.clear();
    m_lastEtag.clear();
    m_lastExpiration = 0;
}

bool ClsCache2::fetchFromCache(const StringBuffer& name, DataBuffer& out, LogBase& log) {
    if (m_roots.empty()) {
        log.logError(kNoRoots);
        return false;
    }
    // From here on, any failure leaves the getLast accessors returning false.
    forgetLast();
    StringBuffer path;
    if (!pathFor(name, path, m_log)) {
        log.logError(kNoFilename);
        return false;
    }
    log.logData("CacheFilename", path.getString());
    // A missing file is a plain miss and logs no error.
    if (!fileExists(path.getString(), nullptr)) return false;
    out.clear();
    DataBuffer header;
    if (!loadDataBufferWithHeader(out, path.getString(), header, kMaxHeaderSize, &log)) {
        log.logError("Failed to load cache file");
        return false;
    }
    // kFixedHeader counts from after the length field, so each offset here is 4 below the one
    // SaveToCache used: magic at 2, expiration at 6, ETag length at 14, ETag at 16.
    const unsigned char* h = header.getData();
    // The header must hold the fixed part and the whole ETag; for example, an ETag length of 5
    // needs at least 21 bytes.
    if (header.getSize() < kFixedHeader || get16(h + 2) != kMagic ||
        header.getSize() < kFixedHeader + get16(h + 14)) {
        // Emptied so that a rejected file hands back no data.
        out.clear();
        log.logError("Not a valid cache file.");
        return false;
    }
    double expiration = 0;
    std::memcpy(&expiration, h + 6, 8);
    m_lastEtag.appendBytes(h + kFixedHeader, static_cast<int>(get16(h + 14)));
    m_lastName.setBuffer(name);
    // A damaged expiration counts as long past.
    m_lastExpiration = std::isfinite(expiration) ? expiration : -1;
    SYSTEMTIME when{};
    // This succeeds because m_lastName was just set; it only serves to log the date.
    if (getLastExpiration(when)) {
        StringBuffer text;
        DateParser dates;
        dates.formatRfc822Date(when, text);
        log.logData("Expiration", text.getString());
    }
    return true;
}

bool ClsCache2::isExpired() const {
    // With nothing fetched, or an expiration of 0, the result is not expired; a damaged expiration
    // stored as -1 always lies in the past.
    if (m_lastName.getSize() == 0 || m_lastExpiration == 0) return false;
    return localNowOle() >= m_lastExpiration;
}

bool ClsCache2::getLastExpiration(SYSTEMTIME& out) const {
    if (m_lastName.getSize() == 0) return false;
    out = SYSTEMTIME{};
    // An expiration of 0 reports success with an all-zero time, the year-0 form that SaveToCache
    // stores as never expiring.
    if (m_lastExpiration == 0) return true;
    DateParser dates;
    dates.oleDateToSystemTime(m_lastExpiration, out);
    return true;
}

bool ClsCache2::getLastEtag(StringBuffer& out) const {
    out.clear();
    // Without a successful fetch, out stays empty and the call fails.
    if (m_lastName.getSize() == 0) return false;
    out.setBuffer(m_lastEtag);
    return true;
}

bool ClsCache2::updateExpiration(const char* name, const SYSTEMTIME& expiration, LogBase& log) {
    // A year-0 time becomes 0, so the file then never expires.
    return updateExpiration(name, oleOf(expiration), log);
}

bool ClsCache2::updateExpiration(const char* name, double oleExpiry, LogBase& log) {
    if (m_roots.empty()) {
        log.logError(kNoRoots);
        return false;
    }
    StringBuffer path;
    if (!pathFor(StringBuffer(name != nullptr ? name : ""), path, m_log)) {
        log.logError(kNoFilename);
        return false;
    }
    // The whole file is rewritten and renamed into place, so an update never leaves it torn.
    DataBuffer file;
    LogNull quiet;
    if (!fileExists(path.getString(), nullptr) || !loadDataBufferFromFile(file, path.getString(), &quiet)) {
        log.logError("Failed to open file");
        log.logData("filename", path.getString());
        return false;
    }
    // The expiration occupies bytes 10 to 17, so a file shorter than 20 bytes cannot hold it.
    if (file.getSize() < 4 + kFixedHeader) {
        log.logError("Failed to seek to position in cache file.");
        log.logData("filename", path.getString());
        return false;
    }
    // Only these 8 bytes change; the ETag and the data are written back as they were.
    std::memcpy(file.getData() + 10, &oleExpiry, 8);
    if (!writeWholeFileBuffer(path.getString(), file, &quiet)) {
        log.logError("Failed to update cache file.");
        log.logData("filename", path.getString());
        return false;
    }
    return true;
}
