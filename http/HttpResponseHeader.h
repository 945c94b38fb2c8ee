// HttpResponseHeader.h: the head of an HTTP response: status line, status code, reason phrase,
// the header fields and Content-Length.
//
// The HTTP connection parses the head of each response into one of these (reused: parse clears
// it first) and reads the status code; a status code of 0 means the head did not parse and is
// reported as an invalid response header. Content-Length is taken from the parsed fields and
// checked the way RFC 9110 section 8.6 asks: a value that is not a number, is negative, does not
// fit an int, or differs from another Content-Length value refuses the whole head. Cached
// responses keep the rendered head (renderWithStatusLine) and parse it back.
#pragma once
#include <cstddef>

#include "core/StringBuffer.h"
#include "http/MimeHeader.h"

class Charset;
class DataBuffer;
class ExtPtrArray;

class HttpResponseHeader {
public:
    HttpResponseHeader();
    HttpResponseHeader(const HttpResponseHeader&) = delete;
    HttpResponseHeader& operator=(const HttpResponseHeader&) = delete;
    virtual ~HttpResponseHeader();

    // Clears, then reads the text: a status line "HTTP... ddd reason" ended by CR LF or LF (the
    // reason may be missing), then the fields up to the first empty line. True when the head is
    // usable. False, with the status code 0 and no Content-Length, for null text, a first line
    // that does not begin with "HTTP" and a three-digit code, a head beyond MimeHeader's
    // bounds, or a Content-Length that is refused (see above). The fields read are kept either
    // way, for diagnostics.
    bool parse(const char* text);
    // The bytes up to the first NUL, parsed as text.
    bool parseBytes(const DataBuffer& data);

    // Fields, reason and status line emptied; status code and Content-Length 0, no Content-Length.
    void clear();
    // Everything copied from `other`: status code, status line, reason, Content-Length and its
    // presence, and the fields. False when memory ran out.
    bool copyFrom(const HttpResponseHeader& other);

    int getStatusCode() const { return m_statusCode; }
    const StringBuffer& getReason() const { return m_reason; }
    // The first line of the response without its line end.
    const StringBuffer& getStatusLine() const { return m_statusLine; }
    const MimeHeader& getFields() const { return m_fields; }

    int getContentLength() const { return m_contentLength; }
    bool hasContentLength() const { return m_hasContentLength; }

    bool getField(const char* name, StringBuffer& out) const { return m_fields.getField(name, out); }
    bool hasField(const char* name) const { return m_fields.hasField(name); }
    bool getFieldParam(const char* fieldName, const char* paramName, StringBuffer& out) const {
        return m_fields.getFieldParam(fieldName, paramName, out);
    }
    // `out` emptied, then the "charset" parameter of Content-Type.
    void getCharset(StringBuffer& out) const;

    // MimeHeader::render of the fields (no prefix skipped); appended to `out`.
    bool renderFields(StringBuffer& out, const Charset& charset) const;
    // `out` replaced by the status line, then CR LF and the rendered fields when there are any;
    // no CR LF at the end.
    bool renderWithStatusLine(StringBuffer& out, const Charset& charset) const;

    // MimeHeader::getCookies on the fields: `defaultDomain` is the host the response came from.
    void getCookies(ExtPtrArray& out, const char* defaultDomain) const;

private:
    bool parseText(const char* text, size_t length);
    // Status code and reason from m_statusLine; false when it is not an HTTP status line.
    bool parseStatusLine();
    bool takeContentLength();
    void refuse();

    int m_statusCode;
    StringBuffer m_reason;
    StringBuffer m_statusLine;
    MimeHeader m_fields;
    int m_contentLength;
    bool m_hasContentLength;
};
