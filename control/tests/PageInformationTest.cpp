// PageInformationTest.cpp: the service client's page fetcher against pages nginx serves on
// 127.0.0.1 under test host names: title and description as plain UTF-8 text, the same-site
// links (after a redirect, those of the site the page came from), and pages that cannot be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/BookmarkServiceClient.h"
#include "control/tests/ControlTestSupport.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/NginxPeer.h"

using controltest::IsolatedSettings;

namespace {

// Only two routes are special: /moved answers with a 302 to second.test on the same port, and
// files under /cyrillic-by-header/ get windows-1251 from the Content-Type header rather than from
// the page itself.
const char kServers[] = R"(
  server {
    listen 127.0.0.1:{PORT};
    root {ROOT};
    location = /moved { return 302 http://second.test:{PORT}/landing.html; }
    location /cyrillic-by-header/ { charset windows-1251; }
  }
)";

// "Привет, мир" in windows-1251, as the page's bytes.
const char kHelloWorld1251[] = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0";

class PageInformationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settings.ok());
        // The skip comes after the settings check, so a missing nginx skips the test but broken
        // settings still fail it.
        if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
        // other.test and the look-alike hosts get no override; multi.html only lists them as
        // links, and no test fetches them.
        for (const char* host : {"first.test", "www.first.test", "second.test"}) {
            ASSERT_TRUE(platform::setHostOverride(host, "127.0.0.1"));
        }
        ASSERT_TRUE(m_nginx.start(kServers));
        m_port = std::to_string(m_nginx.port());
        writePages();  // nginx reads them at each request; some name its port
    }

    void writePages() {
        m_nginx.writeFile(
            "multi.html",
            std::string("<html><head>\n  <title>\n    The Old\n\tBridge   of\r\n    Mostar\n  </title>\n"
                        "<meta name=\"description\" content=\"  Tom &amp; Jerry\n  cross it  \">\n</head><body>\n"
                        "<a href=\"/a.html\">a</a> <a href=\"b.html\">b</a>\n") +
                "<a href=\"" + url("first.test", "/c.html") +
                "\">c</a>\n"
                "<a href=\"http://www.first.test/d.html\">d</a>\n"
                "<a href=\"https://FIRST.test/e.html\">e</a>\n"
                "<a href=\"http://other.test/x.html\">other site</a>\n"
                "<a href=\"http://evilfirst.test/\">look-alike</a>\n"
                "<a href=\"http://first.test.evil.example/\">look-alike</a>\n"
                "<a href=\"mailto:me@first.test\">mail</a> <a href=\"#top\">top</a>\n"
                "</body></html>\n");
        // After the redirect from /moved, next.html must resolve against second.test with the
        // port, abs.html is kept as written, and back.html points at first.test, which is no
        // longer the page's site.
        m_nginx.writeFile("landing.html",
                          "<html><head><title>Landing</title></head><body>\n"
                          "<a href=\"next.html\">next</a> <a href=\"http://second.test/abs.html\">abs</a>\n"
                          "<a href=\"http://first.test/back.html\">back</a></body></html>\n");
        // Same bytes as the next page; one names the charset bare in the meta tag and the other
        // quotes it, and both must decode.
        m_nginx.writeFile("cyrillic-by-meta.html",
                          std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                      "charset=windows-1251\"><title>") +
                              kHelloWorld1251 + "</title></head><body></body></html>\n");
        m_nginx.writeFile("cyrillic-by-quoted-meta.html",
                          std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                      "charset='windows-1251'\"><title>") +
                              kHelloWorld1251 + "</title></head><body></body></html>\n");
        // The page names no charset; only the header set for this location says windows-1251.
        m_nginx.writeFile("cyrillic-by-header/page.html",
                          std::string("<html><head><title>") + kHelloWorld1251 + "</title></head></html>\n");
        // Mixes a named reference, a hex reference and raw UTF-8 in both title and description.
        m_nginx.writeFile(
            "utf8.html",
            "<html><head><meta charset=\"utf-8\"><title>Καλημέρα κόσμε &mdash; 日本語のページ</title>"
            "<meta name=\"description\" content=\"Die alte Br&uuml;cke &#x2013; voilà tout\"></head></html>\n");
        // Both title and description must come out empty, replacing the "stale" text.
        m_nginx.writeFile("bare.html", "<html><body>no title, no description</body></html>\n");
    }

    // m_port is set in SetUp after nginx starts, so URLs can only be built from then on.
    std::string url(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + m_port + path;
    }

    static std::vector<std::string> linksOf(BookmarkServiceClient& client) {
        std::vector<std::string> links;
        StringBuffer link;
        // getLink is read by index until it returns false, so the vector keeps the client's order.
        for (int i = 0; client.getLink(i, link); ++i) links.push_back(link.getString());
        return links;
    }

    IsolatedSettings m_settings;
    NginxPeer m_nginx;
    std::string m_port;
};

}  // namespace

TEST_F(PageInformationTest, TitleDescriptionAndSameSiteLinks) {
    BookmarkServiceClient client;
    StringBuffer title("stale");
    StringBuffer extended("stale");
    StringBuffer tags("stale");
    ASSERT_TRUE(client.fetchPageInfo(url("first.test", "/multi.html").c_str(), title, extended, tags));
    EXPECT_STREQ(title.getString(), "The Old Bridge of Mostar");
    // Blanks inside the content attribute collapse to single spaces and the ends are trimmed, as
    // in the title.
    EXPECT_STREQ(extended.getString(), "Tom & Jerry cross it");
    // The tags include link text such as "mail" and "look-alike", so the body's words are counted,
    // not only the title's.
    EXPECT_STREQ(tags.getString(), "mail mostar cross bridge look-alike jerry tom old");
    std::vector<std::string> expected = {url("first.test", "/a.html"), url("first.test", "/b.html"),
                                         url("first.test", "/c.html"), "http://www.first.test/d.html",
                                         "https://FIRST.test/e.html"};
    EXPECT_EQ(linksOf(client), expected);

    // The same page again adds nothing.
    ASSERT_TRUE(client.fetchPageInfo(url("first.test", "/multi.html").c_str(), title, extended, tags));
    EXPECT_EQ(linksOf(client), expected);
    EXPECT_STREQ(title.getString(), "The Old Bridge of Mostar");
}

TEST_F(PageInformationTest, LinksAfterARedirectBelongToTheFinalSite) {
    BookmarkServiceClient client;
    StringBuffer title, extended, tags;
    ASSERT_TRUE(client.fetchPageInfo(url("first.test", "/moved").c_str(), title, extended, tags));
    EXPECT_STREQ(title.getString(), "Landing");
    // The back.html link to first.test is dropped because the site is now the one the redirect
    // ended on.
    std::vector<std::string> expected = {url("second.test", "/next.html"), "http://second.test/abs.html"};
    EXPECT_EQ(linksOf(client), expected);
}

TEST_F(PageInformationTest, PagesInOtherCharsetsComeOutAsUtf8Text) {
    const struct {
        const char* path;
        const char* title;
        const char* extended;
    } cases[] = {
        {"/cyrillic-by-meta.html", "Привет, мир", ""},
        {"/cyrillic-by-quoted-meta.html", "Привет, мир", ""},
        {"/cyrillic-by-header/page.html", "Привет, мир", ""},
        {"/utf8.html", "Καλημέρα κόσμε — 日本語のページ", "Die alte Brücke – voilà tout"},
        {"/bare.html", "", ""},
    };
    for (const auto& c : cases) {
        // A fresh client per case keeps one page's links and results from carrying into the next.
        BookmarkServiceClient client;
        // The "stale" start values show that every output is overwritten, even with an empty
        // string as for bare.html.
        StringBuffer title("stale"), extended("stale"), tags("stale");
        ASSERT_TRUE(client.fetchPageInfo(url("first.test", c.path).c_str(), title, extended, tags)) << c.path;
        EXPECT_STREQ(title.getString(), c.title) << c.path;
        EXPECT_STREQ(extended.getString(), c.extended) << c.path;
    }
}

TEST_F(PageInformationTest, APageThatCannotBeFetchedChangesNothing) {
    BookmarkServiceClient client;
    // A link added before the failure shows that failed fetches leave the list alone.
    client.links.append("http://kept.test/");
    client.logPath.setString(m_settings.file("client.log").c_str());
    // The test expects nothing to answer on this port, so the fetch fails.
    std::string unreachable = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/page.html";
    StringBuffer title("t"), extended("e"), tags("g");
    // fetchPageInfoInto leaves the buffers as they were on failure, while fetchPageInfo on a bad
    // URL clears the title to "".
    EXPECT_FALSE(client.fetchPageInfoInto(unreachable.c_str(), title, extended, tags));
    EXPECT_STREQ(title.getString(), "t");
    EXPECT_STREQ(extended.getString(), "e");
    EXPECT_STREQ(tags.getString(), "g");
    EXPECT_FALSE(client.fetchPageInfo("not a url", title, extended, tags));
    EXPECT_STREQ(title.getString(), "");
    EXPECT_EQ(client.numLinks(), 1);
    // Each failure appends one line to the log, in the order the calls were made.
    EXPECT_EQ(controltest::readFile(m_settings.file("client.log")),
              "Failed to fetch " + unreachable + "\nFailed to fetch not a url\n");
}
