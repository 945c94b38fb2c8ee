// HttpRequest.h: one HTTP request as the request component fills it, and the builders that turn
// it into the bytes the HTTP connection sends.
//
// The request holds the verb, the path, the caller's header fields, the form parameters and,
// for a text body, that text. GET and HEAD carry the parameters in the query; POST sends them
// URL-encoded, as multipart/form-data (buildMultipartRequest) or sends the text body as
// "text/xml". Requests go on the wire as HTTP/1.1 fields, one per line, never folded.
//
// A request never puts a caller's line break into the request: a header field whose name is not
// an HTTP token or whose value holds CR, LF or NUL is refused by setHeader and then makes every
// build fail until the field is set again with a usable value; bytes <= 0x20 and >= 0x7F in the
// request target are percent-encoded.
#pragma once
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"
#include "http/HttpRequestData.h"
#include "http/MimeHeader.h"

class DataBuffer;

class HttpRequest : public TolvaneObject {
public:
    enum Verb { kGet = 0, kPost = 1, kHead = 2 };
    enum BodyKind { kFormUrlEncoded = 0, kMultipart = 1, kTextBody = 2 };

    HttpRequest();  // HTTP/1.1 GET of "/", form URL-encoded, nothing else
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest() override;

    void setPath(const char* path);
    const StringBuffer& getPath() const { return m_path; }
    // The path (UTF-8) in the ANSI code page, for matching cookie paths.
    void getPathAnsi(StringBuffer& out) const;

    bool isGet() const { return m_verb == kGet; }
    bool isHead() const { return m_verb == kHead; }
    bool isMultipart() const { return m_verb == kPost && m_bodyKind == kMultipart; }
    void setPost() { m_verb = kPost; }
    void setHead() { m_verb = kHead; }
    void setGet() { m_verb = kGet; }
    // Sets the "content-type" field to "application/x-www-form-urlencoded" as well.
    void setFormUrlEncoded();
    void setMultipart() { m_bodyKind = kMultipart; }
    // A body kind of neither form kind: the text goes as the body, "text/xml".
    void setTextBody(const char* text);

    // Replaces every field of that name (ASCII case ignored) by one with the value; a value that
    // is empty after trimming only removes. False when the field is refused (see above).
    bool setHeader(const char* name, const char* value);
    const MimeHeader& getHeader() const { return m_header; }

    // The value gets CR LF line ends; the name loses its blanks and line breaks.
    bool addParam(const char* name, const char* value);
    // A file part for multipart bodies.
    bool addFileParam(const char* name, const char* fileName, const DataBuffer& data);
    const HttpRequestData& getParams() const { return m_params; }

    // `out` is emptied; for a POST it receives the URL-encoded parameters (form kind) or the text
    // body (other kinds).
    void getBody(StringBuffer& out) const;

    // `out` is emptied and receives the request line, the header fields, `extraHeader` (the
    // connection's "Cookie: ...\r\n" lines, may be null), the empty line and, for a POST, the
    // body. `targetPrefix` ("http://host[:port]" when talking to a proxy) goes before the path.
    // False, `out` empty, when a header field or a line of `extraHeader` cannot go on the wire.
    bool buildRequestText(StringBuffer& out, const char* extraHeader, const char* targetPrefix);

    // `out` is emptied and receives a multipart/form-data POST of the parameters: request line,
    // Host, Authorization (when not empty), Content-Type, Content-Length and the body. The
    // request's own header fields are not sent. False, `out` empty, when the host or the
    // authorization value holds CR, LF or NUL.
    bool buildMultipartRequest(const char* host, const StringBuffer& authorization, const char* targetPrefix,
                               DataBuffer& out) const;

private:
    void appendRequestLine(const char* verb, const char* targetPrefix, bool withQuery, StringBuffer& out) const;
    // Sets content-type and content-length for a POST and returns its body.
    void preparePostBody(StringBuffer& body);
    bool renderHeader(const char* extraHeader, StringBuffer& out) const;
    void forgetRefusedField(const char* name);

    StringBuffer m_version;
    int m_verb;
    int m_bodyKind;
    MimeHeader m_header;
    HttpRequestData m_params;
    StringBuffer m_path;
    StringBuffer m_textBody;
    // Lower-cased names of fields that setHeader refused and no later call replaced.
    std::vector<std::string> m_refusedFields;
};
