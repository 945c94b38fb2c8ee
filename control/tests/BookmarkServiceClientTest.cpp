// BookmarkServiceClientTest.cpp: the service client against the local stand-in of the bookmarking
// service, over plain HTTP and over TLS: the exact bytes of a login and of a post as the stand-in
// recorded them, what counts as a login and as a post, and the link list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/BookmarkServiceClient.h"
#include "control/tests/ControlTestSupport.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/SocketPeer.h"

using controltest::IsolatedSettings;
using controltest::StandIn;

namespace {

// The header fields that a login and a post share, in the order the client writes them. The
// comparisons are byte for byte, so any change to this order, spelling or spacing must match the
// client exactly. Accept-Encoding is left out because the two requests differ there: "gzip" for
// the login, "gzip,deflate" for the post.
const std::string kBrowserFields =
    "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.7.8) Gecko/20050511 Firefox/1.0.4\r\n"
    "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5\r\n"
    "Accept-Language: en\r\n";
// These fields come after Accept-Encoding in both requests, which is why they are split from
// kBrowserFields rather than joined to it.
const std::string kConnectionFields =
    "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
    "Keep-Alive: 300\r\n"
    "Connection: keep-alive\r\n";

// Builds the end of every form request: Host, the lowercase content-type and content-length
// fields, a blank line, then the body. The length is the body's byte count. For example,
// "user_name=alice&password=secret&login=log+in" is 15 + 16 + 13 = 44 bytes, giving
// "content-length: 44".
std::string formTail(const std::string& host, const std::string& body) {
    return "Host: " + host +
           "\r\ncontent-type: application/x-www-form-urlencoded\r\ncontent-length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A login always goes to the fixed path /login, and its Referer is the origin with "/login" added.
std::string loginRequest(const std::string& origin, const std::string& host, const std::string& body) {
    return "POST /login HTTP/1.1\r\n" + kBrowserFields + "Accept-Encoding: gzip\r\n" + kConnectionFields +
           "Referer: " + origin + "/login\r\n" + formTail(host, body);
}

// The path of a post is the account name, already encoded by the caller (for example
// "/al%20ice@home"). The Referer repeats that path with refererQuery after a '?'. The Cookie field
// carries the login cookie behind "_user=".
std::string postRequest(const std::string& origin, const std::string& host, const std::string& path,
                        const std::string& refererQuery, const std::string& cookie, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\n" + kBrowserFields + "Accept-Encoding: gzip,deflate\r\n" + kConnectionFields +
           "Referer: " + origin + path + "?" + refererQuery + "\r\nCookie: _user=" + cookie + "\r\n" +
           formTail(host, body);
}

// A complete response with an empty body that also closes the connection. The result is
// hex-encoded because it is passed to SocketPeer after "send:".
std::string httpResponse(const std::string& statusLine, const std::string& fields) {
    return toHex("HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

// Each test runs against its own IsolatedSettings. SetUp stops the test at once if they could not
// be set up.
class BookmarkServiceClientTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_settings.ok()); }

    // Starts the stand-in and points the service setting at it.
    void startService(const std::vector<std::string>& options, bool tls = false,
                      const std::string& host = "127.0.0.1") {
        // With tls, trustTestPki prepares m_pki before StandIn is started with it. Without tls,
        // StandIn gets nullptr and serves plain HTTP.
        if (tls) {
            ASSERT_TRUE(controltest::trustTestPki(m_pki));
        }
        ASSERT_TRUE(m_standIn.start(options, tls ? &m_pki : nullptr)) << m_standIn.output();
        // The origin joins the scheme, the host given and the port StandIn chose. The host need
        // not be an address: the TLS test passes "bookmarks.test" and maps it with
        // setHostOverride.
        m_origin = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(m_standIn.port());
        m_settings.setService(m_origin);
    }

    std::string hostField() const { return m_origin.substr(m_origin.find("://") + 3); }

    IsolatedSettings m_settings;
    TestPki m_pki;
    StandIn m_standIn;
    std::string m_origin;
};

}  // namespace

// The expected bodies show the encoding rules. In form fields, a space becomes '+' and '@', '&'
// and the byte 0xF6 become %40, %26 and %F6. In the path, a space becomes %20 and '@' stays. In
// URLs, '.', ':' and '/' are escaped as well. A lone "\n" in extended is sent as %0D%0A, and the
// submit field is " save " with its spaces as '+'.
TEST_F(BookmarkServiceClientTest, LoginAndPostBytesOverPlainHttp) {
    startService({"--account", "al ice@home:p&ss wörd"});
    BookmarkServiceClient client;
    client.account.setString("al ice@home");
    client.password.setString("p&ss w\xF6rd");  // ANSI
    ASSERT_TRUE(client.login());
    EXPECT_EQ(client.loginCookie.getSize(), 32);
    ASSERT_TRUE(client.submitExplicit("http://example.test/a?b=c&d", "Tom & Jerry", "line one\nline two", "cats mice"));

    // Exactly two requests reach StandIn, the login then the post, so a login sends no extra
    // request.
    std::vector<std::string> requests = m_standIn.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              loginRequest(m_origin, hostField(), "user_name=al+ice%40home&password=p%26ss+w%F6rd&login=log+in"));
    EXPECT_EQ(
        requests[1],
        postRequest(m_origin, hostField(), "/al%20ice@home",
                    "v=3&url=http%3A%2F%2Fexample%2Etest%2Fa%3Fb%3Dc%26d&title=Tom+%26+Jerry&submit=save",
                    client.loginCookie.getString(),
                    "url=http%3A%2F%2Fexample%2Etest%2Fa%3Fb%3Dc%26d&oldurl=http%3A%2F%2Fexample%2Etest%2Fa%3Fb%3Dc%26d"
                    "&description=Tom+%26+Jerry&extended=line+one%0D%0Aline+two&tags=cats+mice&submit=+save+"));
}

// The host override routes bookmarks.test to loopback, so the name appears in Host and Referer
// while the connection goes to 127.0.0.1.
TEST_F(BookmarkServiceClientTest, LoginAndPostOverTlsCarryTheSettingsSchemeAndHost) {
    platform::setHostOverride("bookmarks.test", "127.0.0.1");
    startService({"--account", "alice:secret"}, true, "bookmarks.test");
    BookmarkServiceClient client;
    client.account.setString("alice");
    client.password.setString("secret");
    ASSERT_TRUE(client.login());
    ASSERT_TRUE(client.submitExplicit("https://www.example.test/", "Example", "", ""));

    std::vector<std::string> requests = m_standIn.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], loginRequest(m_origin, hostField(), "user_name=alice&password=secret&login=log+in"));
    EXPECT_EQ(requests[1],
              postRequest(m_origin, hostField(), "/alice",
                          "v=3&url=https%3A%2F%2Fwww%2Eexample%2Etest%2F&title=Example&submit=save",
                          client.loginCookie.getString(),
                          "url=https%3A%2F%2Fwww%2Eexample%2Etest%2F&oldurl=https%3A%2F%2Fwww%2Eexample%2Etest%2F"
                          "&description=Example&extended=&tags=&submit=+save+"));
}

// Each row adds its options to a fixed account. The rows show that a cookie named "_USER" still
// counts as the user cookie, so the name is matched without regard to letter case. A missing,
// empty, expired or differently named cookie, or a wrong password, does not count as a login.
TEST_F(BookmarkServiceClientTest, OnlyAFreshUserCookieLogsIn) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        const char* password;
        bool loggedIn;
    } cases[] = {
        {"cookie set", {}, "secret", true},
        {"name in capitals", {"--cookie-name", "_USER"}, "secret", true},
        {"no cookie", {"--no-cookie"}, "secret", false},
        {"empty cookie", {"--empty-user-cookie"}, "secret", false},
        {"expired cookie", {"--cookie-attributes", "; Max-Age=0"}, "secret", false},
        {"another cookie", {"--cookie-name", "session"}, "secret", false},
        {"wrong password", {}, "guess", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own StandIn, so the request count at the end of the loop belongs to
        // that case alone.
        StandIn standIn;
        std::vector<std::string> options = {"--account", "alice:secret"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(standIn.start(options)) << standIn.output();
        m_settings.setService("http://127.0.0.1:" + std::to_string(standIn.port()));
        BookmarkServiceClient client;
        client.account.setString("alice");
        client.password.setString(c.password);
        // The cookie starts as "earlier" so the check below can tell the two outcomes apart: a
        // failed login leaves it unchanged, and a successful one replaces it.
        client.loginCookie.setString("earlier");
        EXPECT_EQ(client.login(), c.loggedIn);
        EXPECT_EQ(client.loginCookie.equals("earlier"), !c.loggedIn);
        // A failed login still sends exactly one request and is never retried.
        EXPECT_EQ(standIn.requests().size(), 1u);
    }
}

// A post with no login cookie and a login with no account name both fail before any request is
// made.
TEST_F(BookmarkServiceClientTest, NothingIsSentWithoutANameOrASession) {
    startService({"--account", "alice:secret"});
    BookmarkServiceClient client;
    client.account.setString("alice");
    EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));  // no login yet
    client.account.clear();
    client.password.setString("secret");
    EXPECT_FALSE(client.login());
    EXPECT_TRUE(m_standIn.requests().empty());
}

// A post counts as done on a 302 answer, and fails on a 401 or 404 answer. There are 5 requests in
// all: one login and four posts. The failing posts use a forged cookie, alice's cookie under bob's
// name, and the unknown name carol.
TEST_F(BookmarkServiceClientTest, APostNeedsA2xxOr3xxAnswer) {
    startService({"--account", "alice:secret", "--account", "bob:pw"});
    BookmarkServiceClient client;
    client.account.setString("alice");
    client.password.setString("secret");
    ASSERT_TRUE(client.login());
    EXPECT_TRUE(client.submitExplicit("http://example.test/", "x", "", ""));  // 302

    StringBuffer aliceCookie(client.loginCookie);
    client.loginCookie.setString("forged");
    EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));  // 401
    client.loginCookie.setBuffer(aliceCookie);
    client.account.setString("bob");
    EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));  // 401: alice's session
    client.account.setString("carol");
    EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));  // 404
    EXPECT_EQ(m_standIn.requests().size(), 5u);

    // This scripted peer reads one request and then answers 500. The client never logged in, but
    // it holds a cookie, so its post is sent (the recorded request line shows this) and then fails
    // on the 500.
    SocketPeer peer({"request", "send:" + httpResponse("500 Internal Server Error", "")});
    ASSERT_NE(peer.port(), 0);
    m_settings.setService("http://127.0.0.1:" + std::to_string(peer.port()));
    BookmarkServiceClient failing;
    failing.account.setString("alice");
    failing.loginCookie.setString("token");
    EXPECT_FALSE(failing.submitExplicit("http://example.test/", "x", "", ""));
    EXPECT_NE(peer.recorded().find("POST /alice HTTP/1.1\r\n"), std::string::npos);
}

// No listener is started on the free port, so both calls fail while connecting. In the second
// half, StandIn receives both requests but never answers. The client gives up within its timeout
// cap, and its empty login cookie stays empty.
TEST_F(BookmarkServiceClientTest, NoServiceOrASilentOneFails) {
    m_settings.setService("http://127.0.0.1:" + std::to_string(freeLoopbackPort()));
    BookmarkServiceClient nobody;
    nobody.account.setString("alice");
    nobody.password.setString("secret");
    EXPECT_FALSE(nobody.login());
    nobody.loginCookie.setString("token");
    EXPECT_FALSE(nobody.submitExplicit("http://example.test/", "x", "", ""));

    startService({"--account", "alice:secret", "--silent"});
    BookmarkServiceClient silent;
    silent.setTimeoutCap(1);
    silent.account.setString("alice");
    silent.password.setString("secret");
    EXPECT_FALSE(silent.login());
    EXPECT_EQ(silent.loginCookie.getSize(), 0);
    silent.loginCookie.setString("token");
    EXPECT_FALSE(silent.submitExplicit("http://example.test/", "x", "", ""));
    EXPECT_EQ(m_standIn.requests().size(), 2u);
}

// Four settings are rejected: a scheme other than http, a path, a user and password, and no scheme
// at all. In each case getService() is not valid and neither login nor post succeeds, even though
// a peer is listening on the port named.
TEST_F(BookmarkServiceClientTest, AnUnusableServiceSettingSendsNothing) {
    SocketPeer peer({"request"});
    ASSERT_NE(peer.port(), 0);
    std::string port = std::to_string(peer.port());
    for (std::string setting : {"ftp://127.0.0.1:" + port, "http://127.0.0.1:" + port + "/path",
                                "http://user:pw@127.0.0.1:" + port, "127.0.0.1:" + port}) {
        SCOPED_TRACE(setting);
        m_settings.setService(setting);
        BookmarkServiceClient client;
        EXPECT_FALSE(client.getService().isValid());
        client.account.setString("alice");
        client.password.setString("secret");
        EXPECT_FALSE(client.login());
        client.loginCookie.setString("token");
        EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));
    }
}

// The file mixes CRLF and LF line endings, has a blank line, a padded entry and a repeat of
// a.test. After two loads there are three links in file order: blank lines and repeats are not
// added, and the padding around c.test is kept as it stands.
TEST_F(BookmarkServiceClientTest, LinkList) {
    std::string list = m_settings.file("urls.txt");
    controltest::writeFile(list, "http://a.test/\r\nhttp://b.test/\n\n  http://c.test/ \nhttp://a.test/\n");
    BookmarkServiceClient client;
    ASSERT_TRUE(client.loadUrls(list.c_str()));
    ASSERT_TRUE(client.loadUrls(list.c_str()));
    ASSERT_EQ(client.numLinks(), 3);
    StringBuffer link("stale");
    EXPECT_TRUE(client.getLink(2, link));
    EXPECT_STREQ(link.getString(), "  http://c.test/ ");
    // An index of -1 or 3 (one past the end) returns false and empties the buffer instead of
    // leaving the old text in it.
    for (int outside : {-1, 3}) {
        link.setString("stale");
        EXPECT_FALSE(client.getLink(outside, link));
        EXPECT_EQ(link.getSize(), 0);
    }
    // Loading a missing file fails and leaves the list as it was.
    EXPECT_FALSE(client.loadUrls(m_settings.file("missing.txt").c_str()));
    EXPECT_EQ(client.numLinks(), 3);
    client.clearLinks();
    EXPECT_EQ(client.numLinks(), 0);
}

// The first failed post has no logPath and writes nothing. The log then holds the single line
// written by the second post.
TEST_F(BookmarkServiceClientTest, DiagnosticLogOnlyWhenAPathIsSet) {
    BookmarkServiceClient client;
    client.account.setString("alice");
    EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));
    client.logPath.setString(m_settings.file("client.log").c_str());
    EXPECT_FALSE(client.submitExplicit("http://example.test/", "x", "", ""));
    EXPECT_EQ(controltest::readFile(m_settings.file("client.log")), "Not logged in.\n");
}
