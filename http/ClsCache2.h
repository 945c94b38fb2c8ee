// ClsCache2.h: the component disk cache: one ".dat" file per resource name, under one of its
// root directories, holding the expiration time, the ETag and the resource's bytes.
//
// The MD5 digest of the name picks the root and, with levels 1 or 2, one or two sub-directories;
// the file name is the digest in upper-case hex. Files are written whole and renamed into place,
// so a crash never leaves a torn one, and a file whose header does not hold its own fields is
// refused. Nothing is written until a root is added; an empty root is refused.
#pragma once
#include <string>
#include <vector>

#include "core/ClsBase.h"
#include "core/StringBuffer.h"
#include "platform/SystemTime.h"

class DataBuffer;
class LogBase;

class ClsCache2 : public ClsBase {
public:
    static constexpr int kMaxHeaderSize = 8000;
    static constexpr unsigned kMagic = 0x9AFE;

    ClsCache2() = default;
    ~ClsCache2() override = default;

    // Adds a root directory; false for an empty one.
    bool AddRoot(const char* directory);
    // Sub-directory levels: 0, 1 or 2 (other values add no level).
    void setLevels(int levels) { m_levels = levels; }
    int getRootCount() const { return static_cast<int>(m_roots.size()); }
    bool hasRoot() const { return !m_roots.empty(); }

    bool GetFilename(const StringBuffer& name, StringBuffer& out);
    // A year-0 expiration stores 0 (never expires).
    bool SaveToCache(const char* name, const SYSTEMTIME& expiration, const char* etag, const DataBuffer& data,
                     LogBase& log);
    bool isCached(const StringBuffer& name);
    bool fetchFromCache(const StringBuffer& name, DataBuffer& out, LogBase& log);
    bool isExpired() const;
    bool getLastExpiration(SYSTEMTIME& out) const;
    double getLastExpirationOle() const { return m_lastExpiration; }
    bool getLastEtag(StringBuffer& out) const;
    // Rewrites the stored expiration (an OLE Automation date, local time) of the name's file.
    bool updateExpiration(const char* name, double oleExpiry, LogBase& log);
    bool updateExpiration(const char* name, const SYSTEMTIME& expiration, LogBase& log);

    // The local time now as an OLE Automation date.
    static double localNowOle();

private:
    bool pathFor(const StringBuffer& name, StringBuffer& out, LogBase& log);
    void forgetLast();

    std::vector<std::string> m_roots;
    int m_levels = 0;
    StringBuffer m_lastName;
    double m_lastExpiration = 0;
    StringBuffer m_lastEtag;
};
