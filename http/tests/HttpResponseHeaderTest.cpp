// HttpResponseHeaderTest.cpp: response heads as tables: status lines (with and without reason
// phrase, and the ones refused), Content-Length values (accepted, refused, repeated), where the
// fields end, and the copy, render and cookie operations over a parsed head.
#include "http/HttpResponseHeader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "charset/Charset.h"
#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "http/Cookie.h"
#include "http/MimeField.h"

namespace {

// Takes exactly getSize() bytes, so the comparison covers the whole buffer and does not stop at an
// embedded NUL.
std::string text(const StringBuffer& buffer) { return std::string(buffer.getString(), buffer.getSize()); }

// Holds a head text, whether parse returns true, the status code and reason expected afterwards,
// and a field count that is checked only for usable heads.
struct StatusCase {
    const char* head;
    bool usable;
    int status;
    const char* reason;
    int fieldCount;
};

// The refused rows give the rules. The version must be uppercase "HTTP/" on the first line, and
// the code must be exactly three digits with no sign, which also refuses 099 and the overflowing
// number. A reason is trimmed of the spaces and tabs around it.
const StatusCase kStatusCases[] = {
    {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", true, 200, "OK", 1},
    // No reason phrase: the fields are still read.
    {"HTTP/1.1 200\r\nA: 1\r\nB: 2\r\n\r\n", true, 200, "", 2},
    {"HTTP/1.1 200 \r\nA: 1\r\n\r\n", true, 200, "", 1},
    {"HTTP/1.1 404 Not Found\r\n\r\n", true, 404, "Not Found", 0},
    {"HTTP/1.0 301   Moved Permanently \t\r\nLocation: /x\r\n\r\n", true, 301, "Moved Permanently", 1},
    // Bare LF line ends, and a head with no line end at all.
    {"HTTP/1.1 200 OK\nA: 1\nB: 2\n\nbody", true, 200, "OK", 2},
    {"HTTP/1.1 200 OK", true, 200, "OK", 0},
    // The empty line after the status line ends the head; the body is no field.
    {"HTTP/1.1 204 No Content\r\n\r\nX-Body: 1\r\n", true, 204, "No Content", 0},
    {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\nX-Body: 1\r\n", true, 200, "OK", 1},
    // Not an HTTP status line with a three-digit code.
    {"http/1.1 200 OK\r\nA: 1\r\n\r\n", false, 0, "", 0},
    {"ICY 200 OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1\r\nA: 1\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 20 OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 2000 OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 20x OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 -200 OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 099 OK\r\n\r\n", false, 0, "", 0},
    {"HTTP/1.1 99999999999999999999 OK\r\n\r\n", false, 0, "", 0},
    {"", false, 0, "", 0},
    {"\r\nHTTP/1.1 200 OK\r\n\r\n", false, 0, "", 0},
};

// Status and reason are checked even when parse fails, showing that a refused head reports 0 and
// an empty reason. A null text is refused the same way.
TEST(HttpResponseHeaderTest, ReadsStatusLines) {
    for (const StatusCase& c : kStatusCases) {
        HttpResponseHeader head;
        EXPECT_EQ(head.parse(c.head), c.usable) << c.head;
        EXPECT_EQ(head.getStatusCode(), c.status) << c.head;
        EXPECT_EQ(text(head.getReason()), c.reason) << c.head;
        if (c.usable) {
            EXPECT_EQ(head.getFields().getFieldCount(), c.fieldCount) << c.head;
        }
    }
    HttpResponseHeader head;
    EXPECT_FALSE(head.parse(nullptr));
    EXPECT_EQ(head.getStatusCode(), 0);
}

// The stored status line drops its CR LF or bare LF, so both endings give the same text.
TEST(HttpResponseHeaderTest, KeepsTheStatusLineWithoutItsLineEnd) {
    HttpResponseHeader head;
    head.parse("HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n");
    EXPECT_EQ(text(head.getStatusLine()), "HTTP/1.1 302 Found");
    head.parse("HTTP/1.1 302 Found\nLocation: /next\n\n");
    EXPECT_EQ(text(head.getStatusLine()), "HTTP/1.1 302 Found");
}

// Holds the field lines placed between a fixed status line and the blank line, whether the head
// parses, whether a length is reported, and its value.
struct LengthCase {
    const char* fields;
    bool usable;
    bool present;
    int length;
};

// A length must be plain decimal digits that fit in an int: 2147483647 is INT_MAX, and one more is
// refused. Repeats, in separate fields or as a comma list, must all agree. Any malformed or
// conflicting value fails the whole parse, not just the length.
const LengthCase kLengthCases[] = {
    {"Content-Length:42\r\n", true, true, 42},
    {"Content-Length:      42\r\n", true, true, 42},
    {"content-length: 0\r\n", true, true, 0},
    {"X-Other: 1\r\n", true, false, 0},
    {"Content-Length: 2147483647\r\n", true, true, INT_MAX},
    // Repeats that agree are one value (RFC 9110 section 8.6).
    {"Content-Length: 42\r\nContent-Length: 42\r\n", true, true, 42},
    {"Content-Length: 42, 42\r\n", true, true, 42},
    {"Content-Length: 42 ,42\r\nCONTENT-LENGTH: 42\r\n", true, true, 42},
    // Refused: the body's end could not be known.
    {"Content-Length: 2147483648\r\n", false, false, 0},
    {"Content-Length: 99999999999999999999999\r\n", false, false, 0},
    {"Content-Length: -1\r\n", false, false, 0},
    {"Content-Length: +5\r\n", false, false, 0},
    {"Content-Length: abc\r\n", false, false, 0},
    {"Content-Length: 12abc\r\n", false, false, 0},
    {"Content-Length: 0x10\r\n", false, false, 0},
    {"Content-Length: 4 2\r\n", false, false, 0},
    {"Content-Length:\r\n", false, false, 0},
    {"Content-Length: 42,\r\n", false, false, 0},
    {"Content-Length: 42\r\nContent-Length: 43\r\n", false, false, 0},
    {"Content-Length: 42, 43\r\n", false, false, 0},
    {"Content-Length: 7\r\nContent-Length: x\r\n", false, false, 0},
};

// Each row's fields are wrapped in the same status line and closing blank line, so only the length
// handling varies. A refused row must also show status 0, no length and a length of 0.
TEST(HttpResponseHeaderTest, TakesContentLengthFromTheFields) {
    for (const LengthCase& c : kLengthCases) {
        HttpResponseHeader head;
        const std::string block = std::string("HTTP/1.1 200 OK\r\n") + c.fields + "\r\n";
        EXPECT_EQ(head.parse(block.c_str()), c.usable) << c.fields;
        EXPECT_EQ(head.getStatusCode(), c.usable ? 200 : 0) << c.fields;
        EXPECT_EQ(head.hasContentLength(), c.present) << c.fields;
        EXPECT_EQ(head.getContentLength(), c.length) << c.fields;
    }
}

// One object is parsed three times, so each parse must drop the length of the one before. The
// length is taken only from fields above the blank line.
TEST(HttpResponseHeaderTest, ContentLengthComesFromTheHeadOnly) {
    HttpResponseHeader head;
    // Without a reason phrase, and as the first field.
    EXPECT_TRUE(head.parse("HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello"));
    EXPECT_TRUE(head.hasContentLength());
    EXPECT_EQ(head.getContentLength(), 5);
    // A line of the body never counts.
    EXPECT_TRUE(head.parse("HTTP/1.1 200 OK\r\nA: 1\r\n\r\nContent-Length: 7\r\n"));
    EXPECT_FALSE(head.hasContentLength());
    // Nor a value that only mentions the name.
    EXPECT_TRUE(head.parse("HTTP/1.1 200 OK\r\nX-Note: a\r\n\tContent-Length: 9\r\n\r\n"));
    EXPECT_FALSE(head.hasContentLength());
}

TEST(HttpResponseHeaderTest, RefusesHeadsBeyondTheBounds) {
    std::string block = "HTTP/1.1 200 OK\r\n";
    // The loop runs from 0 through kMaxLines, giving one field line more than the bound. That
    // makes the whole head refused and the status reset to 0.
    for (int i = 0; i <= MimeHeader::kMaxLines; ++i) block += "X-" + std::to_string(i) + ": v\r\n";
    HttpResponseHeader head;
    EXPECT_FALSE(head.parse((block + "\r\n").c_str()));
    EXPECT_EQ(head.getStatusCode(), 0);
    // A single status line of over 20000 bytes is refused in the same way.
    const std::string longStatus = "HTTP/1.1 200 " + std::string(20000, 'r') + "\r\n\r\n";
    EXPECT_FALSE(head.parse(longStatus.c_str()));
    EXPECT_EQ(head.getStatusCode(), 0);
}

TEST(HttpResponseHeaderTest, ParsesBytesUpToTheFirstNul) {
    // parseBytes reads the buffer as text up to its first NUL, so A is kept and B, which lies
    // after the NUL, is never seen.
    const char bytes[] = "HTTP/1.1 200 OK\r\nA: 1\r\n\0B: 2\r\n\r\n";
    DataBuffer data;
    data.append(bytes, sizeof bytes - 1);
    HttpResponseHeader head;
    EXPECT_TRUE(head.parseBytes(data));
    EXPECT_TRUE(head.hasField("A"));
    EXPECT_FALSE(head.hasField("B"));
    // Bytes that end without a NUL are read to their end and no further.
    DataBuffer exact;
    // 21 is the exact length of this text with no terminator, so parsing must stop at the buffer's
    // size. The lookup of "a" finding "A" shows that field names match regardless of case.
    exact.append("HTTP/1.1 200 OK\r\nA: 1", 21);
    EXPECT_TRUE(head.parseBytes(exact));
    StringBuffer value;
    EXPECT_TRUE(head.getField("a", value));
    EXPECT_EQ(text(value), "1");
    DataBuffer empty;
    // An empty buffer has no status line and is refused.
    EXPECT_FALSE(head.parseBytes(empty));
}

// getCharset gives the charset parameter of Content-Type without its quotes. When there is none,
// it overwrites the "stale" buffer with empty text.
TEST(HttpResponseHeaderTest, GivesTheCharsetOfContentType) {
    HttpResponseHeader head;
    head.parse("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=\"ISO-8859-1\"\r\n\r\n");
    StringBuffer charset("stale");
    head.getCharset(charset);
    EXPECT_EQ(text(charset), "ISO-8859-1");
    head.parse("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
    head.getCharset(charset);
    EXPECT_EQ(text(charset), "");
}

TEST(HttpResponseHeaderTest, RendersAndParsesBack) {
    HttpResponseHeader head;
    ASSERT_TRUE(head.parse("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Type: text/html; charset=utf-8\r\n"
                           "Subject: caf\xC3\xA9\r\n\r\n"));
    StringBuffer out("stale");
    // Rendering replaces the "stale" contents with the status line followed by the fields. Parsing
    // that output again keeps the status, the length and the UTF-8 Subject, so a render
    // round-trips.
    EXPECT_TRUE(head.renderWithStatusLine(out, Charset()));
    EXPECT_EQ(text(out).rfind("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Type: text/html;", 0), 0u);
    HttpResponseHeader back;
    EXPECT_TRUE(back.parse(out.getString()));
    EXPECT_EQ(back.getStatusCode(), 200);
    EXPECT_EQ(back.getContentLength(), 12);
    StringBuffer value;
    EXPECT_TRUE(back.getField("Subject", value));
    EXPECT_EQ(text(value), "caf\xC3\xA9");
    StringBuffer fields;
    // renderFields starts directly with the first field, with no status line in front of it.
    EXPECT_TRUE(head.renderFields(fields, Charset()));
    EXPECT_EQ(text(fields).rfind("Content-Length: 12\r\n", 0), 0u);
    // A head without fields renders as its status line alone.
    head.parse("HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_TRUE(head.renderWithStatusLine(out, Charset()));
    // With no fields nothing follows the status line, not even a CR LF.
    EXPECT_EQ(text(out), "HTTP/1.1 204 No Content");
}

TEST(HttpResponseHeaderTest, CopiesEverything) {
    HttpResponseHeader head;
    head.parse("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nA: 1\r\n\r\n");
    HttpResponseHeader copy;
    copy.parse("HTTP/1.1 404 Not Found\r\nB: 2\r\n\r\n");
    // copyFrom replaces every part of the target: the status, reason, status line, length and
    // fields. Field B from the target's earlier parse is therefore gone.
    EXPECT_TRUE(copy.copyFrom(head));
    EXPECT_EQ(copy.getStatusCode(), 200);
    EXPECT_EQ(text(copy.getReason()), "OK");
    EXPECT_EQ(text(copy.getStatusLine()), "HTTP/1.1 200 OK");
    EXPECT_TRUE(copy.hasContentLength());
    EXPECT_EQ(copy.getContentLength(), 3);
    EXPECT_TRUE(copy.hasField("A"));
    EXPECT_FALSE(copy.hasField("B"));
    // clear resets all of the same parts, leaving status 0, no length, no fields and an empty
    // status line.
    copy.clear();
    EXPECT_EQ(copy.getStatusCode(), 0);
    EXPECT_FALSE(copy.hasContentLength());
    EXPECT_EQ(copy.getFields().getFieldCount(), 0);
    EXPECT_EQ(text(copy.getStatusLine()), "");
}

TEST(HttpResponseHeaderTest, CollectsCookiesForTheRespondingHost) {
    HttpResponseHeader head;
    head.parse("HTTP/1.1 200 OK\r\nSet-Cookie: _user=alice; Path=/\r\nSet-Cookie: t=1; Domain=example.com\r\n\r\n");
    ExtPtrArray cookies;
    // The host passed in is the default domain: a cookie without Domain is host-only and takes
    // that host as its domain, while one with Domain is not host-only. The array holds the Cookie
    // objects, and deleteAllObjects frees them.
    head.getCookies(cookies, "bookmarks.example.com");
    ASSERT_EQ(cookies.getCount(), 2);
    auto* user = static_cast<Cookie*>(cookies.elementAt(0));
    EXPECT_TRUE(user->getHostOnly());
    EXPECT_EQ(text(user->getDomain()), "bookmarks.example.com");
    EXPECT_FALSE(static_cast<Cookie*>(cookies.elementAt(1))->getHostOnly());
    cookies.deleteAllObjects();
}

}  // namespace
