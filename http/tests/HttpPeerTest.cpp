// HttpPeerTest.cpp: the HTTP client against scripted peers on 127.0.0.1: body framing (read to
// close, 204, error bodies, trailers), keep-alive and the server's closing of kept connections,
// interim responses, redirects, retries, cookies and credentials, and a table of hostile servers
// that must each end in a clean failure.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DataBuffer.h"
#include "core/XString.h"
#include "http/ClsHttpRequest.h"
#include "http/ClsHttpResponse.h"
#include "http/HttpClient.h"
#include "http/HttpConnPool.h"
#include "http/HttpConnection.h"
#include "http/HttpControl.h"
#include "http/HttpMan.h"
#include "http/HttpResult.h"
#include "platform/HostResolver.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SocketPeer.h"

namespace {

std::string send(const std::string& text) { return "send:" + toHex(text); }

std::string allOf(const RecordingLog& log) {
    std::string text;
    for (const std::string& entry : log.entries()) text += entry + "\n";
    return text;
}

std::string gzipOf(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One HTTP component fetching through its pool, as the page fetcher does.
struct Fetcher {
    HttpMan http;
    HttpResult result;
    RecordingLog log;
    DataBuffer body;

    Fetcher() {
        http.getControl().readTimeout = 2;
        http.getControl().connectTimeout = 2;
    }

    bool get(const std::string& url) {
        log.clear();
        result.clear();
        return http.getPool().getUrl(url.c_str(), http.getControl(), body, result, log);
    }
    std::string text() const { return std::string(reinterpret_cast<const char*>(body.getData()), body.getSize()); }
    int status() const { return result.header.getStatusCode(); }
};

std::string localUrl(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

TEST(HttpFraming, BodiesEndWhereTheResponseSaysAndTheConnectionCarriesOn) {
    // One kept connection, four responses framed four ways.
    SocketPeer peer({"request", send("HTTP/1.1 204 No Content\r\n\r\n"),
                     "request", send("HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nnope!\r\n0\r\n\r\n"),
                     "request", send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n"
                                     "0\r\nX-Trailer: 1\r\nX-Other: 2\r\n\r\n"),
                     "request", send("HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n"),
                     "request", send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlast")});
    Fetcher fetcher;
    const char* expected[][2] = {{"204", ""}, {"404", "nope!"}, {"200", "abc"}, {"304", ""}, {"200", "last"}};
    for (const auto& step : expected) {
        ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/"))) << allOf(fetcher.log);
        EXPECT_EQ(std::to_string(fetcher.status()), step[0]);
        EXPECT_EQ(fetcher.text(), step[1]);
    }
    EXPECT_EQ(fetcher.http.getPool().getCount(), 1);
}

TEST(HttpFraming, ReadToCloseSucceedsOnlyWhenTheServerCloses) {
    SocketPeer closes({"request", send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello "), "sleep:1200",
                       send("world"), "close"});
    Fetcher fetcher;
    fetcher.http.getControl().readTimeout = 3;  // the pause above is longer than one second
    ASSERT_TRUE(fetcher.get(localUrl(closes.port(), "/"))) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "hello world");

    SocketPeer stalls({"request", send("HTTP/1.1 200 OK\r\n\r\npartial"), "hold:4000"});
    Fetcher cut;
    cut.http.getControl().readTimeout = 1;
    EXPECT_FALSE(cut.get(localUrl(stalls.port(), "/")));
    EXPECT_NE(allOf(cut.log).find("Timed out before the server closed the connection"), std::string::npos);
}

// A head must come whole within one read time-out (2 s here), however its bytes are spread,
// and only a few empty lines may stand before it. The slow servers below would go on for 30 s.
TEST(HttpHeads, EmptyLinesBeforeTheHeadAndSlowHeadsAreBounded) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    std::string crlfs;
    for (int i = 0; i < 300; ++i) crlfs += "\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* logged;  // null: the fetch succeeds
    } const cases[] = {
        {"four empty lines", {"request", send("\r\n\n\r\n\n" + ok)}, nullptr},
        {"five empty lines", {"request", send("\r\n\r\n\r\n\r\n\r\n" + ok)},
         "Too many empty lines before the response head"},
        {"an empty line every 100 ms", {"request", "drip:" + toHex(crlfs) + ":50"},
         "Too many empty lines before the response head"},
        {"a head a byte every 100 ms", {"request", "drip:" + toHex("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(290, 's')) + ":100"},
         "The response head did not arrive within the read time-out"},
        {"carriage returns past the head cap", {"request", "fill:0d:70000", "hold:3000"},
         "Header block is larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SocketPeer peer(c.script);
        Fetcher fetcher;
        const auto start = std::chrono::steady_clock::now();
        bool fetched = fetcher.get(localUrl(peer.port(), "/"));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(fetched, c.logged == nullptr) << c.name << "\n" << allOf(fetcher.log);
        if (c.logged != nullptr) {
            EXPECT_NE(allOf(fetcher.log).find(c.logged), std::string::npos) << c.name << "\n" << allOf(fetcher.log);
        } else {
            EXPECT_EQ(fetcher.text(), "ok") << c.name;
        }
        // Loose on purpose: far below the 30 s the slow servers would hold an unbounded read.
        EXPECT_LT(elapsed, std::chrono::seconds(12)) << c.name;
    }
}

namespace {

// The body of a response whose head is `head`, read by the client from the near end of a socketpair
// whose far end sends `bytes` from its own thread and then shuts for writing.
struct PairRead {
    bool ok = false;
    std::string body;
    uint32_t capacity = 0;  // of the body buffer when the read ended
};

PairRead readBodyOverPair(const std::string& head, const std::string& bytes, uint32_t maxContentLength) {
    PairRead read;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return read;
    std::thread server([&bytes, end = ends[1]] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t count = ::send(end, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) break;
            sent += static_cast<size_t>(count);
        }
        shutdown(end, SHUT_WR);
    });
    HttpControl control;
    control.maxContentLength = maxContentLength;
    HttpResult result;
    result.header.parse(head.c_str());
    HttpConnection connection;
    connection.adoptSocket(ends[0]);
    connection.setReadTimeout(2);
    bool reusable = true;
    RecordingLog log;
    DataBuffer body;
    read.ok = HttpClient::readBody(control, result, false, body, connection, reusable, log);
    read.body.assign(reinterpret_cast<const char*>(body.getData()), body.getSize());
    read.capacity = body.getCapacity();
    connection.close();  // a server still sending sees the close rather than waiting
    server.join();
    close(ends[1]);
    return read;
}

}  // namespace

// A body read to the server's close never holds more than the limit, not even for a moment: a
// server cannot make the client keep a receive block past it.
TEST(HttpFraming, ReadToCloseNeverHoldsMoreThanTheLimit) {
    struct Case {
        const char* name;
        const char* head;
        std::string body;
        uint32_t limit;
        bool ok;
    } const cases[] = {
        // Found by the fuzzer: a field name that is not quite Content-Length leaves the body framed
        // by the close, and 40 bytes arrived in one block under a limit of 10.
        {"near miss of Content-Length", "HTTP/1.1 200 OK\r\nContent-Length\x97: 40\r\n\r\n",
         "this body is longer than the limit of 10", 10, false},
        {"exactly the limit", "HTTP/1.0 200 OK\r\n\r\n", "0123456789", 10, true},
        {"one byte over", "HTTP/1.0 200 OK\r\n\r\n", "0123456789x", 10, false},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", "", 0, true},
        {"many blocks over", "HTTP/1.0 200 OK\r\n\r\n", std::string(300000, 'b'), 70000, false},
        {"many blocks under the ceiling", "HTTP/1.0 200 OK\r\n\r\n", std::string(300000, 'c'), 0, true},
        {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", std::string(5000, 'd'),
         4096, false},
    };
    for (const Case& c : cases) {
        PairRead read = readBodyOverPair(c.head, c.body, c.limit);
        EXPECT_EQ(read.ok, c.ok) << c.name;
        const uint32_t limit = c.limit != 0 ? c.limit : HttpControl::kBodyCeiling;
        EXPECT_LE(read.body.size(), limit) << c.name;
        if (c.ok) {
            EXPECT_EQ(read.body, c.body) << c.name;
        }
    }
}

// A declared length reserves nothing by itself: the body's buffer grows with what arrives, to
// at most four times that (or the first block), and only a whole body fills its length.
TEST(HttpFraming, DeclaredLengthsReserveOnlyWhatArrives) {
    constexpr uint32_t kFirstBlock = 256 * 1024;
    struct Case {
        const char* name;
        uint32_t declared;
        uint32_t sent;
    } const cases[] = {
        {"nothing of 200 MB", 200000000, 0},
        {"100 KB of 200 MB", 200000000, 100000},
        {"3 MB of 200 MB", 200000000, 3000000},
        {"3 MB of 3 MB", 3000000, 3000000},
        {"70 KB of 70 KB", 70000, 70000},
    };
    for (const Case& c : cases) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.declared) + "\r\n\r\n";
        std::string bytes(c.sent, '\0');
        for (uint32_t i = 0; i < c.sent; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
        PairRead read = readBodyOverPair(head, bytes, 0);
        EXPECT_EQ(read.ok, c.sent == c.declared) << c.name;
        EXPECT_EQ(read.body, bytes) << c.name;
        EXPECT_LE(read.capacity, std::max<uint32_t>(kFirstBlock, 4 * c.sent)) << c.name;
        if (read.ok) {
            EXPECT_LE(read.capacity, c.declared + 1) << c.name;
        }
    }
}

TEST(HttpFraming, InterimResponsesAreSkippedAndTheBodyIsSentOnce) {
    SocketPeer peer({"request",
                     send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
                     "sleep:300"});
    HttpMan http;
    ClsHttpRequest request;
    request.usePostForm();
    request.setPath("/form");
    request.addParam("a", "1");
    ClsHttpResponse* response = http.sendRequest("127.0.0.1", peer.port(), false, request);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->getStatusCode(), 200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(response->getBody().getData()), response->getBody().getSize()),
              "ok");
    delete response;
    std::string recorded = peer.recorded();
    EXPECT_EQ(recorded.find("a=1"), recorded.rfind("a=1")) << recorded;
}

TEST(HttpRequestPath, SendsFieldsInOrderFollowsNoRedirectAndKeepsTheCookie) {
    SocketPeer peer({"request", send("HTTP/1.1 302 Found\r\nLocation: /home\r\nSet-Cookie: _user=tok3n; Path=/\r\n"
                                     "Content-Length: 0\r\n\r\n")});
    HttpMan http;
    ClsHttpRequest request;
    request.usePostForm();
    request.setPath("/login");
    request.addHeader("Host", "ignored.test");
    request.addHeader("User-Agent", "Agent/1");
    request.addParam("user_name", "alice@x");
    request.addParam("login", "log in");
    ClsHttpResponse* response = http.sendRequest("127.0.0.1", peer.port(), false, request);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->getStatusCode(), 302);
    XString cookie;
    EXPECT_TRUE(response->getCookieValue("_USER", cookie));
    EXPECT_STREQ(cookie.getUtf8(), "tok3n");
    delete response;
    EXPECT_EQ(peer.recorded(), "POST /login HTTP/1.1\r\nUser-Agent: Agent/1\r\nHost: 127.0.0.1:" +
                                   std::to_string(peer.port()) +
                                   "\r\ncontent-type: application/x-www-form-urlencoded\r\ncontent-length: 32\r\n\r\n"
                                   "user_name=alice%40x&login=log+in");
}

TEST(HttpRedirects, FollowRelativeLocationsAndRecordTheFinalUrl) {
    SocketPeer target({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere")});
    std::string absolute = localUrl(target.port(), "/final");
    SocketPeer first({"request", send("HTTP/1.1 301 Moved\r\nLocation: b/c?x=1\r\nContent-Length: 3\r\n\r\nold"),
                      "next", "request", send("HTTP/1.1 307 Again\r\nLocation: ../d\r\nContent-Length: 0\r\n\r\n"),
                      "next", "request", send("HTTP/1.1 308 Last\r\nLocation: " + absolute + "\r\n\r\n")});
    Fetcher fetcher;
    ASSERT_TRUE(fetcher.get(localUrl(first.port(), "/a/page"))) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "here");
    EXPECT_TRUE(fetcher.result.redirected);
    EXPECT_EQ(std::string(fetcher.result.finalUrl.getString()), absolute);
    std::string requests = first.recorded();
    EXPECT_NE(requests.find("GET /a/b/c?x=1 HTTP/1.1"), std::string::npos) << requests;
    EXPECT_NE(requests.find("GET /a/d HTTP/1.1"), std::string::npos) << requests;
}

// Servers write non-ASCII text in a head as raw UTF-8: a redirect to a path in Japanese with a
// query in Russian requests that path percent-encoded as UTF-8, and the fetch's final URL names
// it in UTF-8. A head with a Latin-1 byte, which is not UTF-8, is read in 1252 as before.
TEST(HttpRedirects, LocationsInRawUtf8AreReadAsUtf8) {
    struct Case {
        const char* location;
        const char* requestLine;
        const char* finalPath;
    } const cases[] = {
        {"/\xE6\x97\xA5\xE6\x9C\xAC?q=\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
         "GET /%E6%97%A5%E6%9C%AC?q=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82 HTTP/1.1",
         "/\xE6\x97\xA5\xE6\x9C\xAC?q=\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"/caf\xE9", "GET /caf%C3%A9 HTTP/1.1", "/caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SocketPeer peer({"request",
                         send(std::string("HTTP/1.1 302 Found\r\nLocation: ") + c.location +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"),
                         "next", "request",
                         send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nhere")});
        HttpMan http;
        http.getControl().readTimeout = 2;
        StringBuffer page;
        EXPECT_TRUE(http.QuickGetHtml(localUrl(peer.port(), "/start").c_str(), page)) << c.requestLine;
        EXPECT_STREQ(page.getString(), "here") << c.requestLine;
        EXPECT_EQ(std::string(http.getLastResult().finalUrl.getString()), localUrl(peer.port(), c.finalPath));
        const std::string requests = peer.recorded();
        const size_t second = requests.find("\r\n\r\n");
        ASSERT_NE(second, std::string::npos) << requests;
        const std::string next = requests.substr(second + 4);
        EXPECT_EQ(next.substr(0, next.find("\r\n")), c.requestLine) << toHex(requests);
    }
}

// A cookie value in raw UTF-8 goes back to the server as it came.
TEST(HttpCookies, Utf8ValuesComeBackAsTheyCame) {
    const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
    SocketPeer peer({"request",
                     send("HTTP/1.1 200 OK\r\nSet-Cookie: city=" + tokyo +
                          "; Path=/\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"),
                     "next", "request", send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")});
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    HttpMan http;
    http.getControl().readTimeout = 2;
    http.getControl().cookieDir.setString(dir.file("jar").c_str());
    StringBuffer page;
    EXPECT_TRUE(http.QuickGetHtml(localUrl(peer.port(), "/set").c_str(), page));
    EXPECT_TRUE(http.QuickGetHtml(localUrl(peer.port(), "/next").c_str(), page));
    const std::string requests = peer.recorded();
    EXPECT_NE(requests.find("GET /next HTTP/1.1\r\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("\r\nCookie: city=" + tokyo + "\r\n"), std::string::npos) << toHex(requests);
}

TEST(HttpRedirects, NotFollowedWhenSwitchedOff) {
    SocketPeer peer({"request", send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved")});
    Fetcher fetcher;
    fetcher.http.getControl().followRedirects = false;
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/start")));
    EXPECT_TRUE(fetcher.result.redirected);
    EXPECT_EQ(std::string(fetcher.result.redirectUrl.getString()), localUrl(peer.port(), "/elsewhere"));
    EXPECT_EQ(fetcher.text(), "moved");
}

TEST(HttpRedirects, CredentialsStayWithTheirOrigin) {
    SocketPeer other({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    SocketPeer origin({"request", send("HTTP/1.1 302 Found\r\nLocation: " + localUrl(other.port(), "/") +
                                       "\r\nContent-Length: 0\r\n\r\n")});
    Fetcher fetcher;
    ASSERT_TRUE(fetcher.get("http://user:secret@127.0.0.1:" + std::to_string(origin.port()) + "/private"));
    EXPECT_NE(origin.recorded().find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
    EXPECT_EQ(other.recorded().find("Authorization"), std::string::npos);
    EXPECT_EQ(allOf(fetcher.log).find("secret"), std::string::npos) << allOf(fetcher.log);
}

TEST(HttpRetries, AnUnreadableHeadIsRetriedOnAFreshConnection) {
    SocketPeer peer({"request", send("garbage\r\n\r\n"), "next", "request",
                     send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: CLOSE\r\n\r\nok"), "next", "request",
                     send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nagain")});
    Fetcher fetcher;
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/"))) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "ok");
    EXPECT_NE(allOf(fetcher.log).find("E:Invalid response header received\nD:received=garbage"), std::string::npos);
    // The kept connection was never used by the retry, so the next fetch connects it.
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/"))) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "again");
}

TEST(HttpContent, GzipIsDecodedByContentEncodingAndABrokenOneFails) {
    std::string page(20000, 'x');
    std::string packed = gzipOf(page);
    std::string broken = packed;
    broken[broken.size() - 6] ^= 0x55;  // the CRC no longer matches
    auto response = [](const std::string& coding, const std::string& body) {
        return send("HTTP/1.1 200 OK\r\n" + coding + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                    body);
    };
    SocketPeer peer({"request", response("Content-Encoding: gzip\r\n", packed), "request",
                     response("", packed), "request", response("Content-Encoding: gzip\r\n", broken)});
    Fetcher fetcher;
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/")));
    EXPECT_EQ(fetcher.text(), page);
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/")));
    EXPECT_EQ(fetcher.text(), packed) << "without Content-Encoding the bytes are the body";
    EXPECT_FALSE(fetcher.get(localUrl(peer.port(), "/")));
    EXPECT_NE(allOf(fetcher.log).find("Failed to decompress the gzip response body"), std::string::npos);
}

// A gzip body is judged by the size its trailer declares before anything is inflated: the limit
// bounds what the client holds, so a member that claims more is refused without decoding it.
TEST(HttpContent, GzipThatDeclaresMoreThanTheLimitIsRefusedBeforeInflating) {
    const std::string page(3000, 'p');
    const std::string packed = gzipOf(page);
    std::string overclaims = packed;  // ISIZE says 2 MiB; the data would inflate to 3000 bytes
    overclaims.replace(overclaims.size() - 4, 4, std::string("\x00\x00\x20\x00", 4));
    std::string broken = overclaims;
    broken[12] ^= 0x7F;  // the deflate data no longer decodes, and is never looked at
    struct Case {
        const char* name;
        std::string body;
        uint32_t limit;
        bool ok;
        const char* logged;
    } const cases[] = {
        {"fits", packed, 4000, true, nullptr},
        {"declares more than the limit", overclaims, 1024 * 1024, false, "Content length more than the maximum allowed..."},
        {"declares more and is broken", broken, 1024 * 1024, false, "Content length more than the maximum allowed..."},
        {"declares no more than the ceiling, lies", overclaims, 0, false, "Failed to decompress the gzip response body"},
        {"inflates past the limit", packed, 2999, false, "Content length more than the maximum allowed..."},
    };
    for (const Case& c : cases) {
        HttpControl control;
        control.maxContentLength = c.limit;
        HttpResult result;
        result.header.parse("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n");
        DataBuffer body;
        body.append(c.body.data(), static_cast<uint32_t>(c.body.size()));
        RecordingLog log;
        EXPECT_EQ(HttpClient::decodeContent(control, result, body, log), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.getData()), body.getSize()), page) << c.name;
        } else {
            EXPECT_NE(allOf(log).find(c.logged), std::string::npos) << c.name << "\n" << allOf(log);
            EXPECT_EQ(allOf(log).find("Failed to decompress") == std::string::npos,
                      std::string(c.logged).find("Failed to decompress") == std::string::npos)
                << c.name;
        }
    }
}

// Each hostile server ends in a clean failure, with memory bounded by the caps and limits.
TEST(HttpHostileServers, EachEndsInACleanFailure) {
    std::string bomb = gzipOf(std::string(8 * 1024 * 1024, '\0'));
    std::string liar = bomb;
    liar[liar.size() - 4] = 100;  // ISIZE says 100 bytes
    liar[liar.size() - 3] = liar[liar.size() - 2] = liar[liar.size() - 1] = 0;
    auto gzipResponse = [](const std::string& body) {
        return send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
    };
    struct Case {
        const char* name;
        std::vector<std::string> script;
        uint32_t maxContentLength;
        const char* logged;
    } cases[] = {
        {"endless header", {"request", send("HTTP/1.1 200 OK\r\n"), "endless:" + toHex("X-Filler: aaaaaaaa\r\n")}, 0,
         "Header block is larger than 65536 bytes"},
        {"ten gigabytes", {"request", send("HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\nx")}, 0,
         "Invalid response header received"},
        {"huge chunk", {"request", send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nx")},
         0, "Chunked response is too large."},
        {"chunk size overflow",
         {"request", send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\nx")}, 0,
         "Invalid chunk size line"},
        {"chunks past the limit",
         {"request", send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3c\r\n" + std::string(60, 'a') +
                          "\r\n3c\r\n" + std::string(60, 'b') + "\r\n0\r\n\r\n")},
         100, "Chunked response is too large."},
        {"length past the limit", {"request", send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n")}, 400,
         "Content length more than the maximum allowed."},
        {"gzip bomb", {"request", gzipResponse(bomb)}, 1024 * 1024, "Content length more than the maximum allowed..."},
        {"gzip length lie", {"request", gzipResponse(liar)}, 0, "Failed to decompress the gzip response body"},
        {"slow drip", {"request", send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"), "drip:" + toHex("abcdef") + ":1500"},
         0, "Failed to get response data"},
        {"cut body", {"request", send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'z')), "close"},
         0, "Failed to get response data"},
        {"cut chunk", {"request", send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort"), "close"}, 0,
         "Failed to get response data (b)"},
        {"redirect loop",
         {"request", send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"), "next", "request",
          send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"), "next", "request",
          send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"), "next", "request",
          send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"), "next", "request",
          send("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")},
         0, "Aborted to avoid infinite redirects."},
    };
    for (Case& c : cases) {
        SocketPeer peer(c.script);
        Fetcher fetcher;
        fetcher.http.getControl().readTimeout = 1;
        fetcher.http.getControl().maxContentLength = c.maxContentLength;
        EXPECT_FALSE(fetcher.get(localUrl(peer.port(), "/"))) << c.name;
        EXPECT_NE(allOf(fetcher.log).find(c.logged), std::string::npos) << c.name << "\n" << allOf(fetcher.log);
        EXPECT_LE(fetcher.body.getSize(), 2u * 1024 * 1024) << c.name;
    }
}

TEST(HttpHostileCallers, LineBreaksInCallerValuesNeverReachTheServer) {
    SocketPeer peer({"hold:300"});
    Fetcher fetcher;
    fetcher.http.setUserAgent("Agent\r\nInjected: yes");
    EXPECT_FALSE(fetcher.get(localUrl(peer.port(), "/")));
    EXPECT_NE(allOf(fetcher.log).find("A request setting holds a line break"), std::string::npos);

    // A refused field keeps the whole request from being sent.
    HttpMan http;
    ClsHttpRequest refused;
    refused.usePostForm();
    EXPECT_FALSE(refused.addHeader("X-Name", "value\r\nInjected: yes"));
    EXPECT_EQ(http.sendRequest("127.0.0.1", peer.port(), false, refused), nullptr);

    // Form values are encoded, line breaks and all.
    ClsHttpRequest request;
    request.usePostForm();
    request.addParam("field", "line one\r\nInjected: yes");
    SocketPeer poster({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    ClsHttpResponse* response = http.sendRequest("127.0.0.1", poster.port(), false, request);
    ASSERT_NE(response, nullptr);
    delete response;
    std::string recorded = poster.recorded();
    EXPECT_EQ(recorded.find("Injected: yes"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("field=line+one%0D%0AInjected%3A+yes"), std::string::npos) << recorded;
    EXPECT_EQ(peer.recorded(), "");
}

TEST(HttpProxy, TheTargetIsTheWholeUrlWithoutUserPasswordOrFragment) {
    SocketPeer proxy({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied")});
    Fetcher fetcher;
    fetcher.http.getControl().proxyHost.setString("127.0.0.1");
    fetcher.http.getControl().proxyPort = proxy.port();
    ASSERT_TRUE(fetcher.get("http://user:secret@far.test:8080/page?q=1#part")) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "proxied");
    std::string request = proxy.recorded();
    EXPECT_EQ(request.rfind("GET http://far.test:8080/page?q=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nHost: far.test:8080\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos) << request;

    Fetcher tls;
    tls.http.getControl().proxyHost.setString("127.0.0.1");
    EXPECT_FALSE(tls.get("https://far.test/"));
    EXPECT_NE(allOf(tls.log).find("Proxies for SSL are not yet supported."), std::string::npos);
}

// Hostile bytes in a URL: in the host they stop the fetch before any connection (directly, and
// through a proxy, which would write the host into the request unresolved); in the path and
// query they arrive percent-escaped; in the user information they reach only the Authorization
// value. No case may add a line of its own to the request. "PORT" in a URL is the peer's port.
TEST(HttpHostileUrls, HostsAreNamesOrPlainAddressesAndNothingElseAddsALine) {
    platform::setHostOverride("caf\xC3\xA9.test", "127.0.0.1");
    struct Case {
        const char* name;
        std::string url;
        bool viaProxy;            // the peer serves as the proxy
        const char* proxyHost;    // a proxy host of this text at the peer's port
        const char* requestLine;  // the request line that arrives; null: the fetch fails unsent
        const char* logged;       // for a failed fetch
        const char* authorization = nullptr;
    } const cases[] = {
        {"CR LF in the host", "http://127.0.0.1\r\nX-Injected:PORT/page", false, nullptr, nullptr,
         "E:Failed to parse URL"},
        {"LF in the host", "http://127.0.0.1\nX-Injected:PORT/page", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"%00 after an address", "http://127.0.0.1%00:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"blank and more", "http://127.0.0.1 x:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"ampersand", "http://127.0.0.1&x:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"equals sign", "http://127.0.0.1=x:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"TAB and junk after an address", "http://127.0.0.1\tjunk:PORT/", false, nullptr, nullptr,
         "E:Failed to parse URL"},
        {"short address form", "http://127.1:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"hexadecimal address form", "http://0x7f.0.0.1:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"non-ASCII byte", "http://caf\xC3\xA9.test:PORT/", false, nullptr, nullptr, "E:Failed to parse URL"},
        {"CR LF in the host through a proxy", "http://far.test\r\nX-Injected/page", true, nullptr, nullptr,
         "E:Failed to parse URL"},
        {"%00 in the host through a proxy", "http://far.test%00/page", true, nullptr, nullptr, "E:Failed to parse URL"},
        {"blank in the host through a proxy", "http://far.test x/page", true, nullptr, nullptr,
         "E:Failed to parse URL"},
        {"proxy host with junk after its address", "http://far.test/page", false, "127.0.0.1 junk", nullptr,
         "E:Host name is not valid."},
        {"CR LF in path and query", "http://127.0.0.1:PORT/a\r\nX-Injected: 1?q=\r\nX-Injected: 2", false, nullptr,
         "GET /a%0D%0AX-Injected:%201?q=%0D%0AX-Injected:%202 HTTP/1.1", nullptr},
        {"%00, blank, & and = in path and query", "http://127.0.0.1:PORT/a%00 b?c=d&e f", false, nullptr,
         "GET /a%00%20b?c=d&e%20f HTTP/1.1", nullptr},
        {"non-ASCII path", "http://127.0.0.1:PORT/caf\xC3\xA9", false, nullptr, "GET /caf%C3%A9 HTTP/1.1", nullptr},
        {"CR LF in path and query through a proxy", "http://far.test/a\r\nX-Injected: 1?q=\r\nX-Injected: 2", true,
         nullptr, "GET http://far.test/a%0D%0AX-Injected:%201?q=%0D%0AX-Injected:%202 HTTP/1.1", nullptr},
        {"line text in the user information", "http://reader:X-Injected%3A%201@127.0.0.1:PORT/", false, nullptr,
         "GET / HTTP/1.1", nullptr, "Basic cmVhZGVyOlgtSW5qZWN0ZWQ6IDE="},
        {"CR LF in the user information", "http://reader:x%0D%0AX-Injected:%201@127.0.0.1:PORT/", false, nullptr,
         nullptr, "E:A request setting holds a line break"},
    };
    for (const Case& c : cases) {
        SocketPeer peer({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")});
        std::string url = c.url;
        if (size_t at = url.find("PORT"); at != std::string::npos) url.replace(at, 4, std::to_string(peer.port()));
        Fetcher fetcher;
        if (c.viaProxy || c.proxyHost != nullptr) {
            fetcher.http.getControl().proxyHost.setString(c.proxyHost != nullptr ? c.proxyHost : "127.0.0.1");
            fetcher.http.getControl().proxyPort = peer.port();
        }
        bool fetched = fetcher.get(url);
        std::string firstLine;
        if (c.requestLine == nullptr) {
            EXPECT_FALSE(fetched) << c.name;
            EXPECT_NE(allOf(fetcher.log).find(std::string(c.logged) + "\n"), std::string::npos)
                << c.name << "\n" << allOf(fetcher.log);
            // The peer's one connection is still free: the first request it gets is this one.
            Fetcher sentinel;
            EXPECT_TRUE(sentinel.get(localUrl(peer.port(), "/sentinel"))) << c.name;
            firstLine = "GET /sentinel HTTP/1.1";
        } else {
            EXPECT_TRUE(fetched) << c.name << "\n" << allOf(fetcher.log);
            firstLine = c.requestLine;
        }
        std::string request = peer.recorded();
        EXPECT_EQ(request.substr(0, request.find("\r\n")), firstLine) << c.name;
        std::string lower = request;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lower.find("\nx-injected"), std::string::npos) << c.name << "\n" << request;
        size_t authorization = request.find("\r\nAuthorization: ");
        if (c.authorization != nullptr) {
            EXPECT_NE(request.find("\r\nAuthorization: " + std::string(c.authorization) + "\r\n"), std::string::npos)
                << c.name << "\n" << request;
        } else {
            EXPECT_EQ(authorization, std::string::npos) << c.name << "\n" << request;
        }
    }
    platform::clearHostOverrides();
}

// Blanks and control characters around a URL, as a URL pasted or read from a list has them, are
// not part of it: the request names the URL without them, and so does the fetch's final URL.
// Inside the host they still stop the fetch (the table above).
TEST(HttpUrlEnds, BlanksAroundAUrlAreNotPartOfIt) {
    struct Case {
        const char* before;
        const char* path;
        const char* after;
        const char* requestLine;
    } const cases[] = {
        {"", "", " ", "GET / HTTP/1.1"},
        {"", "", "\t", "GET / HTTP/1.1"},
        {"", "", "\r\n", "GET / HTTP/1.1"},
        {" ", "/page", "", "GET /page HTTP/1.1"},
        {"", "/page", " ", "GET /page HTTP/1.1"},
        {"\r\n\t ", "/page?q=a%20b", " \x01\r\n", "GET /page?q=a%20b HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SocketPeer peer({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")});
        const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + c.path;
        const std::string given = c.before + url + c.after;
        HttpMan http;
        http.getControl().readTimeout = 2;
        StringBuffer page;
        EXPECT_TRUE(http.QuickGetHtml(given.c_str(), page)) << toHex(given);
        EXPECT_STREQ(page.getString(), "ok") << toHex(given);
        EXPECT_STREQ(http.getLastResult().finalUrl.getString(), url.c_str()) << toHex(given);
        const std::string request = peer.recorded();
        EXPECT_EQ(request.substr(0, request.find("\r\n")), c.requestLine) << toHex(given);
        EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"), std::string::npos)
            << request;
    }
}

// An extra field that cannot be written on one line stops the whole GET before anything is
// sent, and the log names it; a sound one goes out with the request.
TEST(HttpHostileCallers, ExtraFieldsThatCannotStandOnOneLineStopTheRequest) {
    struct Case {
        const char* name;
        const char* value;
        bool sent;
    } const cases[] = {
        {"X-Extra", "fine", true},
        {"X-Extra", "one\r\nX-Injected: yes", false},
        {"X-Extra", "one\nX-Injected: yes", false},
        {"X-Extra", "one\rX-Injected: yes", false},
        {"X-Extra", "=?utf-8?Q?one=0D=0AX-Injected:_yes?=", false},  // decoded when the field is set
        {"X-Extra\r\nX-Injected", "yes", false},
        {"X Extra", "yes", false},
    };
    for (const Case& c : cases) {
        SocketPeer peer({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")});
        Fetcher fetcher;
        fetcher.http.getControl().extraHeaders.setFieldVerbatim("X-First", "1");
        fetcher.http.getControl().extraHeaders.setField(c.name, c.value);
        EXPECT_EQ(fetcher.get(localUrl(peer.port(), "/page")), c.sent) << c.name << ": " << c.value;
        if (!c.sent) {
            EXPECT_NE(allOf(fetcher.log).find("E:An extra header field holds a line break or has no valid name\n"
                                              "D:field=" + std::string(c.name) + "\n"),
                      std::string::npos)
                << c.value << "\n" << allOf(fetcher.log);
            Fetcher sentinel;
            EXPECT_TRUE(sentinel.get(localUrl(peer.port(), "/sentinel")));
        }
        std::string request = peer.recorded();
        EXPECT_EQ(request.rfind(c.sent ? "GET /page HTTP/1.1\r\nX-First: 1\r\nX-Extra: fine\r\n" : "GET /sentinel ", 0),
                  0u)
            << c.value << "\n" << request;
        EXPECT_EQ(request.find("X-Injected"), std::string::npos) << c.value << "\n" << request;
    }
}

namespace {

// Connects to the peer and waits for its first byte: the peer has then finished the scripts of
// every connection before this one.
bool peerReached(int port) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    timeval wait{10, 0};
    ::setsockopt(probe, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    bool reached = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   ::recv(probe, &byte, 1, 0) == 1;
    ::close(probe);
    return reached;
}

size_t indexOf(const RecordingLog& log, const std::string& entry) {
    const auto& entries = log.entries();
    return static_cast<size_t>(std::find(entries.begin(), entries.end(), entry) - entries.begin());
}

}  // namespace

// connectTo says where it connects, keeps the TLS flag it is given, refuses a host that is not
// one before connecting (leaving its mark alone), and keeps the DNS marks of the host itself.
TEST(HttpConnectTo, LogsTheTargetKeepsTlsAndMarksTheHost) {
    ScratchDir cacheRoot;
    platform::setHostUnresolvable("nowhere.test");
    platform::setHostOverride("marked.test", "127.0.0.1");
    struct Case {
        const char* name;
        const char* host;
        bool tls;
        bool viaProxy;
        bool connected;
        std::vector<std::string> entries;  // the log's first entries; "PORT" is the peer's port
        bool markedAfter;
    } const cases[] = {
        {"plain", "marked.test", false, false, true,
         {"I:Connecting to HTTP server...", "D:ConnectingTo=marked.test:PORT"}, false},
        {"via proxy", "far.test", false, true, true,
         {"I:Connecting via proxy...", "D:ConnectingTo=127.0.0.1:PORT"}, false},
        {"tls", "127.0.0.1", true, false, false, {"I:Connecting to HTTP server...", "D:ConnectingTo=127.0.0.1:PORT"},
         false},
        {"no such name", "nowhere.test", false, false, false,
         {"I:Connecting to HTTP server...", "D:ConnectingTo=nowhere.test:PORT", "E:Cannot get host by name.",
          "D:hostname=nowhere.test"},
         true},
        {"not a host", "127.0.0.1 junk", false, false, false, {"E:Host name is not valid.", "D:hostname=127.0.0.1 junk"},
         true},
    };
    for (const Case& c : cases) {
        SocketPeer peer({"recv:3"});
        HttpControl control;
        control.connectTimeout = 2;
        control.readTimeout = 2;
        control.useBucketCache = true;
        ASSERT_TRUE(control.bucketCache.addRoot(cacheRoot.file(std::string("caf-") + c.name).c_str()));
        control.bucketCache.markHost(c.host);
        if (c.viaProxy) {
            control.proxyHost.setString("127.0.0.1");
            control.proxyPort = peer.port();
        }
        HttpClient client;
        HttpConnection connection;
        RecordingLog log;
        const int port = c.viaProxy ? 80 : peer.port();
        EXPECT_EQ(client.connectTo(control, connection, c.host, port, c.tls, log), c.connected)
            << c.name << "\n" << allOf(log);
        ASSERT_GE(log.entries().size(), c.entries.size()) << c.name << "\n" << allOf(log);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            std::string expected = c.entries[i];
            if (size_t at = expected.find("PORT"); at != std::string::npos) {
                expected.replace(at, 4, std::to_string(peer.port()));
            }
            EXPECT_EQ(log.entries()[i], expected) << c.name << "\n" << allOf(log);
        }
        EXPECT_EQ(connection.isConnected(), c.connected) << c.name;
        bool marked = false;
        control.bucketCache.lookupDns(c.host, marked);
        EXPECT_EQ(marked, c.markedAfter) << c.name;
        if (c.connected) {
            EXPECT_STREQ(client.getHost().getString(), c.host) << c.name;
            EXPECT_EQ(client.getPort(), port) << c.name;
            connection.send(reinterpret_cast<const unsigned char*>("abc"), 3, log);
        } else if (!c.tls) {
            // The peer's one connection is still free.
            HttpConnection other;
            bool lookupFailed = false;
            ASSERT_TRUE(other.connect("127.0.0.1", peer.port(), false, 2, 2, lookupFailed, log)) << c.name;
            other.send(reinterpret_cast<const unsigned char*>("abc"), 3, log);
        }
        // A TLS connection begins with a handshake record, never with plain text.
        const std::string received = peer.recorded();
        ASSERT_EQ(received.size(), 3u) << c.name;
        EXPECT_EQ(received == "abc", !c.tls) << c.name << ": " << toHex(received);
        if (c.tls) {
            EXPECT_EQ(received[0], '\x16') << toHex(received);
        }
    }
    platform::clearHostOverrides();
}

// A kept connection that the server reset while it was idle is noticed before the next request,
// which goes out once, on a new connection, instead of failing on the dead one first.
TEST(HttpRetries, AKeptConnectionTheServerResetIsReplacedBeforeTheRequest) {
    SocketPeer peer({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none"), "reset", "next",
                     send("x"), "next", "request",
                     send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\ntwo")});
    Fetcher fetcher;
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/first"))) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "one");
    ASSERT_TRUE(peerReached(peer.port()));
    ASSERT_TRUE(fetcher.get(localUrl(peer.port(), "/second"))) << allOf(fetcher.log);
    EXPECT_EQ(fetcher.text(), "two");
    size_t noticed = indexOf(fetcher.log, "I:The server has closed the kept connection; connecting again");
    EXPECT_LT(noticed, indexOf(fetcher.log, "D:httpServer=127.0.0.1")) << allOf(fetcher.log);
    EXPECT_EQ(indexOf(fetcher.log, "E:Socket not writeable, re-opening connection with HTTP server"),
              fetcher.log.entries().size())
        << allOf(fetcher.log);
    std::string requests = peer.recorded();
    EXPECT_EQ(requests.find("GET /second HTTP/1.1"), requests.rfind("GET /second HTTP/1.1")) << requests;
    EXPECT_NE(requests.find("GET /second HTTP/1.1"), std::string::npos) << requests;
}

// The request path connects only to a domain that is a host name or a plain address.
TEST(HttpHostileCallers, RequestPathConnectsOnlyToHosts) {
    for (const char* domain : {"127.0.0.1 junk", "127.0.0.1\r\nX-Injected: 1", "127.1", "127.0.0.1%00"}) {
        SocketPeer peer({"request", send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")});
        HttpMan http;
        http.setConnectTimeout(2);
        http.setReadTimeout(2);
        ClsHttpRequest request;
        request.setPath("/hostile");
        EXPECT_EQ(http.sendRequest(domain, peer.port(), false, request), nullptr) << domain;
        StringBuffer log;
        http.getLog().getText(log);
        EXPECT_NE(std::string(log.getString()).find("Host name is not valid."), std::string::npos)
            << domain << "\n" << log.getString();
        request.setPath("/sentinel");
        ClsHttpResponse* response = http.sendRequest("127.0.0.1", peer.port(), false, request);
        EXPECT_NE(response, nullptr) << domain;
        delete response;
        std::string recorded = peer.recorded();
        EXPECT_EQ(recorded.rfind("GET /sentinel HTTP/1.1\r\n", 0), 0u) << domain << "\n" << recorded;
    }
}

namespace {

// One HTTP component making calls the way the service client (sendRequest) and the page fetcher
// (QuickGetHtml) do, to one scripted peer.
struct Caller {
    enum Kind { none, quickGet, get, post };

    HttpMan http;

    Caller() {
        http.setConnectTimeout(2);
        http.setReadTimeout(3);
    }

    // True when the call came back with `expected` as its body; a POST sends the form n=`form`.
    bool call(Kind kind, int port, const std::string& form, const std::string& expected) {
        if (kind == quickGet) {
            StringBuffer page;
            return http.QuickGetHtml(localUrl(port, "/page").c_str(), page) && page.getString() == expected;
        }
        ClsHttpRequest request;
        request.setPath(kind == post ? "/form" : "/page");
        if (kind == post) {
            request.usePostForm();
            request.addParam("n", form.c_str());
        }
        ClsHttpResponse* response = http.sendRequest("127.0.0.1", port, false, request);
        bool answered = response != nullptr &&
                        std::string(reinterpret_cast<const char*>(response->getBody().getData()),
                                    response->getBody().getSize()) == expected;
        delete response;
        return answered;
    }

    std::string log() {
        StringBuffer text;
        http.getLog().getText(text);
        return text.getString();
    }
};

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Connects and goes away at once, so a peer still waiting for a connection that the client never
// made moves on (and records no request for it).
void touchPeer(int port) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(probe);
}

}  // namespace

// A server may close a kept connection just as the next request goes out on it, which the check
// before the request cannot see. A GET that then gets not one byte back (the server closed or
// reset the connection) goes once more on a new connection; a POST is never sent twice; and a
// request that went out on a new connection is not sent again, so a server that drops every
// request still fails the call.
TEST(HttpRetries, AGetDroppedUnansweredOnAKeptConnectionGoesOnceMoreAndAPostNever) {
    const std::string one = send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none");
    const std::string two = send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo");
    struct Case {
        const char* name;
        Caller::Kind first;  // on a new connection, answered "one"
        Caller::Kind second;
        std::vector<std::string> script;
        bool answered;     // the second call came back with "two"
        size_t requests;   // that reached the peer
    } const cases[] = {
        {"QuickGetHtml, closed", Caller::quickGet, Caller::quickGet,
         {"request", one, "request", "close", "next", "request", two}, true, 3},
        {"QuickGetHtml, reset", Caller::quickGet, Caller::quickGet,
         {"request", one, "request", "reset", "next", "request", two}, true, 3},
        {"sendRequest GET, closed", Caller::get, Caller::get,
         {"request", one, "request", "close", "next", "request", two}, true, 3},
        {"sendRequest GET, reset", Caller::quickGet, Caller::get,
         {"request", one, "request", "reset", "next", "request", two}, true, 3},
        {"sendRequest POST", Caller::get, Caller::post,
         {"request", one, "request", "close", "next", "request", two}, false, 2},
        {"QuickGetHtml, every connection dropped", Caller::quickGet, Caller::quickGet,
         {"request", one, "request", "close", "next", "request", "close", "next", "request", two}, false, 3},
        {"sendRequest GET, every connection dropped", Caller::get, Caller::get,
         {"request", one, "request", "close", "next", "request", "reset", "next", "request", two}, false, 3},
        {"a new connection dropped", Caller::none, Caller::get, {"request", "close", "next", "request", two}, false, 1},
    };
    for (const Case& c : cases) {
        SocketPeer peer(c.script);
        Caller caller;
        if (c.first != Caller::none) {
            ASSERT_TRUE(caller.call(c.first, peer.port(), "first", "one")) << c.name << "\n" << caller.log();
        }
        EXPECT_EQ(caller.call(c.second, peer.port(), "second", "two"), c.answered) << c.name << "\n" << caller.log();
        touchPeer(peer.port());
        std::string requests = peer.recorded();
        EXPECT_EQ(countOf(requests, " HTTP/1.1\r\n"), c.requests) << c.name << "\n" << requests;
    }
}

// A response whose Connection field lists "close" among other options, or an HTTP/1.0 response
// without keep-alive, ends its connection on both paths, even while the server, shutting the
// connection down, still holds it open for a moment without reading. Every call then goes out on
// a new connection, and each POST arrives once.
TEST(HttpConnectionField, AResponseThatEndsItsConnectionIsNotUsedAgain) {
    for (const char* answer : {"HTTP/1.1 200 OK\r\nConnection: Upgrade, close\r\nUpgrade: h2c\r\n"
                               "Content-Length: 2\r\n\r\nok",
                               "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}) {
        std::vector<std::string> script;
        for (int connection = 0; connection < 4; ++connection) {
            if (connection > 0) script.push_back("next");
            for (const std::string& action : {std::string("request"), send(answer), std::string("hold:300")}) {
                script.push_back(action);
            }
        }
        SocketPeer peer(script);
        Caller caller;
        EXPECT_TRUE(caller.call(Caller::get, peer.port(), "", "ok")) << answer << "\n" << caller.log();
        EXPECT_TRUE(caller.call(Caller::post, peer.port(), "first", "ok")) << answer << "\n" << caller.log();
        EXPECT_TRUE(caller.call(Caller::quickGet, peer.port(), "", "ok")) << answer << "\n" << caller.log();
        EXPECT_TRUE(caller.call(Caller::post, peer.port(), "second", "ok")) << answer << "\n" << caller.log();
        std::string requests = peer.recorded();
        EXPECT_EQ(countOf(requests, "\r\n\r\nn=first"), 1u) << answer << "\n" << requests;
        EXPECT_EQ(countOf(requests, "\r\n\r\nn=second"), 1u) << answer << "\n" << requests;
        EXPECT_EQ(countOf(requests, " HTTP/1.1\r\n"), 4u) << answer << "\n" << requests;
    }
}

// Bytes that come after an answer, before any further request, were asked for by nobody: the
// kept connection they came on is not used again, so they are never read as the next answer.
TEST(HttpRetries, BytesNobodyAskedForEndTheKeptConnection) {
    const std::string oneAndMore = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none"
                                   "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale";
    for (Caller::Kind kind : {Caller::quickGet, Caller::get}) {
        SocketPeer peer({"request", send(oneAndMore), "hold:300", "next", "request",
                         send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo")});
        Caller caller;
        ASSERT_TRUE(caller.call(kind, peer.port(), "", "one")) << caller.log();
        EXPECT_TRUE(caller.call(kind, peer.port(), "", "two")) << caller.log();
        EXPECT_EQ(countOf(peer.recorded(), " HTTP/1.1\r\n"), 2u);
    }
}
