// HttpControl.h: the settings of one HTTP component, and the cache policy among them.
//
// An HttpMan owns one HttpControl; its connection pool hands it to every connection, which reads
// the time-outs, the GET header values, the proxy, the size limits and the Basic credentials from
// it. The cache and cookie-file members stay without a root or directory unless a caller sets
// one, and then every cache lookup misses and no cookie file is read or written.
#pragma once
#include <cstdint>

#include "core/StringBuffer.h"
#include "http/ClsCache2.h"
#include "http/HttpCache.h"
#include "http/MimeHeader.h"

// How the caches answer and are kept up to date.
class CacheControl {
public:
    CacheControl() = default;
    CacheControl(const CacheControl&) = delete;
    CacheControl& operator=(const CacheControl&) = delete;
    virtual ~CacheControl() = default;

    bool refuseMarkedHosts = true;
    bool quietNegativeEntries = false;
    bool updateCache = true;
    bool fetchFromCache = true;
    bool ignoreNoCache = false;
    int defaultFreshMinutes = 10080;
    int expiryRule = 1;
    int lastModifiedPercent = 25;
};

class HttpControl {
public:
    // A body of unknown or unlimited length is never read past this, nor inflated past it, so a
    // server cannot make the client hold more than this much of one response.
    static constexpr uint32_t kBodyCeiling = 256u * 1024u * 1024u;

    HttpControl();
    HttpControl(const HttpControl&) = delete;
    HttpControl& operator=(const HttpControl&) = delete;
    virtual ~HttpControl();

    // The largest body a response may have: maxContentLength, or the ceiling when that is 0.
    uint32_t bodyLimit() const;

    // Remembers the Basic credentials of a URL together with the origin they belong to.
    void setCredentials(const char* user, const char* pass, const char* host, int port, bool tls);
    // True when a request to this origin may carry the Basic credentials: both are set and the
    // scheme, host (ASCII case ignored) and port are those of the URL that supplied them.
    bool credentialsFor(const char* host, int port, bool tls) const;

    CacheControl cacheControl;
    bool useBucketCache = false;
    ClsCache2 componentCache;
    HttpCache bucketCache;
    bool sendHost = true;
    StringBuffer userAgent;
    StringBuffer referer;
    StringBuffer accept;
    StringBuffer connection;
    StringBuffer acceptCharset;
    StringBuffer acceptLanguage;
    MimeHeader extraHeaders;
    bool useIeHeaderSet = false;
    bool useFirefoxHeaderSet = false;
    StringBuffer login;
    StringBuffer password;
    StringBuffer credentialsHost;
    int credentialsPort = 0;
    bool credentialsTls = false;
    int proxyPort = 80;
    StringBuffer proxyHost;
    StringBuffer cookieDir;
    bool sendCookies = true;
    bool saveCookies = true;
    int maxUrlLen = 800;
    uint32_t maxContentLength = 0;
    int connectTimeout = 10;
    int readTimeout = 20;
    bool followRedirects = true;
};
