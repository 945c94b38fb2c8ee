// HttpClient.h: one HTTP/1.1 connection to one host and port, and everything done over it.
//
// The connection pool keeps HttpClients by host and port. Over its connection a client runs the
// GET engine (checks, retries, redirects, gzip, the page body) and the generic request path that
// sends a prepared HttpRequest and reads the answer. Both read responses the same way, plain or
// TLS: interim 1xx heads are skipped and the body is framed by RFC 9112 section 6.3.
//
// Requests never carry a caller's line break, Basic credentials go only to the origin (scheme,
// host, port) of the URL that supplied them, and URLs are logged without user and password.
#pragma once
#include <cstdint>

#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"
#include "http/HttpConnection.h"

class DataBuffer;
class HttpControl;
class HttpResponseHeader;
class HttpRequest;
class HttpResult;
class LogBase;
struct UrlParts;

class HttpClient : public TolvaneObject {
public:
    // Redirects followed from one fetch, and retries after an unreadable head, share this depth.
    static constexpr int kMaxDepth = 4;
    // Interim (1xx) heads skipped before a final one.
    static constexpr int kMaxInterimResponses = 20;

    HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() override;

    const StringBuffer& getHost() const { return m_host; }
    int getPort() const { return m_port; }
    bool isSsl() const { return m_ssl; }
    bool isConnected() const { return m_connection.isConnected(); }

    bool ensureConnected(HttpControl& control, const char* host, int port, bool ssl, LogBase& log);
    bool openConnection(HttpControl& control, const char* host, int port, LogBase& log);
    // Connects `connection` to host:port (port 0: the scheme's default), or to the proxy when
    // one is set, and records host, port and `tls` as the client's target. The TLS flag is kept
    // so that reconnecting an https client never opens plain TCP to its port. Keeps the DNS
    // marks for the host; on failure the connection is closed.
    bool connectTo(HttpControl& control, HttpConnection& connection, const char* host, int port, bool tls,
                   LogBase& log);
    void closeConnection();

    // The GET engine.
    bool getUrlWithRetry(const char* url, HttpControl& control, DataBuffer& body, HttpResult& result, LogBase& log);
    bool getUrl(const char* url, int depth, bool keepAlive, HttpControl& control, DataBuffer& body,
                HttpResult& result, LogBase& log);
    bool followRedirect(const char* url, int depth, HttpControl& control, DataBuffer& body, HttpResult& result,
                        LogBase& log);

    // `out` receives the Location resolved against the request URL (RFC 3986 section 5.2),
    // empty when it cannot be resolved.
    static void resolveLocation(const char* requestUrl, const char* location, StringBuffer& out);
    // True when the lower-cased URL ends with the extension of a media file the client refuses.
    static bool isRefusedMediaUrl(const char* lowerUrl);

    // The three GET request texts. `target` is the request target, `hostField` the Host value.
    // The configurable request is conditional when `etag` ("If-None-Match") or, failing that,
    // `modifiedSince` (an RFC 822 date for "If-Modified-Since") is not empty.
    // `cookie` is the value of the Cookie line, none when null or empty.
    // False, with `out` empty, when the target or the Host value holds CR or LF, or an extra
    // field of the configurable request cannot be written on one line.
    static bool buildGetRequest(const char* target, const char* hostField, HttpControl& control, const char* etag,
                                const char* modifiedSince, const char* authorization, const char* cookie,
                                StringBuffer& out);
    static bool buildGetRequestIe(const char* target, const char* hostField, HttpControl& control,
                                  const char* authorization, const char* cookie, StringBuffer& out);
    static bool buildGetRequestFirefox(const char* target, const char* hostField, HttpControl& control,
                                       const char* authorization, const char* cookie, StringBuffer& out);
    // The same texts without a Cookie line.
    static bool buildGetRequest(const char* target, const char* hostField, HttpControl& control, const char* etag,
                                const char* modifiedSince, const char* authorization, StringBuffer& out) {
        return buildGetRequest(target, hostField, control, etag, modifiedSince, authorization, nullptr, out);
    }
    static bool buildGetRequestIe(const char* target, const char* hostField, HttpControl& control,
                                  const char* authorization, StringBuffer& out) {
        return buildGetRequestIe(target, hostField, control, authorization, nullptr, out);
    }
    static bool buildGetRequestFirefox(const char* target, const char* hostField, HttpControl& control,
                                       const char* authorization, StringBuffer& out) {
        return buildGetRequestFirefox(target, hostField, control, authorization, nullptr, out);
    }

    // The generic request path.
    bool sendRequest(HttpControl& control, bool ssl, HttpRequest& request, LogBase& log);
    bool request(HttpControl& control, bool ssl, HttpRequest& request, HttpResult& result, DataBuffer& body,
                 LogBase& log);
    bool readResponse(HttpControl& control, bool ssl, HttpRequest& request, HttpResult& result, DataBuffer& body,
                      LogBase& log);

    // Reads the body of the response whose head is in `result`, framed by RFC 9112 section 6.3.
    // `reusable` is cleared when the connection cannot carry another request afterwards.
    static bool readBody(HttpControl& control, HttpResult& result, bool headRequest, DataBuffer& body,
                         HttpConnection& connection, bool& reusable, LogBase& log);
    // After this response the connection cannot carry another request: a Connection field lists
    // "close" (RFC 9110 section 7.6.1), or an HTTP/1.0 server did not list "keep-alive"
    // (RFC 9112 section 9.3).
    static bool responseEndsConnection(const HttpResponseHeader& header);
    // Decodes a gzip body when Content-Encoding names gzip; false when that fails or the
    // inflated body is larger than the control allows.
    static bool decodeContent(HttpControl& control, HttpResult& result, DataBuffer& body, LogBase& log);

    // The value of the Host field for a host and port: ":port" only when not the scheme's default.
    static void hostFieldFor(const char* host, int port, bool tls, StringBuffer& out);
    // "Basic " and base64 of login ":" password when the control's credentials belong to this
    // origin, else empty.
    static void authorizationFor(const HttpControl& control, const char* host, int port, bool tls, StringBuffer& out);
    // The URL as it may be written to a log: without user name and password.
    static void logUrl(LogBase& log, const char* name, const char* url);

    // Cache policy. A lookup fills the body and the result's head from the selected cache and
    // sets `cacheState`; an expired entry gives its ETag and its Last-Modified for revalidation.
    bool cacheHas(const char* url, HttpControl& control);
    void cacheLookup(const char* url, int depth, HttpControl& control, DataBuffer& body, HttpResult& result,
                     bool& expired, StringBuffer& etag, StringBuffer& lastModified, LogBase& log);
    void storeInCache(HttpControl& control, HttpResult& result, DataBuffer& body, const char* url, LogBase& log);
    void storeNegativeEntry(const char* url, HttpControl& control, const HttpResponseHeader& header,
                            DataBuffer& body);
    // The moment the response stops being fresh, as a local OLE Automation date.
    static double computeExpiry(HttpControl& control, HttpResult& result);
    // Whether the Cache-Control field lists the directive; `value` receives its argument.
    static bool cacheDirective(const HttpResponseHeader& header, const char* name, StringBuffer* value);

private:
    void cacheLookupCls(const char* url, HttpControl& control, DataBuffer& body, HttpResult& result, bool& expired,
                        StringBuffer& etag, StringBuffer& lastModified, LogBase& log);
    void cacheLookupCaf(const char* url, int depth, HttpControl& control, DataBuffer& body, HttpResult& result,
                        LogBase& log);
    void storeClsCacheEntry(HttpControl& control, HttpResult& result, DataBuffer& body, const char* url,
                            LogBase& log);
    void storeCafEntry(HttpControl& control, HttpResult& result, DataBuffer& body, const char* url, LogBase& log);
    static bool responseMayBeStored(HttpControl& control, HttpResult& result, LogBase& log);
    // DNS marks of the bucket-file cache, kept only when it is in use, updated and has a root.
    static bool keepsDnsMarks(const HttpControl& control);
    // The head and body of the expired entry answer a 304, with the entry's new expiry stored.
    void refreshFromCache(const char* url, HttpControl& control, HttpResponseHeader& cachedHeader,
                          DataBuffer& cachedBody, DataBuffer& body, HttpResult& result, LogBase& log);
    // The value of the Cookie line from the cookie files, empty when there is none to send.
    static void cookieLineFor(HttpControl& control, const char* host, const char* path, bool tls, StringBuffer& out);
    // Saves the response's cookies into the cookie files; true when the response carried
    // cookies that the cookie files took care of (the response is then not cached). `path` is
    // the request's path, which gives a cookie without a Path its default path.
    static bool saveResponseCookies(HttpControl& control, HttpResult& result, const char* host, const char* path,
                                    LogBase& log);
    // Sends, reads and stores the response of one GET on a connected connection.
    bool exchange(const char* url, int depth, bool keepAlive, HttpConnection& connection, HttpControl& control,
                  const UrlParts& parts, bool https, const StringBuffer& etag, const StringBuffer& lastModified,
                  DataBuffer& body, HttpResult& result, LogBase& log);

    // A kept connection that the server closed since its last answer is closed here as well, so
    // the next request goes out on a new connection rather than into one nobody reads.
    void dropConnectionClosedByServer(LogBase& log);
    // Sends the request and reads its answer, with the body sent again after a 100.
    bool exchangeRequest(HttpControl& control, bool ssl, HttpRequest& request, HttpResult& result, DataBuffer& body,
                         LogBase& log);
    // Reads heads until one that is not interim; false when none could be read.
    static bool readFinalHead(HttpConnection& connection, HttpResult& result, DataBuffer& received, LogBase& log);
    bool connectForGet(HttpConnection& connection, bool keptConnection, HttpControl& control, const UrlParts& parts,
                       bool https, bool& lookupFailed, LogBase& log);
    // `personal` is set when the request carries credentials or cookies.
    bool buildRequestFor(HttpControl& control, const UrlParts& parts, bool https, const StringBuffer& etag,
                         const StringBuffer& lastModified, StringBuffer& out, bool& personal);
    bool isRedirect(int status) const;

    // Where a connection for a server goes: the server itself, or the proxy when one is set.
    struct ConnectTarget {
        const char* host = nullptr;
        int port = 0;
        bool viaProxy = false;
    };
    // False, logged, for TLS through a proxy and for a proxy that is not a host name or address.
    static bool chooseConnectTarget(const HttpControl& control, const char* host, int port, bool tls,
                                    ConnectTarget& target, LogBase& log);
    // Connects to `target` and keeps the DNS mark of `host`, the server the connection is for.
    static bool connectAndMark(HttpControl& control, HttpConnection& connection, const char* host,
                               const ConnectTarget& target, bool tls, LogBase& log);

    StringBuffer m_host;
    int m_port;
    bool m_ssl;
    HttpConnection m_connection;
};
