// HttpConnPool.cpp: choosing connections, and the fetch and request paths over them.
#include "http/HttpConnPool.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "charset/Charset.h"
#include "charset/CodePageFamilies.h"
#include "charset/EncodingConvert.h"
#include "charset/Gb18030Text.h"
#include "charset/UnicodeCodecs.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/UrlHelpers.h"
#include "http/UrlParts.h"
#include "markup/HtmlHelp.h"

namespace {

constexpr int kUtf8 = 65001;
constexpr int kUsAscii = 20127;
constexpr int kLatin1 = 28591;
constexpr int kWindows1252 = 1252;
constexpr int kGbk = 936;
constexpr int kGb18030 = 54936;

// UTF-16 and UTF-32, either byte order.
bool isWideUnicode(int codePage) {
    return codePage == 1200 || codePage == 1201 || codePage == 65005 || codePage == 65006;
}

// A meta tag that names the charset stands in the head; the search stops this far into a page.
constexpr uint32_t kMetaSearchLength = 65536;

// True when no byte has its high bit set. Whole pages are scanned, so the bytes are gathered
// 64 at a time (which the compiler turns into vector code) before one test.
bool isAscii(const unsigned char* bytes, uint32_t count) {
    uint32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        uint64_t any = 0;
        for (uint32_t k = 0; k < 64; k += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i + k, 8);
            any |= word;
        }
        if (any & 0x8080808080808080ull) return false;
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < count; ++i) {
        if (bytes[i] & 0x80) return false;
    }
    return true;
}

// A charset named in the meta tag, as far as it can be true of the page. The tag was found by
// reading the bytes as ASCII, so the page cannot be in a charset in which ASCII bytes are other
// characters (EBCDIC: ignored), nor in UTF-16 or UTF-32 (browsers read such a page as UTF-8). On
// a page of 7-bit bytes only the ISO-2022 charsets written in them count: any other label would
// only turn text that reads as written into something else.
int metaCodePage(int named, bool sevenBit) {
    if (named == 0 || isEbcdicCodePage(named)) return 0;
    if (sevenBit) return isSevenBitIso2022(named) ? named : 0;
    return isWideUnicode(named) ? kUtf8 : named;
}

// The code page the response names for its body: the Content-Type charset, else the page's meta
// tag as far as it can be true; 0 when neither names a known charset.
int declaredCodePage(const DataBuffer& body, const HttpResult& result, bool sevenBit) {
    StringBuffer name;
    result.header.getCharset(name);
    const bool fromMeta = name.getSize() == 0;
    if (fromMeta) {
        uint32_t head = body.getSize() < kMetaSearchLength ? body.getSize() : kMetaSearchLength;
        StringBuffer page(reinterpret_cast<const char*>(body.getData()), static_cast<int>(head), 0);
        HtmlHelp::getMetaCharset(page, name);
    }
    if (name.getSize() == 0) return 0;
    int codePage = codePageOfPageLabel(name.getString());
    return fromMeta ? metaCodePage(codePage, sevenBit) : codePage;
}

// Browsers read text labelled ISO-8859-1 or US-ASCII as windows-1252: pages written on Windows
// carry its curly quotes, dashes and ellipsis in the bytes 0x80-0x9F under those labels.
int codePageReadAs(int declared) {
    return declared == kLatin1 || declared == kUsAscii ? kWindows1252 : declared;
}

// The page whose table a page in `codePage` is read through. GB18030's one- and two-byte codes are
// GBK's, so it reads through 936; a charset the converter cannot read reads as windows-1252,
// which maps every byte. 0 (no charset) stays.
int pageReadThrough(int codePage) {
    if (codePage == kGb18030) return kGbk;
    return codePage == 0 || isReadableCodePage(codePage) ? codePage : kWindows1252;
}

bool startsWithUtf8Mark(const unsigned char* bytes, uint32_t count) {
    return count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// Text read through the 936 table may hold GB18030's four-byte codes, under a GBK label too (browsers
// read both labels alike): each is dropped whole. Text that reads as nothing otherwise (a UTF-16
// label on a single byte) is read as windows-1252.
void convertToUtf8(const DataBuffer& body, int codePage, StringBuffer& out) {
    out.clear();
    DataBuffer converted;
    if (codePage == kGbk) {
        gb18030ToUtf8(body.getData(), body.getSize(), converted);
    } else {
        EncodingConvert converter;
        converter.convert(codePage, kUtf8, body.getData(), body.getSize(), converted);
        if (converted.getSize() == 0 && body.getSize() > 0) {
            converter.convert(kWindows1252, kUtf8, body.getData(), body.getSize(), converted);
        }
    }
    out.appendBytes(converted.getData(), static_cast<int>(converted.getSize()));
}

}  // namespace

HttpConnPool::~HttpConnPool() { m_connections.deleteAllObjects(); }

HttpClient* HttpConnPool::connectionAt(int index) const {
    return static_cast<HttpClient*>(m_connections.elementAt(index));
}

void HttpConnPool::moveToEnd(int index) {
    if (m_limit == 0) return;
    TolvaneObject* connection = m_connections.removeAt(index);
    if (connection != nullptr) m_connections.append(connection);
}

HttpClient* HttpConnPool::getConnection(const char* host, int port, HttpControl& control, LogBase& log) {
    (void)log;
    bool viaProxy = control.proxyHost.getSize() > 0;
    const char* wantedHost = viaProxy ? control.proxyHost.getString() : host;
    int wantedPort = viaProxy ? control.proxyPort : port;
    for (int i = 0; i < m_connections.getCount();) {
        HttpClient* connection = connectionAt(i);
        if (connection == nullptr) {
            m_connections.removeAt(i);
            continue;
        }
        if (connection->getPort() == wantedPort && wantedHost != nullptr &&
            ::strcasecmp(connection->getHost().getString(), wantedHost) == 0) {
            moveToEnd(i);
            return connection;
        }
        ++i;
    }
    if (m_limit != 0 && m_connections.getCount() >= m_limit) delete m_connections.removeAt(0);
    auto* connection = new (std::nothrow) HttpClient();
    if (connection == nullptr) return nullptr;
    if (m_connections.append(connection) == 0) {
        delete connection;
        return nullptr;
    }
    return connection;
}

bool HttpConnPool::getUrl(const char* givenUrl, HttpControl& control, DataBuffer& body, HttpResult& result,
                          LogBase& log) {
    // The fetch, its cache entries and its final URL all use the URL without its blank ends.
    StringBuffer trimmed;
    stripUrlBlankEnds(givenUrl, trimmed);
    const char* url = trimmed.getString();
    UrlParts parts;
    // The fetch's own parser, so that a URL the client will refuse stores no credentials first.
    if (givenUrl == nullptr || !parseHttpUrl(url, parts)) {
        log.logError("Failed to parse URL");
        if (givenUrl != nullptr) HttpClient::logUrl(log, "url", url);
        return false;
    }
    if (parts.user.getSize() > 0 && parts.password.getSize() > 0) {
        control.setCredentials(parts.user.getString(), parts.password.getString(), parts.host.getString(), parts.port,
                               parts.scheme.equals("https"));
    }
    HttpClient* connection = getConnection(parts.host.getString(), parts.port, control, log);
    if (connection == nullptr) return false;
    return connection->getUrlWithRetry(url, control, body, result, log);
}

// A byte-order mark on valid UTF-8 decides before any label. A 7-bit body whose charset's table
// reads every 7-bit byte as itself is its own UTF-8 already. Undeclared or mis-declared bytes that
// are not UTF-8 are read as windows-1252, which maps every byte, so no text is lost and what is
// handed on is valid UTF-8.
int HttpConnPool::pageTextCodePage(const DataBuffer& body, const HttpResult& result) {
    const unsigned char* bytes = body.getData();
    uint32_t count = body.getSize();
    if (startsWithUtf8Mark(bytes, count) && isWellFormedUtf8(bytes, count)) return kUtf8;
    const bool sevenBit = isAscii(bytes, count);
    int codePage = pageReadThrough(codePageReadAs(declaredCodePage(body, result, sevenBit)));
    if (sevenBit && (codePage == 0 || readsAsciiAsItself(codePage))) return kUtf8;
    if (codePage != 0 && codePage != kUtf8) return codePage;
    return (sevenBit || isWellFormedUtf8(bytes, count)) ? kUtf8 : kWindows1252;
}

void HttpConnPool::decodePageText(const DataBuffer& body, const HttpResult& result, StringBuffer& out) {
    out.clear();
    int codePage = pageTextCodePage(body, result);
    if (codePage == kUtf8) {
        out.appendBytes(body.getData(), static_cast<int>(body.getSize()));
        return;
    }
    convertToUtf8(body, codePage, out);
}

bool HttpConnPool::getText(const char* url, HttpControl& control, StringBuffer& out, HttpResult& result,
                           LogBase& log) {
    out.clear();
    DataBuffer body;
    if (!getUrl(url, control, body, result, log)) return false;
    if (body.getSize() == 0) return true;
    int codePage = pageTextCodePage(body, result);
    if (codePage != kUtf8) {
        convertToUtf8(body, codePage, out);
        return true;
    }
    // A page that is UTF-8 already is handed on in the block it was received into.
    if (out.takeBytes(body)) return true;
    log.logError("Out of memory for the page text");
    return false;
}

bool HttpConnPool::request(HttpControl& control, const char* domain, int port, bool ssl, HttpRequest& request,
                           HttpResult& result, DataBuffer& body, LogBase& log) {
    if (domain == nullptr) {
        log.logError("No domain");
        return false;
    }
    if (port == 0) port = ssl ? 443 : 80;
    HttpClient* connection = getConnection(domain, port, control, log);
    if (connection == nullptr || !connection->ensureConnected(control, domain, port, ssl, log)) return false;
    return connection->request(control, ssl, request, result, body, log);
}
