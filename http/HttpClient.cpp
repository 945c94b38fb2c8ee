// HttpClient.cpp: connecting, and the GET engine with its retries and redirects.
//
// A fetch runs on the client's kept connection (keep-alive) or, for redirect targets and
// retries, on a connection of its own that closes when the fetch ends. Redirects (301, 302,
// 303, 307, 308) are resolved by RFC 3986 and share one depth counter with the retries after an
// unreadable head, so no server can keep a fetch going for ever. The kept connection is used
// again only while the server has not closed it, and a GET that it drops unanswered on a kept
// connection goes once more on a new one.
#include "http/HttpClient.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "charset/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/DateParser.h"
#include "core/LogBase.h"
#include "http/HeaderText.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/MimeField.h"
#include "http/UrlHelpers.h"
#include "http/UrlParts.h"
#include "platform/UrlResolver.h"

namespace {

// Matched only against the very end of the lower-cased URL, so "a.mp3" is refused while
// "a.mp3?x=1" is not.
const char* const kRefusedMediaEndings[] = {".asf", ".mp3", ".rm",  ".mpeg", ".mpg", ".avi", ".mov", ".mp4", ".wmv",
                                            ".pps", ".wma", ".wvx", ".wax",  ".asx", ".wms", ".wmz", ".wmd"};

bool holdsLineBreak(const StringBuffer& value) { return headertext::hasLineBreakOrNul(value); }

// A setting that would split a request line is refused before anything is sent.
bool settingsAreSafe(const HttpControl& control, LogBase& log) {
    // Each of these goes into a request line as it is, so a CR, LF or NUL in any one of them
    // refuses the fetch before connecting.
    const StringBuffer* values[] = {&control.userAgent,      &control.referer, &control.accept,
                                    &control.connection,     &control.acceptCharset,
                                    &control.acceptLanguage, &control.login,   &control.password};
    for (const StringBuffer* value : values) {
        if (holdsLineBreak(*value)) {
            log.logError("A request setting holds a line break");
            return false;
        }
    }
    // An extra field that cannot stand on one line would otherwise take all the others with it.
    for (int i = 0; i < control.extraHeaders.getFieldCount(); ++i) {
        const MimeField* field = control.extraHeaders.getFieldAt(i);
        StringBuffer line;
        // renderUnfolded is used here only as a check; the rendered line is discarded.
        if (field != nullptr && !field->renderUnfolded(line)) {
            log.logError("An extra header field holds a line break or has no valid name");
            log.logData("field", field->getName());
            return false;
        }
    }
    return true;
}

// The host to resolve must be a name or an address and nothing else: the resolver would read
// "127.0.0.1 junk" as an address, and a proxy puts the host into the request unresolved.
bool hostIsConnectable(const char* host, LogBase& log) {
    if (isConnectableHost(host)) return true;
    log.logError("Host name is not valid.");
    log.logData("hostname", host);
    return false;
}

void logConnectingTo(LogBase& log, const char* host, int port) {
    StringBuffer target(host);
    target.appendChar(':');
    target.appendInt(port);
    log.logData("ConnectingTo", target.getString());
}

int statusOf(const HttpResult& result) { return result.header.getStatusCode(); }

// Whether any Connection field of the head lists the option; repeated fields form one list.
bool connectionLists(const HttpResponseHeader& header, const char* option) {
    // Connection may appear more than once, so every such field is searched. "Connection: foo"
    // followed by "Connection: Close" still lists "close".
    const MimeHeader& fields = header.getFields();
    for (int i = 0; i < fields.getFieldCount(); ++i) {
        const MimeField* field = fields.getFieldAt(i);
        if (field != nullptr && field->getNameBuffer().equalsIgnoreCase("connection") &&
            headertext::listHasToken(field->getValue(), option)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// m_host starts empty, so the first fetch or connect never counts as reaching the same target.
HttpClient::HttpClient() : m_port(80), m_ssl(false) {}

// Any "close" ends the connection. An HTTP/1.0 status line ends it unless a Connection field lists
// "keep-alive", while "HTTP/1.1 200" with no Connection field keeps it open.
bool HttpClient::responseEndsConnection(const HttpResponseHeader& header) {
    if (connectionLists(header, "close")) return true;
    return header.getStatusLine().beginsWith("HTTP/1.0") && !connectionLists(header, "keep-alive");
}

// A socket still marked connected but no longer idle and open is closed here, so the next request
// connects afresh instead of writing into a socket the server has dropped. A connection that was
// never open is left as it is.
void HttpClient::dropConnectionClosedByServer(LogBase& log) {
    if (!m_connection.isConnected() || m_connection.isIdleAndOpen()) return;
    log.logInfo("The server has closed the kept connection; connecting again");
    m_connection.close();
}

HttpClient::~HttpClient() {
    m_host.clear();
    m_connection.close();
}

void HttpClient::logUrl(LogBase& log, const char* name, const char* url) {
    StringBuffer safe;
    urlCacheKey(url, safe);
    log.logData(name, safe.getString());
}

// The host is lower-cased, and the port is shown only when it is not the scheme's default.
// ("Example.com", 8080, plain) gives "example.com:8080", and ("Example.com", 443, TLS) gives
// "example.com".
void HttpClient::hostFieldFor(const char* host, int port, bool tls, StringBuffer& out) {
    out.setString(host);
    out.toLowerCase();
    if (port != (tls ? 443 : 80)) {
        out.appendChar(':');
        out.appendInt(port);
    }
}

// Basic credentials are added only when credentialsFor accepts the host, port and scheme. Login
// "a" and password "b" give "Basic YTpi". An empty result means no Authorization field is sent.
void HttpClient::authorizationFor(const HttpControl& control, const char* host, int port, bool tls,
                                  StringBuffer& out) {
    out.clear();
    if (!control.credentialsFor(host, port, tls)) return;
    StringBuffer pair(control.login);
    pair.appendChar(':');
    pair.appendBuffer(control.password);
    out.setString("Basic ");
    ContentCoding coding;
    coding.encodeBase64(pair.getString(), pair.getSize(), out);
}

// Expects an already lower-cased URL; a null one is never refused.
bool HttpClient::isRefusedMediaUrl(const char* lowerUrl) {
    if (lowerUrl == nullptr) return false;
    size_t length = std::strlen(lowerUrl);
    for (const char* ending : kRefusedMediaEndings) {
        size_t endingLength = std::strlen(ending);
        if (length >= endingLength && std::strcmp(lowerUrl + length - endingLength, ending) == 0) return true;
    }
    return false;
}

// An empty result means the Location could not be resolved, and followRedirect treats it as
// failure.
void HttpClient::resolveLocation(const char* requestUrl, const char* location, StringBuffer& out) {
    out.clear();
    if (requestUrl == nullptr || location == nullptr) return;
    std::string resolved;
    if (platform::UrlResolver::resolve(requestUrl, location, resolved)) out.setString(resolved.c_str());
}

bool HttpClient::isRedirect(int status) const {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The comparison is made before the members are overwritten. The kept socket is reused only for
// the same host (in any case), the same port and the same TLS setting, and only while it is still
// connected. The read timeout is set again on every call, for new and kept sockets alike.
bool HttpClient::ensureConnected(HttpControl& control, const char* host, int port, bool ssl, LogBase& log) {
    if (host == nullptr || !hostIsConnectable(host, log)) return false;
    bool sameTarget = m_ssl == ssl && m_port == port && m_host.equalsIgnoreCase(host);
    m_host.setString(host);
    m_port = port;
    m_ssl = ssl;
    if (sameTarget) dropConnectionClosedByServer(log);
    if (!(sameTarget && m_connection.isConnected() && m_connection.isTls() == ssl)) {
        ConnectTarget target;
        if (!chooseConnectTarget(control, host, port, ssl, target, log) ||
            !connectAndMark(control, m_connection, host, target, ssl, log)) {
            return false;
        }
    }
    m_connection.setReadTimeout(control.readTimeout);
    if (m_connection.isConnected()) return true;
    log.logError("Socket not connected for HTTP request");
    return false;
}

// Uses the client's current TLS setting, and closes any open socket before connecting.
bool HttpClient::openConnection(HttpControl& control, const char* host, int port, LogBase& log) {
    if (host == nullptr) {
        log.logError("hostname is NULL");
        return false;
    }
    log.logData("OpenConnection", host);
    StringBuffer target(host);  // `host` may be the client's own, which connecting rewrites
    m_connection.close();
    return connectTo(control, m_connection, target.getString(), port, m_ssl, log);
}

// Port 0 means the scheme's default. The client's target is recorded before connecting, so it
// names this host even when the connect fails.
bool HttpClient::connectTo(HttpControl& control, HttpConnection& connection, const char* host, int port, bool tls,
                           LogBase& log) {
    if (host == nullptr || !hostIsConnectable(host, log)) return false;
    if (port == 0) port = tls ? 443 : 80;
    StringBuffer server(host);  // `host` may be the client's own, which is rewritten next
    m_host.setBuffer(server);
    m_port = port;
    m_ssl = tls;
    ConnectTarget target;
    if (!chooseConnectTarget(control, server.getString(), port, tls, target, log)) return false;
    log.logInfo(target.viaProxy ? "Connecting via proxy..." : "Connecting to HTTP server...");
    logConnectingTo(log, target.host, target.port);
    if (connectAndMark(control, connection, server.getString(), target, tls, log)) return true;
    connection.close();
    return false;
}

// A non-empty proxyHost sends every connection to proxyHost:proxyPort. TLS through a proxy is
// refused, and the proxy name must pass the same check as a host.
bool HttpClient::chooseConnectTarget(const HttpControl& control, const char* host, int port, bool tls,
                                     ConnectTarget& target, LogBase& log) {
    target.viaProxy = control.proxyHost.getSize() > 0;
    target.host = target.viaProxy ? control.proxyHost.getString() : host;
    target.port = target.viaProxy ? control.proxyPort : port;
    if (!target.viaProxy) return true;
    if (tls) {
        log.logError("Proxies for SSL are not yet supported.");
        return false;
    }
    return hostIsConnectable(target.host, log);
}

// The mark is kept against the requested host, not the proxy. Only a failed name lookup marks it.
// A success, or a failure for any other reason, clears the mark.
bool HttpClient::connectAndMark(HttpControl& control, HttpConnection& connection, const char* host,
                                const ConnectTarget& target, bool tls, LogBase& log) {
    bool lookupFailed = false;
    bool connected = connection.connect(target.host, target.port, tls, control.connectTimeout, control.readTimeout,
                                        lookupFailed, log);
    if (keepsDnsMarks(control)) {
        if (!connected && lookupFailed) {
            control.bucketCache.markHost(host);
        } else {
            control.bucketCache.unmarkHost(host);
        }
    }
    return connected;
}

// Clearing m_host makes the next ensureConnected or kept-connection fetch treat the target as new.
void HttpClient::closeConnection() {
    m_connection.close();
    m_host.clear();
}

// At most one retry per call. A GET dropped unanswered on a reused connection goes again on the
// kept slot, which exchange has already closed, so it connects afresh. A GET that could not be
// written first reopens the connection to the same host and port. getUrl resets both flags on
// entry, so the retry's outcome is final.
bool HttpClient::getUrlWithRetry(const char* url, HttpControl& control, DataBuffer& body, HttpResult& result,
                                 LogBase& log) {
    result.clear();
    bool fetched = getUrl(url, 0, true, control, body, result, log);
    if (!fetched && result.droppedUnanswered) {
        // The new connection's answer is final: a server that drops every request fails the fetch.
        log.logInfo("The server closed the kept connection without answering; sending the GET again");
        return getUrl(url, 0, true, control, body, result, log);
    }
    if (fetched || !result.notWritable) return fetched;
    log.logError("Socket not writeable, re-opening connection with HTTP server");
    StringBuffer host(m_host);
    closeConnection();
    if (!openConnection(control, host.getString(), m_port, log)) return false;
    log.logError("New connection established, re-trying GET");
    return getUrl(url, 0, true, control, body, result, log);
}

// DNS marks are written only when the bucket cache is in use, may be updated and has a root.
bool HttpClient::keepsDnsMarks(const HttpControl& control) {
    return control.useBucketCache && control.cacheControl.updateCache && control.bucketCache.hasRoot();
}

// Connects to the proxy when one is set, otherwise to the URL's host and port. lookupFailed tells
// the caller whether name resolution was the cause of a failure; keptConnection changes only the
// log text.
bool HttpClient::connectForGet(HttpConnection& connection, bool keptConnection, HttpControl& control,
                               const UrlParts& parts, bool https, bool& lookupFailed, LogBase& log) {
    bool viaProxy = control.proxyHost.getSize() > 0;
    const char* host = viaProxy ? control.proxyHost.getString() : parts.host.getString();
    int port = viaProxy ? control.proxyPort : parts.port;
    log.logData(viaProxy ? "proxyDomain" : "httpServer", host);
    log.logDataInt("port", port);
    if (https) log.logInfo("Using HTTPS.");
    lookupFailed = false;
    if (connection.connect(host, port, https, control.connectTimeout, control.readTimeout, lookupFailed, log)) {
        return true;
    }
    log.logError(viaProxy ? "Failed to connect to proxy server" : "Failed to connect to HTTP server");
    if (lookupFailed) log.logError(keptConnection ? "Domain name lookup failed.." : "Domain name lookup failed.");
    return false;
}

bool HttpClient::buildRequestFor(HttpControl& control, const UrlParts& parts, bool https, const StringBuffer& etag,
                                 const StringBuffer& lastModified, StringBuffer& out, bool& personal) {
    // Through a proxy the target is the whole URL, but never its user, password or fragment.
    StringBuffer target;
    StringBuffer hostField;
    hostFieldFor(parts.host.getString(), parts.port, https, hostField);
    if (control.proxyHost.getSize() > 0) {
        target.append(https ? "https://" : "http://");
        target.appendBuffer(hostField);
    }
    const StringBuffer& path = parts.path.getSize() ? parts.path : StringBuffer("/");
    target.appendBuffer(path);
    if (parts.query.getSize() > 0) {
        target.appendChar('?');
        target.appendBuffer(parts.query);
    }
    StringBuffer escapedTarget;
    headertext::appendRequestTarget(target.getString(), escapedTarget);
    StringBuffer authorization;
    authorizationFor(control, parts.host.getString(), parts.port, https, authorization);
    StringBuffer cookie;
    cookieLineFor(control, parts.host.getString(), path.getString(), https, cookie);
    // personal is set when the request carries credentials or a cookie; exchange keeps such
    // responses out of the cache.
    personal = authorization.getSize() > 0 || cookie.getSize() > 0;
    if (control.useIeHeaderSet) {
        return buildGetRequestIe(escapedTarget.getString(), hostField.getString(), control,
                                 authorization.getString(), cookie.getString(), out);
    }
    if (control.useFirefoxHeaderSet) {
        return buildGetRequestFirefox(escapedTarget.getString(), hostField.getString(), control,
                                      authorization.getString(), cookie.getString(), out);
    }
    return buildGetRequest(escapedTarget.getString(), hostField.getString(), control, etag.getString(),
                           lastModified.getString(), authorization.getString(), cookie.getString(), out);
}

// Reads up to kMaxInterimResponses + 1 heads, each one overwriting result.header. 1xx heads other
// than 101, such as 100 Continue, are skipped. A status of 0 also returns true and is handled by
// the caller.
bool HttpClient::readFinalHead(HttpConnection& connection, HttpResult& result, DataBuffer& received, LogBase& log) {
    for (int interim = 0; interim <= kMaxInterimResponses; ++interim) {
        if (!connection.readHead(received, log)) return false;
        result.header.parseBytes(received);
        int status = statusOf(result);
        // 101 switches protocols, which this client never asks for; it ends the exchange.
        if (status < 100 || status >= 200 || status == 101) return true;
    }
    log.logError("Too many interim responses");
    return false;
}

// The order matters: reset the per-fetch flags, then the extension, about:blank and length checks,
// then the cache, then the settings and DNS marks, and only then connect. about:blank succeeds
// with an empty body and sends nothing.
bool HttpClient::getUrl(const char* url, int depth, bool keepAlive, HttpControl& control, DataBuffer& body,
                        HttpResult& result, LogBase& log) {
    result.notWritable = false;
    result.droppedUnanswered = false;
    result.cacheState = 0;
    result.fromCache = false;
    body.clear();
    if (url == nullptr) return false;

    StringBuffer lowerUrl(url);
    lowerUrl.toLowerCase();
    if (isRefusedMediaUrl(lowerUrl.getString())) {
        log.logError("Does not support URLs with this file extension");
        logUrl(log, "url", url);
        return false;
    }
    if (lowerUrl.contains("about:blank")) {
        log.logInfo("Skipping about:blank");
        logUrl(log, "url", url);
        return true;
    }
    // A negative maxUrlLen means no limit; the length counts the bytes of the URL as given.
    if (control.maxUrlLen >= 0 && std::strlen(url) > static_cast<size_t>(control.maxUrlLen)) {
        log.logError("URL is longer than the maximum allowed length.");
        log.logDataInt("maxUrlLen", control.maxUrlLen);
        logUrl(log, "url", url);
        return false;
    }

    bool expired = false;
    StringBuffer etag;
    StringBuffer lastModified;
    cacheLookup(url, depth, control, body, result, expired, etag, lastModified, log);
    // cacheState 1 means an entry was found. A fresh entry is served without a request, and an
    // expired one keeps its etag and Last-Modified for a conditional GET. In every other case
    // those are cleared, and a found entry's head and body are dropped.
    bool cached = control.cacheControl.fetchFromCache && result.cacheState == 1;
    if (cached && result.cachedRedirectFailed) return false;
    if (cached && !expired) {
        if (!result.redirected) result.finalUrl.setString(url);
        result.fromCache = true;
        return true;
    }
    if (!(cached && expired)) {
        etag.clear();
        lastModified.clear();
        if (result.cacheState == 1) {  // found but not to be used: the fetch starts clean
            result.header.clear();
            body.clear();
        }
    }

    UrlParts parts;
    if (!parseHttpUrl(url, parts)) {
        log.logError("Failed to parse URL");
        logUrl(log, "url", url);
        return false;
    }
    bool https = parts.scheme.equals("https");
    if (https && control.proxyHost.getSize() > 0) {
        log.logError("Proxies for SSL are not yet supported.");
        return false;
    }
    if (!settingsAreSafe(control, log)) return false;
    if (control.proxyHost.getSize() > 0 && !hostIsConnectable(control.proxyHost.getString(), log)) return false;
    result.finalUrl.setString(url);

    // A host marked as failing is refused only when refuseMarkedHosts is set. Otherwise the fetch
    // goes ahead, and a successful connect clears the mark.
    bool marked = false;
    bool hasDnsEntry = control.useBucketCache && control.bucketCache.hasRoot() &&
                       control.bucketCache.lookupDns(parts.host.getString(), marked);
    if (hasDnsEntry && marked && control.cacheControl.refuseMarkedHosts) {
        log.logError("Domain name is marked as invalid in the cache.");
        log.logData("domain", parts.host.getString());
        return false;
    }

    HttpConnection ownConnection;
    // Without keep-alive, which is the case for redirect targets and head retries, the fetch uses
    // a connection that exists only for this call.
    HttpConnection& connection = keepAlive ? m_connection : ownConnection;
    if (keepAlive) {
        // The old target is compared before the members are updated, so a different host, port or
        // scheme closes the kept socket.
        bool sameTarget = m_ssl == https && m_port == parts.port && m_host.equalsIgnoreCase(parts.host.getString());
        if (!sameTarget) m_connection.close();
        dropConnectionClosedByServer(log);
        m_host.setString(parts.host.getString());
        m_port = parts.port;
        m_ssl = https;
    }
    bool lookupFailed = false;
    if (!connection.isConnected() && !connectForGet(connection, keepAlive, control, parts, https, lookupFailed, log)) {
        // A failed lookup marks the host. A failure for another reason clears a mark read earlier,
        // since the name lookup was not the cause.
        if (keepsDnsMarks(control) && lookupFailed) control.bucketCache.markHost(parts.host.getString());
        if (keepsDnsMarks(control) && !lookupFailed && marked) control.bucketCache.unmarkHost(parts.host.getString());
        connection.close();
        return false;
    }
    if (keepsDnsMarks(control) && marked) control.bucketCache.unmarkHost(parts.host.getString());
    if (!connection.isConnected()) {
        log.logError("Unable to connect to HTTP server.");
        return false;
    }
    return exchange(url, depth, keepAlive, connection, control, parts, https, etag, lastModified, body, result, log);
}

// When revalidating, the cached head and body are set aside and body is emptied. A 304 can then
// restore them, and any other status replaces them.
bool HttpClient::exchange(const char* url, int depth, bool keepAlive, HttpConnection& connection,
                          HttpControl& control, const UrlParts& parts, bool https, const StringBuffer& etag,
                          const StringBuffer& lastModified, DataBuffer& body, HttpResult& result, LogBase& log) {
    // An expired entry's head and body answer a 304.
    bool revalidating = etag.getSize() > 0 || lastModified.getSize() > 0 ||
                        (result.cacheState == 1 && control.cacheControl.fetchFromCache);
    HttpResponseHeader cachedHeader;
    DataBuffer cachedBody;
    if (revalidating) {
        cachedHeader.copyFrom(result.header);
        cachedBody.appendBuffer(body);
        body.clear();
    }
    connection.setReadTimeout(control.readTimeout);
    // Only plain sockets are tested for writability. A failure sets notWritable, so
    // getUrlWithRetry reopens the connection.
    if (!https && !connection.socket().waitWritable(1, log)) {
        log.logError("Socket connection to HTTP server is not writeable.");
        result.notWritable = true;
        return false;
    }

    StringBuffer requestText;
    bool personal = false;
    if (!buildRequestFor(control, parts, https, etag, lastModified, requestText, personal)) {
        log.logError("The request cannot be written: a line of it would hold a line break");
        return false;
    }
    // Read before sending, because only a connection that already carried a request can report a
    // drop as droppedUnanswered.
    const bool reused = connection.hasCarriedRequest();
    if (!connection.send(reinterpret_cast<const unsigned char*>(requestText.getString()),
                         static_cast<uint32_t>(requestText.getSize()), log)) {
        result.notWritable = true;
        connection.close();
        return false;
    }

    // Negative entries are written only when the bucket cache is in use and may be updated.
    bool negativeEntries = control.useBucketCache && control.cacheControl.updateCache;
    DataBuffer received;
    if (!readFinalHead(connection, result, received, log)) {
        connection.close();
        log.logError("Failed to get response header");
        // The server closed the kept connection as the request went out; the fetch goes again
        // on a new one, so this is no answer to remember.
        result.droppedUnanswered = reused && connection.droppedBeforeAnswer();
        // A drop on a reused connection leaves no negative entry, because getUrlWithRetry sends
        // the GET again.
        if (result.droppedUnanswered) return false;
        if (negativeEntries) storeNegativeEntry(url, control, result.header, body);
        return false;
    }
    // An unparsable head closes this connection and fetches once more on a new one at depth + 1.
    // That is the same depth that redirects count, so head retries and redirects stop together. Up
    // to 500 received bytes are logged.
    if (statusOf(result) == 0) {
        log.logError("Invalid response header received");
        StringBuffer shown(reinterpret_cast<const char*>(received.getData()),
                           static_cast<int>(received.getSize() < 500 ? received.getSize() : 500), 0);
        log.logData("received", shown.getString());
        connection.close();
        if (depth > kMaxDepth) return false;
        if (getUrl(url, depth + 1, false, control, body, result, log)) return true;
        if (negativeEntries) storeNegativeEntry(url, control, result.header, body);
        return false;
    }

    bool reusable = true;
    // readBody reports through reusable whether the connection may carry another request; a failed
    // read always closes it.
    if (!readBody(control, result, false, body, connection, reusable, log)) {
        connection.close();
        return false;
    }
    if (!decodeContent(control, result, body, log)) {
        if (!reusable) connection.close();
        return false;
    }
    // A maxContentLength of 0 means no limit. It is checked after decoding, so it bounds the
    // decoded size.
    if (control.maxContentLength != 0 && body.getSize() > control.maxContentLength) {
        log.logError("Content length more than the maximum allowed...");
        log.logDataInt("maxContentLength", static_cast<int>(control.maxContentLength));
        return false;
    }

    // The response is cached only when saveResponseCookies returns false and the request carried
    // no credentials or cookie.
    if (!saveResponseCookies(control, result, parts.host.getString(), parts.path.getString(), log) && !personal) {
        storeInCache(control, result, body, url, log);
    }
    // The kept connection stays open only when keep-alive was asked for, the body left it reusable
    // and the head does not end it.
    if (!keepAlive || !reusable) {
        connection.close();
    } else if (responseEndsConnection(result.header)) {
        log.logInfo("Got connection:close header");
        connection.close();
    }
    if (isRedirect(statusOf(result)) && !followRedirect(url, depth, control, body, result, log)) return false;
    // A 304 to a conditional request takes back the set-aside head and body through
    // refreshFromCache.
    if (statusOf(result) == 304 && revalidating) refreshFromCache(url, control, cachedHeader, cachedBody, body,
                                                                  result, log);
    return true;
}

void HttpClient::refreshFromCache(const char* url, HttpControl& control, HttpResponseHeader& cachedHeader,
                                  DataBuffer& cachedBody, DataBuffer& body, HttpResult& result, LogBase& log) {
    log.logInfo("Updating cache entry with new expiration.");
    // The expiry is computed from the 304's head before result.header is overwritten with the
    // cached one. Swapping these two steps would compute the expiry from the old head.
    double expiry = computeExpiry(control, result);
    result.header.copyFrom(cachedHeader);
    body.clear();
    body.takeFrom(cachedBody);
    // Only the component cache's entry receives the new expiry here; this method does not touch
    // the bucket cache.
    if (!control.useBucketCache) {
        StringBuffer key;
        urlCacheKey(url, key);
        control.componentCache.updateExpiration(key.getString(), expiry, log);
    }
    SYSTEMTIME when{};
    DateParser dates;
    dates.oleDateToSystemTime(expiry, when);
    StringBuffer whenText;
    dates.formatRfc822Date(when, whenText);
    log.logData("NewExpiration", whenText.getString());
    result.fromCache = true;
}

bool HttpClient::followRedirect(const char* url, int depth, HttpControl& control, DataBuffer& body,
                                HttpResult& result, LogBase& log) {
    // depth is shared with head retries; at kMaxDepth no further request is made.
    if (depth >= kMaxDepth) {
        log.logError("Aborted to avoid infinite redirects.");
        return false;
    }
    StringBuffer location;
    result.header.getField("Location", location);
    headertext::trimBlanks(location);
    if (location.getSize() == 0) {
        log.logError("Got 301/302 redirect, but no new location.");
        return false;
    }
    logUrl(log, "redirectUrl", location.getString());
    StringBuffer newUrl;
    resolveLocation(url, location.getString(), newUrl);
    if (newUrl.getSize() == 0) {
        log.logError("Failed to construct new URL");
        logUrl(log, "location", location.getString());
        logUrl(log, "url", url);
        return false;
    }
    StringBuffer host;
    UrlParts parts;
    // When the URL does not parse, host and path stay empty, and the cookies are saved with those
    // empty values.
    if (parseHttpUrl(url, parts)) host.setBuffer(parts.host);
    saveResponseCookies(control, result, host.getString(), parts.path.getString(), log);
    result.redirected = true;
    result.redirectUrl.setString(newUrl.getString());
    // Without followRedirects, the redirect response itself is the result, with redirectUrl set
    // and true returned.
    if (!control.followRedirects) return true;
    result.header.clear();
    body.clear();
    // The target is fetched on a connection of its own at depth + 1. If that fetch fails, a
    // negative entry is stored for the original URL.
    if (getUrl(newUrl.getString(), depth + 1, false, control, body, result, log)) return true;
    if (control.cacheControl.updateCache) storeNegativeEntry(url, control, result.header, body);
    return false;
}
