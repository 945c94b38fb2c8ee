// HttpResponseHeader.cpp: reading the head of an HTTP response (status line, fields,
// Content-Length) and writing it back out for the caches.
#include "http/HttpResponseHeader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "http/HeaderText.h"
#include "http/MimeField.h"

namespace {

// Longer than any real status line; a longer one is not looked at any further.
constexpr size_t kMaxStatusLine = 8192;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One element of a Content-Length list: 1*DIGIT that fits an int.
bool readLength(const char* text, int count, int& length) {
    if (count == 0) return false;
    long long value = 0;
    for (int i = 0; i < count; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return false;
    }
    length = static_cast<int>(value);
    return true;
}

// Every element of one Content-Length value ("42" or "42, 42") into `length`; all of them, and
// any value seen before (`seen`), must agree.
bool readLengthList(const StringBuffer& value, bool& seen, int& length) {
    const char* data = value.getString();
    const int size = value.getSize();
    int begin = 0;
    while (begin <= size) {
        const void* comma = std::memchr(data + begin, ',', static_cast<size_t>(size - begin));
        int end = comma ? static_cast<int>(static_cast<const char*>(comma) - data) : size;
        const int next = end + 1;
        int first = begin;
        while (first < end && headertext::isBlank(data[first])) ++first;
        while (end > first && headertext::isBlank(data[end - 1])) --end;
        int element = 0;
        if (!readLength(data + first, end - first, element) || (seen && element != length)) return false;
        seen = true;
        length = element;
        begin = next;
    }
    return true;
}

}  // namespace

HttpResponseHeader::HttpResponseHeader() : m_statusCode(0), m_contentLength(0), m_hasContentLength(false) {}

HttpResponseHeader::~HttpResponseHeader() = default;

void HttpResponseHeader::clear() {
    m_fields.clear();
    m_reason.clear();
    m_statusLine.clear();
    m_statusCode = 0;
    m_contentLength = 0;
    m_hasContentLength = false;
}

bool HttpResponseHeader::parse(const char* text) { return parseText(text, SIZE_MAX); }

bool HttpResponseHeader::parseBytes(const DataBuffer& data) {
    return parseText(reinterpret_cast<const char*>(data.getData()), data.getSize());
}

bool HttpResponseHeader::parseText(const char* text, size_t length) {
    clear();
    if (text == nullptr) return false;
    const size_t available = strnlen(text, std::min(length, kMaxStatusLine + 1));
    size_t lineEnd = 0;
    while (lineEnd < available && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
    if (lineEnd > kMaxStatusLine) return false;
    m_statusLine.appendBytes(text, static_cast<int>(lineEnd));
    if (!parseStatusLine()) {
        refuse();
        return false;
    }
    // Past the status line's own line end only: an empty line right after it means no fields,
    // and whatever follows that (the body) is not read.
    size_t fieldsStart = lineEnd;
    if (fieldsStart < available && text[fieldsStart] == '\r') ++fieldsStart;
    if (fieldsStart < length && text[fieldsStart] == '\n') ++fieldsStart;
    const bool fieldsRead = m_fields.parse(text + fieldsStart, length - fieldsStart);
    if (!fieldsRead || !takeContentLength()) {
        refuse();
        return false;
    }
    return true;
}

// "HTTP", a space, a three-digit code (RFC 9112 section 4), then an optional space and reason.
bool HttpResponseHeader::parseStatusLine() {
    if (!m_statusLine.beginsWith("HTTP")) return false;
    const char* line = m_statusLine.getString();
    const char* code = std::strchr(line, ' ');
    if (code == nullptr) return false;
    while (*code == ' ') ++code;
    if (!isDigit(code[0]) || !isDigit(code[1]) || !isDigit(code[2]) || code[0] == '0') return false;
    if (code[3] != '\0' && code[3] != ' ') return false;
    m_statusCode = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    if (code[3] == ' ') {
        m_reason.append(code + 4);
        headertext::trimBlanks(m_reason);
    }
    return true;
}

// RFC 9110 section 8.6 and RFC 9112 section 6.3: repeated Content-Length values must agree, and
// anything but a plain decimal number makes the framing unknowable.
bool HttpResponseHeader::takeContentLength() {
    bool seen = false;
    int length = 0;
    for (int i = 0; i < m_fields.getFieldCount(); ++i) {
        const MimeField* field = m_fields.getFieldAt(i);
        if (!field->getNameBuffer().equalsIgnoreCase("content-length")) continue;
        if (!readLengthList(field->getValueBuffer(), seen, length)) return false;
    }
    m_hasContentLength = seen;
    m_contentLength = length;
    return true;
}

void HttpResponseHeader::refuse() {
    m_statusCode = 0;
    m_contentLength = 0;
    m_hasContentLength = false;
}

bool HttpResponseHeader::copyFrom(const HttpResponseHeader& other) {
    if (&other == this) return true;
    m_statusCode = other.m_statusCode;
    m_contentLength = other.m_contentLength;
    m_hasContentLength = other.m_hasContentLength;
    m_reason.clear();
    m_statusLine.clear();
    return m_reason.appendBuffer(other.m_reason) && m_statusLine.appendBuffer(other.m_statusLine) &&
           m_fields.copyFrom(other.m_fields);
}

void HttpResponseHeader::getCharset(StringBuffer& out) const {
    out.clear();
    m_fields.getFieldParam("Content-Type", "charset", out);
}

bool HttpResponseHeader::renderFields(StringBuffer& out, const Charset& charset) const {
    return m_fields.render(out, nullptr, charset);
}

bool HttpResponseHeader::renderWithStatusLine(StringBuffer& out, const Charset& charset) const {
    StringBuffer fields;
    const bool complete = m_fields.render(fields, nullptr, charset);
    out.clear();
    out.appendBuffer(m_statusLine);
    if (fields.getSize() > 0) {
        out.appendBytes("\r\n", 2);
        out.appendBuffer(fields);
    }
    return complete;
}

void HttpResponseHeader::getCookies(ExtPtrArray& out, const char* defaultDomain) const {
    m_fields.getCookies(out, defaultDomain);
}
