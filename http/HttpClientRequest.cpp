// HttpClientRequest.cpp: sending a prepared request over the client's connection and reading
// its answer.
//
// This path follows no redirect: a login answered by 302 with Set-Cookie keeps the cookie in its
// own response (and in the cookie files, when a cookie directory is set). Interim 1xx answers
// are read past, and the request body is sent once, with the head, never again. A kept
// connection goes on only while the server keeps it: one it closed while idle is replaced before
// the request, and a GET or HEAD it drops unanswered goes once more on a new connection.
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpRequest.h"
#include "http/HttpResult.h"

bool HttpClient::sendRequest(HttpControl& control, bool ssl, HttpRequest& request, LogBase& log) {
    StringBuffer hostField;
    hostFieldFor(m_host.getString(), m_port, ssl, hostField);
    StringBuffer authorization;
    authorizationFor(control, m_host.getString(), m_port, ssl, authorization);
    if (!request.setHeader("Host", hostField.getString()) ||
        (authorization.getSize() > 0 && !request.setHeader("Authorization", authorization.getString()))) {
        log.logError("Failed to set the request's Host or Authorization field");
        return false;
    }

    StringBuffer prefix;
    if (control.proxyHost.getSize() > 0) {
        prefix.setString("http://");
        prefix.appendBuffer(hostField);
    }
    const char* targetPrefix = prefix.getSize() ? prefix.getString() : nullptr;

    DataBuffer text;
    bool built;
    if (request.isMultipart()) {
        built = request.buildMultipartRequest(hostField.getString(), authorization, targetPrefix, text);
    } else {
        StringBuffer path;
        request.getPathAnsi(path);
        StringBuffer cookie;
        cookieLineFor(control, m_host.getString(), path.getString(), ssl, cookie);
        StringBuffer cookieLine;
        if (cookie.getSize() > 0) {
            cookieLine.setString("Cookie: ");
            cookieLine.appendBuffer(cookie);
            cookieLine.append("\r\n");
        }
        StringBuffer requestText;
        built = request.buildRequestText(requestText, cookieLine.getSize() ? cookieLine.getString() : nullptr,
                                         targetPrefix) &&
                text.appendStringBuffer(requestText);
    }
    if (!built) {
        log.logError("The request cannot be sent: a header field holds a line break or is not a valid name");
        return false;
    }
    return m_connection.send(text.getData(), text.getSize(), log);
}

bool HttpClient::request(HttpControl& control, bool ssl, HttpRequest& request, HttpResult& result, DataBuffer& body,
                         LogBase& log) {
    const bool reused = m_connection.hasCarriedRequest();
    if (exchangeRequest(control, ssl, request, result, body, log)) return true;
    // A server may close a kept connection just as a request goes out on it. A GET or HEAD that
    // got no byte back then goes once more on a new connection; anything else may have been
    // acted on, so it is never sent twice, and the answer on a new connection is final.
    const bool resendable = request.isGet() || request.isHead();
    if (!reused || !resendable || !m_connection.droppedBeforeAnswer()) return false;
    log.logInfo("The server closed the kept connection without answering; sending the request again");
    StringBuffer host(m_host);  // connecting rewrites the client's own
    if (!ensureConnected(control, host.getString(), m_port, ssl, log)) return false;
    result.header.clear();
    return exchangeRequest(control, ssl, request, result, body, log);
}

bool HttpClient::exchangeRequest(HttpControl& control, bool ssl, HttpRequest& request, HttpResult& result,
                                 DataBuffer& body, LogBase& log) {
    if (!sendRequest(control, ssl, request, log)) {
        m_connection.close();
        return false;
    }
    return readResponse(control, ssl, request, result, body, log);
}

bool HttpClient::readResponse(HttpControl& control, bool ssl, HttpRequest& request, HttpResult& result,
                              DataBuffer& body, LogBase& log) {
    (void)ssl;
    body.clear();
    DataBuffer received;
    if (!readFinalHead(m_connection, result, received, log)) {
        log.logError("Failed to get response header");
        m_connection.close();
        return false;
    }
    if (result.header.getStatusCode() == 0) {
        log.logError("Received unexpected HTTP response");
        m_connection.close();
        return false;
    }
    bool reusable = true;
    if (!readBody(control, result, request.isHead(), body, m_connection, reusable, log) ||
        !decodeContent(control, result, body, log)) {
        m_connection.close();
        return false;
    }
    if (!reusable || responseEndsConnection(result.header)) m_connection.close();
    StringBuffer path;
    request.getPathAnsi(path);
    saveResponseCookies(control, result, m_host.getString(), path.getString(), log);
    return true;
}
