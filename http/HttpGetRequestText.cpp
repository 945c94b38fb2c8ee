// HttpGetRequestText.cpp: the three texts of a GET request: the configurable one, and two fixed
// browser-like header sets for servers that answer browsers only.
//
// Every value that reaches a line here is either a constant or a setting that cannot hold a line
// break (the caller checks the settings once, before any text is built), so a line is one line.
// The request target and the Host value come from a URL; they are checked here once more, so
// that no way of taking a URL apart can ever add a line to a request.
#include <cstring>

#include "http/HttpClient.h"
#include "http/HeaderText.h"
#include "http/HttpControl.h"

namespace {

bool fitsOnOneLine(const char* text) { return text == nullptr || std::strpbrk(text, "\r\n") == nullptr; }

// The target and Host value as they arrive, as C texts, can hold no NUL; CR and LF are refused.
bool targetAndHostAreSafe(const char* target, const char* hostField, StringBuffer& out) {
    if (fitsOnOneLine(target) && fitsOnOneLine(hostField)) return true;
    out.clear();
    return false;
}

void addLine(StringBuffer& out, const char* name, const char* value) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
}

void addLineIfSet(StringBuffer& out, const char* name, const StringBuffer& value) {
    if (value.getSize() > 0) addLine(out, name, value.getString());
}

void addRequestLine(StringBuffer& out, const char* target) {
    out.clear();
    out.append("GET ");
    out.append(target);
    out.append(" HTTP/1.1\r\n");
}

void addCookie(StringBuffer& out, const char* cookie) {
    if (cookie != nullptr && *cookie != '\0') addLine(out, "Cookie", cookie);
}

void addAuthorization(StringBuffer& out, const char* authorization) {
    if (authorization != nullptr && *authorization != '\0') addLine(out, "Authorization", authorization);
}

// The fields set by the caller, rendered as they would be in a message, one per line. False
// when one of them cannot be written on one line.
bool addExtraHeaders(StringBuffer& out, const HttpControl& control) {
    if (control.extraHeaders.getFieldCount() == 0) return true;
    StringBuffer rendered;
    if (!control.extraHeaders.renderUnfolded(rendered, nullptr)) return false;
    headertext::trimBlanks(rendered);
    if (rendered.getSize() == 0) return true;
    out.appendBuffer(rendered);
    out.append("\r\n");
    return true;
}

}  // namespace

bool HttpClient::buildGetRequest(const char* target, const char* hostField, HttpControl& control, const char* etag,
                                 const char* modifiedSince, const char* authorization, const char* cookie,
                                 StringBuffer& out) {
    if (!targetAndHostAreSafe(target, hostField, out)) return false;
    addRequestLine(out, target);
    if (etag != nullptr && *etag != '\0') {
        addLine(out, "If-None-Match", etag);
    } else if (modifiedSince != nullptr && *modifiedSince != '\0') {
        addLine(out, "If-Modified-Since", modifiedSince);
    }
    if (!addExtraHeaders(out, control)) {
        out.clear();
        return false;
    }
    addLineIfSet(out, "Accept", control.accept);
    addLineIfSet(out, "Accept-Charset", control.acceptCharset);
    addLineIfSet(out, "Accept-Language", control.acceptLanguage);
    addLineIfSet(out, "Referer", control.referer);
    addLineIfSet(out, "User-Agent", control.userAgent);
    addCookie(out, cookie);
    addAuthorization(out, authorization);
    if (control.sendHost) addLine(out, "Host", hostField);
    addLineIfSet(out, "Connection", control.connection);
    out.append("\r\n");
    return true;
}

bool HttpClient::buildGetRequestIe(const char* target, const char* hostField, HttpControl& control,
                                   const char* authorization, const char* cookie, StringBuffer& out) {
    if (!targetAndHostAreSafe(target, hostField, out)) return false;
    addRequestLine(out, target);
    addLine(out, "Accept",
            "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, "
            "application/x-shockwave-flash, */*");
    addLineIfSet(out, "Referer", control.referer);
    addLine(out, "Accept-Language", control.acceptLanguage.getSize() ? control.acceptLanguage.getString() : "en-us");
    addLine(out, "Accept-Encoding", "gzip");
    addLine(out, "User-Agent",
            "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.0.3705; .NET CLR 1.1.4322)");
    addCookie(out, cookie);
    addAuthorization(out, authorization);
    addLine(out, "Connection", "Keep-Alive");
    addLine(out, "Host", hostField);
    out.append("\r\n");
    return true;
}

bool HttpClient::buildGetRequestFirefox(const char* target, const char* hostField, HttpControl& control,
                                        const char* authorization, const char* cookie, StringBuffer& out) {
    if (!targetAndHostAreSafe(target, hostField, out)) return false;
    addRequestLine(out, target);
    addLine(out, "Host", hostField);
    addLine(out, "User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.7.7) Gecko/20050414 Firefox/1.0.3");
    addLine(out, "Accept",
            "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5");
    addLine(out, "Accept-Charset",
            control.acceptCharset.getSize() ? control.acceptCharset.getString() : "ISO-8859-1,utf-8;q=0.7,*;q=0.7");
    addLine(out, "Accept-Encoding", "gzip");
    addLine(out, "Accept-Language",
            control.acceptLanguage.getSize() ? control.acceptLanguage.getString() : "en-us,en;q=0.5");
    addLine(out, "Keep-Alive", "300");
    addLine(out, "Connection", "keep-alive");
    addLineIfSet(out, "Referer", control.referer);
    addCookie(out, cookie);
    addAuthorization(out, authorization);
    out.append("\r\n");
    return true;
}
