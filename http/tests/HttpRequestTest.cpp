// HttpRequestTest.cpp: the request text of GET, HEAD and POST requests, parameter storage, and
// the refusals that keep a caller's line break out of the request.
#include "http/HttpRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "http/HttpRequestItem.h"

namespace {

// Builds into a buffer that already holds "stale", so every expected string also shows that
// buildRequestText replaces the buffer's contents rather than appending to them. The build must
// succeed, and the extra text and prefix stay null unless a test passes them.
std::string built(HttpRequest& request, const char* extra = nullptr, const char* prefix = nullptr) {
    StringBuffer out("stale");
    EXPECT_TRUE(request.buildRequestText(out, extra, prefix));
    return out.getString();
}

// This is the counterpart of built for requests that must fail. Besides returning true on refusal,
// it checks that the prior contents were emptied, so no part of a request line or header is left
// in the buffer.
bool refused(HttpRequest& request, const char* extra = nullptr) {
    StringBuffer out("stale");
    bool ok = request.buildRequestText(out, extra, nullptr);
    EXPECT_STREQ(out.getString(), "");
    return !ok;
}

// Reads the value by its stored size rather than up to a NUL, so a value holding CR LF or NUL
// bytes is compared whole.
std::string valueOf(const HttpRequestItem* item) {
    return std::string(reinterpret_cast<const char*>(item->value().getData()), item->value().getSize());
}

}  // namespace

// A fresh request is a GET of "/" that ends with the blank line right after the request line.
// Headers then appear in the order they were set.
TEST(HttpRequestText, NewGetRequest) {
    HttpRequest request;
    EXPECT_EQ(built(request), "GET / HTTP/1.1\r\n\r\n");
    request.setHeader("Host", "example.com");
    request.setHeader("Accept", "*/*");
    EXPECT_EQ(built(request), "GET / HTTP/1.1\r\nHost: example.com\r\nAccept: */*\r\n\r\n");
}

// The space in "x y" becomes '+' and the pairs are joined by '&'. Only the request line, cut at
// its first CR LF, is compared.
TEST(HttpRequestText, GetCarriesParametersInTheQuery) {
    HttpRequest request;
    request.addParam("a", "1");
    request.addParam("b", "x y");
    std::string text = built(request);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "GET /?a=1&b=x+y HTTP/1.1");
}

// setPost moves the parameters into a form body, and '&' in the value is escaped as %26. That
// gives the 10 bytes of name=A%26B that content-length counts. The two lowercase body fields
// follow the caller's Host header.
TEST(HttpRequestText, PostSendsTheFormAsBody) {
    HttpRequest request;
    request.setHeader("Host", "h");
    request.setPost();
    request.addParam("name", "A&B");
    EXPECT_EQ(built(request),
              "POST / HTTP/1.1\r\nHost: h\r\ncontent-type: application/x-www-form-urlencoded\r\n"
              "content-length: 10\r\n\r\nname=A%26B");
    // Building again replaces the two fields instead of adding to them.
    EXPECT_EQ(built(request), built(request));
    // getBody yields the same encoded form that the request text carries as its body.
    StringBuffer body;
    request.getBody(body);
    EXPECT_STREQ(body.getString(), "name=A%26B");
}

// With no parameters the form body is empty, yet both content fields are still written, with
// content-length 0.
TEST(HttpRequestText, PostWithoutParametersHasContentLengthZero) {
    HttpRequest request;
    request.setPost();
    EXPECT_EQ(built(request),
              "POST / HTTP/1.1\r\ncontent-type: application/x-www-form-urlencoded\r\ncontent-length: 0\r\n\r\n");
}

// A text body wins over parameters: the added parameter never appears, content-type is text/xml,
// and content-length counts the 8 bytes of the text.
TEST(HttpRequestText, TextBodyGoesAsXml) {
    HttpRequest request;
    request.setPost();
    request.setTextBody("<x>1</x>");
    request.addParam("ignored", "p");
    EXPECT_EQ(built(request), "POST / HTTP/1.1\r\ncontent-type: text/xml\r\ncontent-length: 8\r\n\r\n<x>1</x>");
}

// In multipart mode buildRequestText writes neither content-type nor a body, only content-length
// 0, and the parameter stays out of the text.
TEST(HttpRequestText, MultipartKindLeavesTheBodyToTheMultipartBuilder) {
    HttpRequest request;
    request.setPost();
    request.setMultipart();
    request.addParam("a", "1");
    EXPECT_TRUE(request.isMultipart());
    EXPECT_EQ(built(request), "POST / HTTP/1.1\r\ncontent-length: 0\r\n\r\n");
}

// The POST build added content fields. Switching to HEAD removes them and leaves out the
// parameter, while switching back to GET puts the stored parameter into the query again.
TEST(HttpRequestText, HeadAndGetDropBodyFields) {
    HttpRequest request;
    request.setPost();
    request.addParam("q", "1");
    built(request);
    request.setHead();
    EXPECT_TRUE(request.isHead());
    EXPECT_EQ(built(request), "HEAD / HTTP/1.1\r\n\r\n");
    request.setGet();
    EXPECT_EQ(built(request), "GET /?q=1 HTTP/1.1\r\n\r\n");
}

// The prefix goes in front of the path in the request line. The extra text follows the set headers
// and must end with its own CR LF; it may hold several lines, and an empty string adds nothing.
TEST(HttpRequestText, ExtraHeaderAndProxyPrefix) {
    HttpRequest request;
    request.setPath("/p");
    request.setHeader("Host", "h");
    EXPECT_EQ(built(request, "Cookie: a=b\r\n", "http://h:8080"),
              "GET http://h:8080/p HTTP/1.1\r\nHost: h\r\nCookie: a=b\r\n\r\n");
    HttpRequest bare;
    EXPECT_EQ(built(bare, "Cookie: a=b; c=d\r\n"), "GET / HTTP/1.1\r\nCookie: a=b; c=d\r\n\r\n");
    EXPECT_EQ(built(bare, "Cookie: a=b\r\nCookie2: $Version=1\r\n"),
              "GET / HTTP/1.1\r\nCookie: a=b\r\nCookie2: $Version=1\r\n\r\n");
    EXPECT_EQ(built(bare, ""), "GET / HTTP/1.1\r\n\r\n");
}

// Space, tab, DEL and bytes above 0x7F in the path become uppercase %XX escapes, while '%' and '?'
// already in the path pass through unchanged.
TEST(HttpRequestText, TargetBytesArePercentEncoded) {
    HttpRequest request;
    request.setPath("/a b/caf\xC3\xA9\t\x7F?x=%41");
    request.addParam("k", "v w");
    EXPECT_EQ(built(request), "GET /a%20b/caf%C3%A9%09%7F?x=%41?k=v+w HTTP/1.1\r\n\r\n");
    StringBuffer ansi;
    request.setPath("/caf\xC3\xA9");
    // getPathAnsi converts the path to single-byte text, so the two-byte sequence of the path
    // becomes the one byte expected.
    request.getPathAnsi(ansi);
    EXPECT_STREQ(ansi.getString(), "/caf\xE9");
}

TEST(HttpRequestText, LineBreaksInCallerValuesFailTheRequest) {
    const std::pair<const char*, const char*> bad[] = {
        {"X-Test", "a\r\nInjected: 1"}, {"X-Test", "a\nb"}, {"X-Test", "a\rb"},
        {"X Test", "v"},                {"X:Test", "v"},      {"Bad\r\nName", "v"},
    };
    // Every pair has a CR or LF in the value, or a space, colon or line break in the name.
    // setHeader rejects each one, and the request then refuses to build at all instead of only
    // leaving the header out.
    for (auto& [name, value] : bad) {
        HttpRequest request;
        EXPECT_FALSE(request.setHeader(name, value)) << name << ": " << value;
        EXPECT_TRUE(refused(request)) << name << ": " << value;
    }
    // After a rejected value, a valid set of the same name in another case succeeds, the request
    // builds again, and the name is written as given in that later call.
    HttpRequest request;
    request.setHeader("X-Test", "a\r\nb");
    EXPECT_TRUE(request.setHeader("x-test", "fine"));
    EXPECT_EQ(built(request), "GET / HTTP/1.1\r\nx-test: fine\r\n\r\n");
}

TEST(HttpRequestText, MalformedExtraHeaderFails) {
    const char* bad[] = {"Cookie: a\nX: b", "Cookie: a\rX: b", "Cookie: a\r\n\r\nGET /evil HTTP/1.1",
                         "Cookie: a\r\n folded"};
    // Extra text with a lone LF or CR, with an empty line that would start a second request, or
    // with a folded continuation line fails the whole build.
    for (const char* extra : bad) {
        HttpRequest request;
        EXPECT_TRUE(refused(request, extra)) << extra;
    }
}

// Blanks and line breaks are removed from the name, even inside it. In the value each LF, CR or CR
// LF becomes CR LF, and a trailing line break is dropped.
TEST(HttpRequestParams, NamesAndValuesAreNormalised) {
    HttpRequest request;
    request.addParam(" user name\t\r\n ", "line1\nline2\r\nline3\r");
    ASSERT_EQ(request.getParams().getCount(), 1);
    const HttpRequestItem* item = request.getParams().getItem(0);
    EXPECT_STREQ(item->name().getString(), "username");
    EXPECT_EQ(valueOf(item), "line1\r\nline2\r\nline3");
}

// Names compare case-sensitively, so "a" and "A" are two entries. A repeated "a" replaces its
// value in its first position, and a null value is stored as empty. The POST body then lists the
// entries in that stored order.
TEST(HttpRequestParams, SameNameReplacesAndCaseDiffers) {
    HttpRequest request;
    request.addParam("a", "1");
    request.addParam("A", "2");
    request.addParam("a", "3");
    request.addParam("b", nullptr);
    const HttpRequestData& params = request.getParams();
    ASSERT_EQ(params.getCount(), 3);
    EXPECT_EQ(valueOf(params.getItem(0)), "3");
    EXPECT_EQ(valueOf(params.getItem(1)), "2");
    EXPECT_EQ(valueOf(params.getItem(2)), "");
    StringBuffer body;
    request.setPost();
    request.getBody(body);
    EXPECT_STREQ(body.getString(), "a=3&A=2&b=");
}
