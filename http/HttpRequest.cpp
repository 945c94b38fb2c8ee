// HttpRequest.cpp: request state and the request-text builders.
//
// Header fields are stored verbatim (MimeHeader::setFieldVerbatim) and rendered unfolded: an HTTP
// request has no folding and no encoded words, and a value must reach the server as the caller
// wrote it. A refused field is remembered rather than dropped, since sending the request
// without it would be a different request than the one asked for.
#include "http/HttpRequest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/DataBuffer.h"
#include "http/HeaderText.h"
#include "http/HttpRequestItem.h"

namespace {

// Folds only ASCII A to Z and turns a null name into an empty string; the result is the key in
// m_refusedFields, so "Accept" and "ACCEPT" count as one field.
std::string lowerAscii(const char* text) {
    std::string lowered(text ? text : "");
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return lowered;
}

// Extra header text must be whole "Name: value" lines joined by CR LF: no bare CR or LF, no
// empty line (it would end the header early) and no continuation line.
bool isSafeHeaderLines(const char* text) {
    // Each CR must be followed by LF, and the byte after that LF may not be CR, LF, space or tab.
    // For example, "A: 1\r\n B: 2" is refused at the space, while a final "\r\n" passes because
    // the byte after it is the terminator.
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') return false;
        if (*p != '\r') continue;
        if (p[1] != '\n') return false;
        char next = p[2];
        if (next == '\r' || next == '\n' || next == ' ' || next == '\t') return false;
        // Steps over the LF already checked, so the loop resumes at the start of the next line.
        ++p;
    }
    return true;
}

bool hasLineBreak(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

void appendText(DataBuffer& out, const StringBuffer& text) {
    out.append(text.getString(), uint32_t(text.getSize()));
}

}  // namespace

// The query string comes only from m_params; m_textBody starts empty.
HttpRequest::HttpRequest() : m_version("1.1"), m_verb(kGet), m_bodyKind(kFormUrlEncoded), m_path("/") {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setPath(const char* path) {
    m_path.setString(path);
}

void HttpRequest::getPathAnsi(StringBuffer& out) const {
    out.setBuffer(m_path);
    // 65001 is the UTF-8 code page, the encoding the path is kept in.
    out.codePageToAnsi(65001);
}

void HttpRequest::setFormUrlEncoded() {
    setHeader("content-type", "application/x-www-form-urlencoded");
    m_bodyKind = kFormUrlEncoded;
}

void HttpRequest::setTextBody(const char* text) {
    m_textBody.setString(text);
    m_bodyKind = kTextBody;
}

// Erases every entry equal to the lowered name, so the list never needs to be deduplicated.
void HttpRequest::forgetRefusedField(const char* name) {
    std::string lowered = lowerAscii(name);
    m_refusedFields.erase(std::remove(m_refusedFields.begin(), m_refusedFields.end(), lowered),
                          m_refusedFields.end());
}

// A null name is refused without touching the refused list.
bool HttpRequest::setHeader(const char* name, const char* value) {
    if (!name) return false;
    if (!m_header.setFieldVerbatim(name, value)) {
        // Forgetting before pushing keeps the name in the list once, however often it is refused.
        forgetRefusedField(name);
        m_refusedFields.push_back(lowerAscii(name));
        return false;
    }
    // A later accepted value for the same name clears the earlier refusal, so builds work again.
    forgetRefusedField(name);
    return true;
}

bool HttpRequest::addParam(const char* name, const char* value) {
    if (!name) return false;
    StringBuffer cleanName(name);
    cleanName.trim();
    for (char c : {' ', '\n', '\r', '\t'}) cleanName.removeChar(c);
    // A null value still stores the item, with no bytes.
    if (!value) return m_params.setParam(cleanName.getString(), nullptr);
    StringBuffer crlfValue(value);
    crlfValue.toCrlf();
    return m_params.setParam(cleanName.getString(), crlfValue.getString());
}

bool HttpRequest::addFileParam(const char* name, const char* fileName, const DataBuffer& data) {
    if (!name) return false;
    return m_params.setParamBytes(name, data, fileName);
}

void HttpRequest::getBody(StringBuffer& out) const {
    out.clear();
    // GET and HEAD send their parameters in the query, so their body is always empty.
    if (m_verb != kPost) return;
    if (m_bodyKind == kFormUrlEncoded) {
        m_params.writeUrlEncoded(out);
    } else {
        out.appendBuffer(m_textBody);
    }
}

void HttpRequest::appendRequestLine(const char* verb, const char* targetPrefix, bool withQuery,
                                    StringBuffer& out) const {
    out.append(verb);
    out.appendChar(' ');
    StringBuffer target(targetPrefix ? targetPrefix : "");
    target.appendBuffer(m_path);
    // The query is added only when parameters exist: path "/a" with x=1 gives "/a?x=1", and with
    // none just "/a".
    if (withQuery && m_params.getCount() > 0) {
        target.appendChar('?');
        m_params.writeUrlEncoded(target);
    }
    headertext::appendRequestTarget(target.getString(), out);
    out.append(" HTTP/");
    out.appendBuffer(m_version);
    out.append("\r\n");
}

// The multipart kind leaves the body empty and content-type as it stands here; that body is
// written only by buildMultipartRequest.
void HttpRequest::preparePostBody(StringBuffer& body) {
    body.clear();
    if (m_bodyKind == kFormUrlEncoded) {
        m_header.setFieldVerbatim("content-type", "application/x-www-form-urlencoded");
        m_params.writeUrlEncoded(body);
    } else if (m_bodyKind != kMultipart) {
        m_header.setFieldVerbatim("content-type", "text/xml");
        body.appendBuffer(m_textBody);
    }
    m_header.setFieldVerbatim("content-length", intToStaticText(body.getSize()));
}

bool HttpRequest::renderHeader(const char* extraHeader, StringBuffer& out) const {
    StringBuffer rendered;
    // One refused field fails the whole render, so a request never goes out without a field the
    // caller asked for.
    if (!m_refusedFields.empty() || !m_header.renderUnfolded(rendered, nullptr)) return false;
    headertext::trimBlanks(rendered);
    if (extraHeader) {
        StringBuffer extra(extraHeader);
        headertext::trimBlanks(extra);
        if (!isSafeHeaderLines(extra.getString())) return false;
        // Joins the request's own fields and the extra lines with one CR LF, and only when both
        // are non-empty, so no empty line appears between them.
        if (rendered.getSize() > 0 && extra.getSize() > 0) rendered.append("\r\n");
        rendered.appendBuffer(extra);
    }
    // Every field line ends in CR LF and one more ends the header; with no fields the request
    // line's own CR LF is followed by that one alone.
    if (rendered.getSize() > 0) rendered.append("\r\n");
    rendered.append("\r\n");
    return out.appendBuffer(rendered);
}

bool HttpRequest::buildRequestText(StringBuffer& out, const char* extraHeader, const char* targetPrefix) {
    out.clear();
    StringBuffer body;
    if (m_verb == kPost) {
        appendRequestLine("POST", targetPrefix, false, out);
        preparePostBody(body);
    } else {
        // Only GET carries the query; HEAD sends the bare path. Both drop any body fields that an
        // earlier POST build left behind.
        appendRequestLine(m_verb == kGet ? "GET" : "HEAD", targetPrefix, m_verb == kGet, out);
        m_header.removeField("content-type");
        m_header.removeField("content-length");
    }
    // On failure the request line already written is cleared as well, so a caller never sees half
    // a request.
    if (!renderHeader(extraHeader, out)) {
        out.clear();
        return false;
    }
    out.appendBuffer(body);
    return true;
}

bool HttpRequest::buildMultipartRequest(const char* host, const StringBuffer& authorization,
                                        const char* targetPrefix, DataBuffer& out) const {
    out.clear();
    // Host and authorization are written raw into header lines, so any line break in them would
    // start a new line.
    if (!host || hasLineBreak(host) || headertext::hasLineBreakOrNul(authorization)) return false;
    StringBuffer boundary;
    m_params.chooseBoundary(boundary);
    DataBuffer body;
    m_params.writeMultipart(boundary.getString(), body);
    // The size is printed through an int, which holds it only up to INT32_MAX.
    if (body.getSize() > uint32_t(INT32_MAX)) return false;

    StringBuffer head;
    appendRequestLine("POST", targetPrefix, false, head);
    head.append("Host: ");
    head.append(host);
    head.append("\r\n");
    if (authorization.getSize() > 0) {
        head.append("Authorization: ");
        head.appendBuffer(authorization);
        head.append("\r\n");
    }
    head.append("Content-Type: multipart/form-data; boundary=");
    head.appendBuffer(boundary);
    head.append("\r\nContent-Length: ");
    head.appendInt(int(body.getSize()));
    head.append("\r\n\r\n");
    // The header text goes first as bytes, then the multipart body unchanged, since file parts may
    // hold any bytes.
    appendText(out, head);
    return out.appendBuffer(body);
}
