// HTTP response heads as a server sends them: the status line and fields, then everything the
// client asks of a head (status, Content-Length, codings, charset, cookies, Location, caching).
// Reading the head as text and as bytes gives the same answer, a copy answers as the original,
// and a head written back out (as the caches keep it) reads back with the same status and length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charset/Charset.h"
#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResponseHeader.h"
#include "http/HttpResult.h"

namespace {

// Past MimeHeader's byte bound, so the bound itself is reached, and no further.
constexpr size_t kMaxInput = 300 * 1024;

bool sameAnswer(const HttpResponseHeader& a, const HttpResponseHeader& b) {
    return a.getStatusCode() == b.getStatusCode() && a.getContentLength() == b.getContentLength() &&
           a.hasContentLength() == b.hasContentLength() && a.getFields().getFieldCount() == b.getFields().getFieldCount() &&
           a.getStatusLine().equals(b.getStatusLine().getString()) && a.getReason().equals(b.getReason().getString());
}

// The status and framing a client decides on: refused heads have neither.
void checkStatus(const HttpResponseHeader& head, bool parsed) {
    const int status = head.getStatusCode();
    if (parsed != (status != 0)) std::abort();
    if (status != 0 && (status < 100 || status > 999)) std::abort();
    if (head.getContentLength() < 0) std::abort();
    if (!parsed && head.hasContentLength()) std::abort();
    if (!head.hasContentLength() && head.getContentLength() != 0) std::abort();
}

void askLikeTheClient(const HttpResponseHeader& head) {
    StringBuffer value;
    for (const char* name : {"Transfer-Encoding", "Content-Encoding", "Location", "ETag", "Last-Modified",
                             "Connection", "Content-Type"}) {
        value.clear();
        head.getField(name, value);
    }
    head.getCharset(value);
    head.getFieldParam("Content-Type", "boundary", value);
    StringBuffer location;
    if (head.getField("Location", location)) {
        StringBuffer resolved;
        HttpClient::resolveLocation("http://www.example.com/dir/page.html?q=1", location.getString(), resolved);
        HttpClient::resolveLocation("https://user:pw@example.com:8443/", location.getString(), resolved);
    }
    for (const char* directive : {"max-age", "no-store", "no-cache", "private", "s-maxage"}) {
        HttpClient::cacheDirective(head, directive, &value);
    }
    ExtPtrArray cookies;
    head.getCookies(cookies, "www.example.com");
    cookies.deleteAllObjects();
}

void checkExpiry(const HttpResponseHeader& head) {
    static HttpControl control;
    HttpResult result;
    if (!result.header.copyFrom(head)) return;
    HttpClient::computeExpiry(control, result);
}

void checkRenderedHead(const HttpResponseHeader& head) {
    StringBuffer rendered;
    head.renderWithStatusLine(rendered, Charset());
    rendered.append("\r\n\r\n");
    HttpResponseHeader back;
    // Folding adds lines, so a head near the line bound may not fit again; one that does fit
    // must give the same status and length.
    if (!back.parse(rendered.getString())) return;
    if (back.getStatusCode() != head.getStatusCode() || back.getContentLength() != head.getContentLength() ||
        back.hasContentLength() != head.hasContentLength()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DataBuffer bytes;
    bytes.append(data, static_cast<uint32_t>(size));

    HttpResponseHeader fromText;
    const bool parsed = fromText.parse(text.c_str());
    checkStatus(fromText, parsed);
    HttpResponseHeader fromBytes;
    if (fromBytes.parseBytes(bytes) != parsed || !sameAnswer(fromText, fromBytes)) std::abort();
    // A head is reused for the next response: parsing again replaces everything.
    if (fromBytes.parse(text.c_str()) != parsed || !sameAnswer(fromText, fromBytes)) std::abort();

    HttpResponseHeader copy;
    if (copy.copyFrom(fromText) && !sameAnswer(fromText, copy)) std::abort();

    askLikeTheClient(fromText);
    if (!parsed) return 0;
    checkExpiry(fromText);
    checkRenderedHead(fromText);
    return 0;
}
