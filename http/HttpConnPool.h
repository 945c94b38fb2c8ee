// HttpConnPool.h: the connections of one HTTP component, least recently used first.
//
// The pool hands out the connection for a host and port, making a new one when none matches and
// evicting the least recently used when it holds its limit. It also runs the two uses the
// component has: fetching a URL (as bytes, or as a page's text in UTF-8) and sending a prepared
// request.
#pragma once

#include "core/ExtPtrArray.h"

class DataBuffer;
class HttpClient;
class HttpControl;
class HttpRequest;
class HttpResult;
class LogBase;
class StringBuffer;

class HttpConnPool {
public:
    static constexpr int kDefaultLimit = 10;

    HttpConnPool() = default;
    HttpConnPool(const HttpConnPool&) = delete;
    HttpConnPool& operator=(const HttpConnPool&) = delete;
    virtual ~HttpConnPool();

    HttpClient* getConnection(const char* host, int port, HttpControl& control, LogBase& log);
    void moveToEnd(int index);
    int getCount() const { return m_connections.getCount(); }
    HttpClient* connectionAt(int index) const;

    // Fetches the URL, read without the blanks and control characters at its ends.
    bool getUrl(const char* url, HttpControl& control, DataBuffer& body, HttpResult& result, LogBase& log);
    // The page at the URL as UTF-8 text, decoded from its charset.
    bool getText(const char* url, HttpControl& control, StringBuffer& out, HttpResult& result, LogBase& log);
    bool request(HttpControl& control, const char* domain, int port, bool ssl, HttpRequest& request,
                 HttpResult& result, DataBuffer& body, LogBase& log);

    // The body as UTF-8 text, read as browsers read it: UTF-8 when it begins with the UTF-8
    // byte-order mark and is valid UTF-8; else in the Content-Type charset; else in the page's
    // meta tag charset, unless that is EBCDIC, or the body is all 7-bit bytes and the charset is
    // not 7-bit ISO-2022; else UTF-8 when the bytes are valid UTF-8, else windows-1252. A label
    // resolves as browsers resolve it; GB18030 reads through the GBK table with its four-byte
    // codes dropped, and a charset without a table as windows-1252. A 7-bit body whose charset's
    // table reads every 7-bit byte as itself is handed on as received. The text handed on is
    // always UTF-8.
    static void decodePageText(const DataBuffer& body, const HttpResult& result, StringBuffer& out);
    // The code page decodePageText reads the body through: 65001 (UTF-8) when the bytes are
    // handed on as they are, 936 for GB18030 and GBK text, 1252 for a charset without a table.
    static int pageTextCodePage(const DataBuffer& body, const HttpResult& result);

private:
    int m_limit = kDefaultLimit;
    ExtPtrArray m_connections;
};
