// HttpResponseBody.cpp: reading a response body and decoding its content coding.
//
// The body's length is decided as RFC 9112 section 6.3 says, the same for plain and TLS
// connections: responses to HEAD, 1xx, 204 and 304 have none; a Transfer-Encoding ending in
// chunked is read chunk by chunk with its trailer; any other Transfer-Encoding, or no length at
// all, is read until the server closes; otherwise Content-Length bytes are read. A body that is
// cut short, or larger than the control allows, fails and leaves the connection unusable.
#include <cstring>

#include "compression/Gzip.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "http/HeaderText.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"

namespace {

constexpr int kMaxTrailerLines = 100;

// The last coding named in a field such as Transfer-Encoding or Content-Encoding, lower-cased.
void lastCoding(const HttpResult& result, const char* field, StringBuffer& out) {
    out.clear();
    StringBuffer value;
    if (!result.header.getField(field, value)) return;
    const char* text = value.getString();
    const char* comma = std::strrchr(text, ',');
    out.setString(comma ? comma + 1 : text);
    headertext::trimBlanks(out);
    out.toLowerCase();
}

// The chunk size at the start of a chunk line (extensions after ";" ignored). False unless the
// line starts with hex digits, has nothing but blanks or an extension after them, and the
// size fits 64 bits.
bool parseChunkSize(const StringBuffer& line, uint64_t& size) {
    size = 0;
    const char* p = line.getString();
    int digits = 0;
    for (;; ++p, ++digits) {
        char c = *p;
        int value = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (value < 0) break;
        if (size > (UINT64_MAX >> 4)) return false;
        size = (size << 4) | static_cast<uint64_t>(value);
    }
    while (*p == ' ' || *p == '\t') ++p;
    return digits > 0 && (*p == '\0' || *p == ';');
}

bool readChunkedBody(HttpControl& control, HttpConnection& connection, DataBuffer& body, LogBase& log) {
    uint32_t limit = control.bodyLimit();
    StringBuffer line;
    for (;;) {
        if (!connection.readLine(line, log)) {
            log.logError("Failed to get response data (a)");
            return false;
        }
        uint64_t size = 0;
        if (!parseChunkSize(line, size)) {
            log.logError("Invalid chunk size line");
            return false;
        }
        if (size == 0) break;
        if (size > limit - body.getSize()) {
            log.logError("Chunked response is too large.");
            log.logDataInt("maxContentLength", static_cast<int>(control.maxContentLength));
            return false;
        }
        if (!connection.readExact(size, body, log)) {
            log.logError("Failed to get response data (b)");
            return false;
        }
        if (!connection.readLine(line, log) || line.getSize() != 0) {
            log.logError("Failed to get response data (c)");
            return false;
        }
    }
    // The trailer: fields up to an empty line, which must all be read before the next response.
    for (int lines = 0; lines <= kMaxTrailerLines; ++lines) {
        if (!connection.readLine(line, log)) {
            log.logError("Failed to get response data (d)");
            return false;
        }
        if (line.getSize() == 0) return true;
    }
    log.logError("Too many trailer fields");
    return false;
}

bool readSizedBody(HttpControl& control, HttpResult& result, HttpConnection& connection, DataBuffer& body,
                   bool& reusable, LogBase& log) {
    uint32_t length = static_cast<uint32_t>(result.header.getContentLength());
    if (length > control.bodyLimit()) {
        log.logError("Content length more than the maximum allowed.");
        log.logDataInt("maxContentLength", static_cast<int>(control.maxContentLength));
        reusable = false;  // the body is left unread on the connection
        return false;
    }
    if (length == 0) return true;
    if (connection.readExact(length, body, log)) return true;
    log.logError("Failed to get response data");
    reusable = false;
    return false;
}

// The size a gzip member says it inflates to (ISIZE, its last four bytes). The decoder never
// writes more than that, so it tells before inflating whether the output could fit the limit.
uint32_t declaredGzipSize(const DataBuffer& body) {
    if (body.getSize() < 4) return 0;
    const unsigned char* last = body.getData() + body.getSize() - 4;
    return uint32_t(last[0]) | uint32_t(last[1]) << 8 | uint32_t(last[2]) << 16 | uint32_t(last[3]) << 24;
}

void logTooLargeInflated(const HttpControl& control, LogBase& log) {
    log.logError("Content length more than the maximum allowed...");
    log.logDataInt("maxContentLength", static_cast<int>(control.maxContentLength));
}

bool readBodyUntilClosed(HttpControl& control, HttpConnection& connection, DataBuffer& body, LogBase& log) {
    switch (connection.readUntilClosed(body, control.bodyLimit(), log)) {
        case HttpConnection::End::closed:
            return true;
        case HttpConnection::End::tooLarge:
            log.logError("Content length more than the maximum allowed.");
            log.logDataInt("maxContentLength", static_cast<int>(control.maxContentLength));
            return false;
        case HttpConnection::End::timedOut:
            log.logError("Timed out before the server closed the connection: the response body is incomplete");
            return false;
        case HttpConnection::End::closedWithoutNotify:
            // A TLS body framed by the close ends only with the close notify (RFC 9112
            // section 9.8): without it the body may have been cut by anyone on the path.
            log.logError("The server closed the TLS connection without a close notify: the response body is incomplete");
            return false;
        case HttpConnection::End::failed:
            break;
    }
    log.logError("The connection failed before the server closed it: the response body is incomplete");
    return false;
}

}  // namespace

bool HttpClient::readBody(HttpControl& control, HttpResult& result, bool headRequest, DataBuffer& body,
                          HttpConnection& connection, bool& reusable, LogBase& log) {
    int status = result.header.getStatusCode();
    if (headRequest || (status >= 100 && status < 200) || status == 204 || status == 304) return true;

    StringBuffer transferCoding;
    lastCoding(result, "Transfer-Encoding", transferCoding);
    if (result.header.hasField("Transfer-Encoding")) {
        // A length sent beside a transfer coding may have been meant to smuggle a second
        // message, so this connection is not used again.
        if (result.header.hasContentLength()) reusable = false;
        if (transferCoding.equals("chunked")) {
            bool read = readChunkedBody(control, connection, body, log);
            if (!read) reusable = false;
            return read;
        }
        reusable = false;
        return readBodyUntilClosed(control, connection, body, log);
    }
    if (result.header.hasContentLength()) return readSizedBody(control, result, connection, body, reusable, log);
    reusable = false;
    return readBodyUntilClosed(control, connection, body, log);
}

bool HttpClient::decodeContent(HttpControl& control, HttpResult& result, DataBuffer& body, LogBase& log) {
    StringBuffer coding;
    lastCoding(result, "Content-Encoding", coding);
    if (!(coding.equals("gzip") || coding.equals("x-gzip")) || body.getSize() == 0) return true;
    // Refused before inflating: a small body may claim gigabytes, and the limit is on what the
    // client holds, not only on what it keeps.
    if (declaredGzipSize(body) > control.bodyLimit()) {
        logTooLargeInflated(control, log);
        return false;
    }
    DataBuffer inflated;
    Gzip gzip;
    if (!gzip.decompress(body, inflated, log)) {
        log.logError("Failed to decompress the gzip response body");
        return false;
    }
    if (inflated.getSize() > control.bodyLimit()) {
        logTooLargeInflated(control, log);
        return false;
    }
    body.takeFrom(inflated);
    return true;
}
