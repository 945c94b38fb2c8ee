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
    static void buildGetRequest(const char* target, const char* hostField, HttpControl& control, const char* etag,
                                const char* modifiedSince, const char* authorization, StringBuffer& out);
    static void buildGetRequestIe(const char* target, const char* hostField, HttpControl& control,
                                  const char* authorization, StringBuffer& out);
    static void buildGetRequestFirefox(const char* target, const char* hostField, HttpControl& control,
                                       const char* authorization, StringBuffer& out);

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

private:
    // Reads heads until one that is not interim; false when none could be read.
    static bool readFinalHead(HttpConnection& connection, HttpResult& result, DataBuffer& received, LogBase& log);
    bool connectForGet(HttpConnection& connection, bool keptConnection, HttpControl& control, const UrlParts& parts,
                       bool https, LogBase& log);
    void buildRequestFor(HttpControl& control, const UrlParts& parts, bool https, StringBuffer& out);
    bool isRedirect(int status) const;

    StringBuffer m_host;
    int m_port;
    bool m_ssl;
    HttpConnection m_connection;
};
