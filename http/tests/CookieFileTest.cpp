// CookieFileTest.cpp: cookie files: their names and places (hostile domains never leave the
// cookie directory), the Cookie line built from them, and cookies set by a local server sent back
// on the next request, compared with what curl's cookie engine sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DataBuffer.h"
#include "http/ClsHttpRequest.h"
#include "http/ClsHttpResponse.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/CookieMgr.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpMan.h"
#include "http/HttpResult.h"
#include "platform/HostResolver.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/PercentEncoding.h"

namespace {

// Answers with "cookie=<the request's Cookie value>"; every query pair becomes a header field.
const char kPeer[] = R"(
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        body = ("cookie=%s" % self.headers.get("Cookie", "-")).encode()
        self.send_response(200)
        for name, value in urllib.parse.parse_qsl(url.query):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
)";

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        names.push_back(entry.path().lexically_relative(directory).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> splitCookies(std::string line) {
    std::set<std::string> out;
    if (line.rfind("cookie=", 0) == 0) line = line.substr(7);
    if (line == "-") return out;
    size_t start = 0;
    for (;;) {
        size_t end = line.find("; ", start);
        out.insert(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 2;
    }
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    pclose(pipe);
    return out;
}

Cookie* makeCookie(const char* domain, const char* path, std::vector<std::pair<const char*, const char*>> pairs,
                   bool secure = false) {
    auto* cookie = new Cookie();
    cookie->setDomain(domain);
    cookie->setPath(path);
    cookie->setSecure(secure);
    for (const auto& pair : pairs) cookie->setPair(pair.first, pair.second);
    return cookie;
}

TEST(CookieFileName, ComesOnlyFromValidatedLabels) {
    struct Case {
        const char* domain;
        const char* name;  // null: refused
    };
    const Case cases[] = {
        {"www.example.com", "example_com.xml"},
        {" .Shop.Example.CO.UK ", "example_co_uk.xml"},
        {"example.com", "example_com.xml"},
        {"127.0.0.1", "127_0_0_1.xml"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"/", nullptr},
        {"a/../../etc.com", nullptr},
        {"evil..com", nullptr},
        {"../x.com/..", nullptr},
        {"exa_mple.com", nullptr},
        {"::1", nullptr},
        {"a\\b.com", nullptr},
    };
    for (const Case& c : cases) {
        StringBuffer name;
        EXPECT_EQ(CookieJar::cookieFileName(c.domain, name), c.name != nullptr) << c.domain;
        if (c.name != nullptr) {
            EXPECT_STREQ(name.getString(), c.name) << c.domain;
        }
    }
    StringBuffer path;
    ASSERT_TRUE(CookieJar::cookieFilePath("/tmp/jar", "www.example.com", path));
    EXPECT_STREQ(path.getString(), "/tmp/jar/example_com.xml");
}

// Of two cookies of one name, domain and path the first in the jar wins; the longer path comes
// first in the line.
TEST(CookieJarHeader, OneCookieOfANameValuesAsReceivedSecureOnlyOverTls) {
    CookieJar jar;
    jar.addCookie(makeCookie("example.com", "/", {{"sid", "\"quoted\""}, {"lang", "en"}}));
    jar.addCookie(makeCookie("example.com", "/", {{"sid", "second"}, {"theme", "dark"}}));
    jar.addCookie(makeCookie("example.com", "/", {{"token", "t0k"}}, true));
    jar.addCookie(makeCookie("example.com", "/admin", {{"admin", "1"}}));
    StringBuffer line;
    jar.getCookieHeader("www.example.com", "/", false, line);
    EXPECT_STREQ(line.getString(), "sid=\"quoted\"; lang=en; theme=dark");
    jar.getCookieHeader("www.example.com", "/admin/x", true, line);
    EXPECT_STREQ(line.getString(), "admin=1; sid=\"quoted\"; lang=en; theme=dark; token=t0k");
    jar.getCookieHeader("www.other.com", "/", true, line);
    EXPECT_STREQ(line.getString(), "");
}

TEST(CookieFiles, SaveUpdatesOneElementAndLoadsBack) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string jarDir = dir.file("jar");
    CookieMgr manager;
    std::unique_ptr<Cookie> first(makeCookie("shop.example.com", "/", {{"cart", "a&b<c>"}, {"sid", "1"}}));
    first->setExpires("Wed, 09 Jun 2100 10:18:14 GMT");
    ASSERT_TRUE(manager.saveCookie(jarDir.c_str(), *first));
    std::unique_ptr<Cookie> again(makeCookie("shop.example.com", "/", {{"sid", "2"}}));
    again->setExpires("Wed, 09 Jun 2100 10:18:14 GMT");
    ASSERT_TRUE(manager.saveCookie(jarDir.c_str(), *again));
    std::unique_ptr<Cookie> badName(makeCookie("example.com", "/", {{"1st", "x"}, {"ok", "y"}}));
    ASSERT_TRUE(manager.saveCookie(jarDir.c_str(), *badName));
    EXPECT_EQ(filesIn(jarDir), std::vector<std::string>{"example_com.xml"});

    std::string xml = run("xmllint --xpath 'count(/cookies/cookie)' '" + jarDir + "/example_com.xml'");
    if (!xml.empty()) {
        EXPECT_EQ(xml.substr(0, 1), "2");
    }

    std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), "shop.example.com", "/"));
    ASSERT_TRUE(jar);
    EXPECT_EQ(jar->getCount(), 2);
    StringBuffer line;
    jar->getCookieHeader("shop.example.com", "/", true, line);
    EXPECT_STREQ(line.getString(), "cart=a&b<c>; sid=2; ok=y");
    jar->getCookieHeader("shop.example.com", "/", false, line);
    EXPECT_STREQ(line.getString(), "cart=a&b<c>; sid=2; ok=y");
}

class CookieExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        std::ofstream(m_dir.file("peer.py")) << kPeer;
        ASSERT_TRUE(m_process.start({"/usr/bin/python3", m_dir.file("peer.py")}, m_dir.file("out")));
        std::string port = m_process.waitForMatch("PORT (\\d+)");
        ASSERT_FALSE(port.empty());
        m_port = std::stoi(port);
        platform::setHostOverride("www.web.test", "127.0.0.1");
        m_control.cookieDir.setString(m_dir.file("jar").c_str());
    }
    void TearDown() override { platform::clearHostOverrides(); }

    std::string url(const std::string& pathAndQuery) const {
        return "http://www.web.test:" + std::to_string(m_port) + pathAndQuery;
    }
    std::string get(const std::string& target) {
        DataBuffer body;
        HttpResult result;
        RecordingLog log;
        EXPECT_TRUE(m_client.getUrlWithRetry(url(target).c_str(), m_control, body, result, log)) << target;
        return std::string(reinterpret_cast<const char*>(body.getData()), body.getSize());
    }
    std::string fetchFrom(const std::string& host, const std::string& target) {
        DataBuffer body;
        HttpResult result;
        RecordingLog log;
        std::string address = "http://" + host + ":" + std::to_string(m_port) + target;
        EXPECT_TRUE(m_client.getUrlWithRetry(address.c_str(), m_control, body, result, log)) << address;
        return std::string(reinterpret_cast<const char*>(body.getData()), body.getSize());
    }
    std::string curlFrom(const std::string& host, const std::string& target, const std::string& jar) {
        const std::string port = std::to_string(m_port);
        return run("curl -sS -c '" + jar + "' -b '" + jar + "' --resolve " + host + ":" + port + ":127.0.0.1 'http://" +
                   host + ":" + port + target + "'");
    }
    std::string curl(const std::string& target) {
        return run("curl -sS -c '" + m_dir.file("curl.jar") + "' -b '" + m_dir.file("curl.jar") +
                   "' --resolve www.web.test:" + std::to_string(m_port) + ":127.0.0.1 '" + url(target) + "'");
    }

    ScratchDir m_dir;
    PeerProcess m_process;
    int m_port = 0;
    HttpControl m_control;
    HttpClient m_client;
};

TEST_F(CookieExchangeTest, CookiesComeBackAsCurlSendsThem) {
    const std::string setting =
        "/set?Set-Cookie=sid%3Dabc123%3B%20Path%3D%2F"
        "&Set-Cookie=pref%3Ddark%3D1%3B%20Domain%3Dweb.test%3B%20Path%3D%2F"
        "&Set-Cookie=deep%3D1%3B%20Path%3D%2Fdeep"
        "&Set-Cookie=tls%3D1%3B%20Secure%3B%20Path%3D%2Fsafe";
    get(setting);
    curl(setting);

    for (const char* target : {"/next", "/deep/page", "/safe/page"}) {
        std::string ours = get(target);
        std::string theirs = curl(target);
        EXPECT_EQ(splitCookies(ours), splitCookies(theirs)) << target << ": " << ours << " / " << theirs;
    }
    EXPECT_EQ(splitCookies(get("/next")), (std::set<std::string>{"sid=abc123", "pref=dark=1"}));
}

TEST_F(CookieExchangeTest, ExpiredCookiesAreRemovedAndLifetimesKept) {
    get("/set?Set-Cookie=sid%3D1%3B%20Path%3D%2F&Set-Cookie=keep%3D2%3B%20Max-Age%3D3600%3B%20Path%3D%2F");
    EXPECT_EQ(splitCookies(get("/next")), (std::set<std::string>{"sid=1", "keep=2"}));
    // The lifetime outlives the time of receipt as the date it ends.
    std::ifstream file(m_dir.file("jar/web_test.xml"));
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("expire=\""), std::string::npos) << xml;
    get("/set?Set-Cookie=sid%3D%3B%20Max-Age%3D0%3B%20Path%3D%2F");
    EXPECT_EQ(splitCookies(get("/next")), (std::set<std::string>{"keep=2"}));
    get("/set?Set-Cookie=keep%3D2%3B%20Max-Age%3D-1%3B%20Path%3D%2F");
    EXPECT_EQ(get("/next"), "cookie=-");
    get("/set?Set-Cookie=gone%3D1%3B%20Expires%3DThu,%2001%20Jan%201970%2000:00:00%20GMT%3B%20Path%3D%2F");
    EXPECT_EQ(get("/next"), "cookie=-");
}

TEST_F(CookieExchangeTest, PreparedRequestsSaveAndSendCookiesToo) {
    HttpMan http;
    http.getControl().cookieDir.setString(m_dir.file("jar").c_str());
    auto send = [&](const char* path) {
        ClsHttpRequest request;
        request.setPath(path);
        std::unique_ptr<ClsHttpResponse> response(http.sendRequest("www.web.test", m_port, false, request));
        EXPECT_TRUE(response) << path;
        if (!response) return std::string();
        return std::string(reinterpret_cast<const char*>(response->getBody().getData()),
                           response->getBody().getSize());
    };
    send("/login?Set-Cookie=_user%3Dtok3n%3B%20Path%3D%2F");
    EXPECT_EQ(send("/home"), "cookie=_user=tok3n");
    EXPECT_EQ(get("/page"), "cookie=_user=tok3n");
}

TEST_F(CookieExchangeTest, HostileDomainsNeverWriteOutsideTheCookieDirectory) {
    const char* hostile[] = {
        "a%3D1%3B%20Domain%3D..",        "b%3D1%3B%20Domain%3D%2F",       "c%3D1%3B%20Domain%3Dtest",
        "d%3D1%3B%20Domain%3Dco.uk",     "e%3D1%3B%20Domain%3Dother.test", "f%3D1%3B%20Domain%3D..%2F..%2Fweb.test",
        "g%3D1%3B%20Domain%3Dcom",       "1bad%3D1",
    };
    for (const char* cookie : hostile) get(std::string("/set?Set-Cookie=") + cookie);
    std::vector<std::string> outside = filesIn(m_dir.file(""));
    for (const std::string& name : outside) {
        EXPECT_TRUE(name.rfind("jar", 0) == 0 || name == "peer.py" || name == "out") << name;
    }
    EXPECT_EQ(get("/next"), "cookie=-");
    if (std::filesystem::exists(m_dir.file("jar"))) {
        EXPECT_TRUE(filesIn(m_dir.file("jar")).empty());
    }
}


// Each row sets cookies from one host and asks from another, through the cookie files (every
// request loads them afresh) and through curl's cookie jar file, which keeps the same cookies
// between runs: both must send the same cookies.
TEST_F(CookieExchangeTest, FlagsAndDeletionsSurviveAReloadAsCurlKeepsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> settings;  // query strings sent to web.test in order
        const char* askingHost;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"host-only stays with its host", {"Set-Cookie=host%3D1%3B%20Path%3D%2F"}, "sub.web.test", {}},
        {"host-only goes to its host", {"Set-Cookie=host%3D1%3B%20Path%3D%2F"}, "web.test", {"host=1"}},
        {"domain cookie reaches a subdomain",
         {"Set-Cookie=host%3D1%3B%20Path%3D%2F&Set-Cookie=dom%3D1%3B%20Domain%3Dweb.test%3B%20Path%3D%2F"},
         "sub.web.test",
         {"dom=1"}},
        {"a secure cookie leaves its plain neighbour plain",
         {"Set-Cookie=plain%3D1%3B%20Path%3D%2F&Set-Cookie=safe%3D1%3B%20Secure%3B%20Path%3D%2F"},
         "web.test",
         {"plain=1"}},
        {"a domain cookie beside a host-only one of its name",
         {"Set-Cookie=a%3Dhost%3B%20Path%3D%2F", "Set-Cookie=a%3Ddom%3B%20Domain%3Dweb.test%3B%20Path%3D%2F"},
         "sub.web.test",
         {"a=dom"}},
        {"deleted with Domain and Max-Age",
         {"Set-Cookie=dom%3D1%3B%20Domain%3Dweb.test%3B%20Path%3D%2F&Set-Cookie=keep%3D1%3B%20Path%3D%2F",
          "Set-Cookie=dom%3D%3B%20Domain%3Dweb.test%3B%20Path%3D%2F%3B%20Max-Age%3D0"},
         "web.test",
         {"keep=1"}},
        {"deleted with Domain and a past Expires",
         {"Set-Cookie=dom%3D1%3B%20Domain%3Dweb.test%3B%20Path%3D%2F",
          "Set-Cookie=dom%3D%3B%20Domain%3Dweb.test%3B%20Path%3D%2F%3B%20"
          "Expires%3DThu,%2001%20Jan%201970%2000:00:00%20GMT"},
         "sub.web.test",
         {}},
        {"deleted without Domain",
         {"Set-Cookie=sid%3D1%3B%20Path%3D%2F", "Set-Cookie=sid%3D%3B%20Path%3D%2F%3B%20Max-Age%3D0"},
         "web.test",
         {}},
    };
    platform::setHostOverride("web.test", "127.0.0.1");
    platform::setHostOverride("sub.web.test", "127.0.0.1");
    int row = 0;
    for (const Case& c : cases) {
        const std::string jar = m_dir.file("jar" + std::to_string(row));
        const std::string curlJar = m_dir.file("curl" + std::to_string(row) + ".jar");
        ++row;
        m_control.cookieDir.setString(jar.c_str());
        for (const std::string& setting : c.settings) {
            fetchFrom("web.test", "/set?" + setting);
            curlFrom("web.test", "/set?" + setting, curlJar);
        }
        std::set<std::string> ours = splitCookies(fetchFrom(c.askingHost, "/next"));
        EXPECT_EQ(ours, c.expected) << c.name;
        EXPECT_EQ(ours, splitCookies(curlFrom(c.askingHost, "/next", curlJar))) << c.name;
    }
}

// A jar written before the host-only flag was kept: the file as this code writes it, with every
// "hostOnly" attribute taken out. Each row stores cookies through a page fetch, turns the file into
// that older form, lets the server refresh or delete a cookie, and asks again. The old value must
// be gone from the Cookie line and from the file, and the element's other pairs must stay.
TEST_F(CookieExchangeTest, CookiesOfAnOlderFileAreRefreshedAndDeleted) {
    struct Case {
        const char* name;
        const char* change;  // the second response's Set-Cookie, URL-encoded
        std::set<std::string> expected;
        const char* fileHolds;  // the one pair of the changed name left in the file; null: none
    };
    const Case cases[] = {
        {"a host-only refresh", "sid%3DNEW%3B%20Path%3D%2F", {"sid=NEW", "keep=1"}, "<sid>NEW</sid>"},
        {"a domain refresh", "sid%3DNEW%3B%20Domain%3Dwww.web.test%3B%20Path%3D%2F", {"sid=NEW", "keep=1"},
         "<sid>NEW</sid>"},
        {"a deletion without Domain", "sid%3D%3B%20Path%3D%2F%3B%20Max-Age%3D0", {"keep=1"}, nullptr},
    };
    HttpMan http;
    auto fetch = [&](const std::string& target) {
        StringBuffer page;
        EXPECT_TRUE(http.QuickGetHtml(url(target).c_str(), page)) << target;
        return std::string(page.getString());
    };
    auto fileText = [](const std::string& path) {
        std::ifstream file(path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string jar = m_dir.file("older" + std::to_string(row++));
        const std::string file = jar + "/web_test.xml";
        http.getControl().cookieDir.setString(jar.c_str());
        fetch("/set?Set-Cookie=sid%3DOLD%3B%20Path%3D%2F&Set-Cookie=keep%3D1%3B%20Path%3D%2F");
        std::string written = fileText(file);
        ASSERT_NE(written.find("hostOnly=\"yes\""), std::string::npos) << written;
        std::ofstream(file) << std::regex_replace(written, std::regex(" hostOnly=\"(yes|no)\""), "");

        fetch(std::string("/set?Set-Cookie=") + c.change);
        EXPECT_EQ(splitCookies(fetch("/next")), c.expected) << c.name;
        const std::string rewritten = fileText(file);
        EXPECT_EQ(rewritten.find("OLD"), std::string::npos) << c.name << ": " << rewritten;
        EXPECT_EQ(rewritten.find("<keep>1</keep>"), rewritten.rfind("<keep>1</keep>")) << c.name;
        EXPECT_NE(rewritten.find("<keep>1</keep>"), std::string::npos) << c.name;
        if (c.fileHolds != nullptr) {
            EXPECT_NE(rewritten.find(c.fileHolds), std::string::npos) << c.name << ": " << rewritten;
            EXPECT_EQ(rewritten.find("<sid>"), rewritten.rfind("<sid>")) << c.name << ": " << rewritten;
        } else {
            EXPECT_EQ(rewritten.find("<sid>"), std::string::npos) << c.name << ": " << rewritten;
        }
    }
}

// HttpOnly, SameSite, Priority and Partitioned are attributes, in any spelling, and Secure with a
// value is Secure: none of them comes back as a cookie. Other words are pairs.
TEST_F(CookieExchangeTest, AttributesOfTodaysCookiesAreNeverSentBack) {
    struct Case {
        const char* setCookie;
        const char* nextLine;
    } const cases[] = {
        {"sid=abc; Path=/; HttpOnly; SameSite=Lax; Priority=High; Partitioned", "cookie=sid=abc"},
        {"sid=abc; Path=/; httponly=; SAMESITE=None; priority; PARTITIONED=1", "cookie=sid=abc"},
        {"sid=abc; Path=/; Secure=", "cookie=-"},  // a secure cookie, not sent over plain http
        {"sid=abc; Path=/; Flavour; Shape=round", "cookie=sid=abc; Flavour=; Shape=round"},
    };
    HttpMan http;
    auto fetch = [&](const std::string& target) {
        StringBuffer page;
        EXPECT_TRUE(http.QuickGetHtml(url(target).c_str(), page)) << target;
        return std::string(page.getString());
    };
    int row = 0;
    for (const Case& c : cases) {
        http.getControl().cookieDir.setString(m_dir.file("today" + std::to_string(row++)).c_str());
        fetch("/set?Set-Cookie=" + testsupport::percentEncoded(c.setCookie));
        EXPECT_EQ(fetch("/next"), c.nextLine) << c.setCookie;
    }
}

// A file without "hostOnly" holds sid for / and then sid for /app: a request for /app/x sends APP,
// the cookie of the longer path. When the server refreshes sid for /app, the refreshed cookie
// goes into an element of its own at the end of the file, and /app/x gets the new value and never
// ROOT. Once as a host-only cookie and once as a domain cookie, and once after a new name of the
// same response has already made the element the refresh goes into.
TEST_F(CookieExchangeTest, ARefreshedCookieIsSentWhereverItStandsInTheFile) {
    struct Case {
        const char* name;
        const char* appPairs;                // of the /app element
        std::vector<const char*> refreshes;  // the Set-Cookie values of one response
        const char* before;                  // the Cookie line for /app/x before the refresh, then after it
        const char* after;
    } const cases[] = {
        {"host-only", "<sid>APP</sid>", {"sid=APP2; Path=/app"}, "cookie=sid=APP", "cookie=sid=APP2"},
        {"domain", "<sid>APP</sid>", {"sid=APP2; Domain=example.test; Path=/app"}, "cookie=sid=APP",
         "cookie=sid=APP2"},
        {"host-only beside another pair", "<sid>APP</sid><lang>en</lang>", {"sid=APP2; Path=/app"},
         "cookie=sid=APP; lang=en", "cookie=lang=en; sid=APP2"},
        {"domain beside another pair", "<sid>APP</sid><lang>en</lang>",
         {"sid=APP2; Domain=example.test; Path=/app"}, "cookie=sid=APP; lang=en", "cookie=lang=en; sid=APP2"},
        {"after a new name for the same element", "<sid>APP</sid>", {"lang=en; Path=/app", "sid=APP2; Path=/app"},
         "cookie=sid=APP", "cookie=lang=en; sid=APP2"},
    };
    platform::setHostOverride("example.test", "127.0.0.1");
    HttpMan http;
    auto fetch = [&](const std::string& target) {
        StringBuffer page;
        const std::string address = "http://example.test:" + std::to_string(m_port) + target;
        EXPECT_TRUE(http.QuickGetHtml(address.c_str(), page)) << address;
        return std::string(page.getString());
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string jar = m_dir.file("places" + std::to_string(row++));
        std::filesystem::create_directories(jar);
        std::ofstream(jar + "/example_test.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n"
               "<cookie key=\"example.test,/\" v=\"0\"><sid>ROOT</sid></cookie>\n"
               "<cookie key=\"example.test,/app\" v=\"0\">" << c.appPairs << "</cookie>\n</cookies>\n";
        http.getControl().cookieDir.setString(jar.c_str());
        EXPECT_EQ(fetch("/app/x"), c.before) << c.name;
        std::string query;
        for (const char* refresh : c.refreshes) {
            query += (query.empty() ? "?Set-Cookie=" : "&Set-Cookie=") + testsupport::percentEncoded(refresh);
        }
        fetch("/app/set" + query);
        EXPECT_EQ(fetch("/app/x"), c.after) << c.name;
        EXPECT_EQ(fetch("/"), "cookie=sid=ROOT") << c.name;
    }
}

// The identity of a file's element is its key and both flags; each row saves cookies into a fresh
// directory, loads the file back and asks for one request's Cookie line.
TEST(CookieFiles, HostOnlyAndSecureFlagsAreKeptApart) {
    struct Saved {
        const char* domain;
        const char* name;
        const char* value;
        bool secure;
        bool hostOnly;
        bool expired;
    };
    struct Case {
        const char* name;
        std::vector<Saved> saved;
        const char* host;
        bool tls;
        const char* line;
    };
    const Case cases[] = {
        {"host-only not to a subdomain", {{"example.test", "h", "1", false, true, false}}, "sub.example.test", true,
         ""},
        {"host-only to its host", {{"example.test", "h", "1", false, true, false}}, "example.test", false, "h=1"},
        {"domain cookie to a subdomain", {{"example.test", "d", "1", false, false, false}}, "sub.example.test", false,
         "d=1"},
        {"plain stays plain beside secure",
         {{"example.test", "p", "1", false, false, false}, {"example.test", "s", "1", true, false, false}},
         "example.test",
         false,
         "p=1"},
        {"both over TLS",
         {{"example.test", "p", "1", false, false, false}, {"example.test", "s", "1", true, false, false}},
         "example.test",
         true,
         "p=1; s=1"},
        {"a secure update moves the name",
         {{"example.test", "n", "old", false, false, false}, {"example.test", "n", "new", true, false, false}},
         "example.test",
         true,
         "n=new"},
        {"the moved name is gone from plain requests",
         {{"example.test", "n", "old", false, false, false}, {"example.test", "n", "new", true, false, false}},
         "example.test",
         false,
         ""},
        {"host-only and domain cookies of one name are two cookies",
         {{"example.test", "n", "host", false, true, false}, {"example.test", "n", "dom", false, false, false}},
         "example.test",
         false,
         "n=host"},
        {"the domain one of them reaches a subdomain",
         {{"example.test", "n", "host", false, true, false}, {"example.test", "n", "dom", false, false, false}},
         "sub.example.test",
         false,
         "n=dom"},
        {"a plain deletion removes a secure cookie",
         {{"example.test", "s", "1", true, false, false}, {"example.test", "s", "", false, false, true}},
         "example.test",
         true,
         ""},
        {"a domain deletion removes a host-only cookie",
         {{"example.test", "h", "1", false, true, false}, {"example.test", "h", "", false, false, true}},
         "example.test",
         true,
         ""},
        {"a deletion keeps the other names",
         {{"example.test", "a", "1", true, true, false},
          {"example.test", "b", "2", true, true, false},
          {"example.test", "a", "", false, false, true}},
         "example.test",
         true,
         "b=2"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(dir.ok());
        CookieMgr manager;
        for (const Saved& saved : c.saved) {
            std::unique_ptr<Cookie> cookie(makeCookie(saved.domain, "/", {{saved.name, saved.value}}, saved.secure));
            cookie->setHostOnly(saved.hostOnly);
            if (saved.expired) cookie->setMaxAge(-1);
            EXPECT_TRUE(manager.saveCookie(dir.file("jar").c_str(), *cookie)) << c.name;
        }
        std::unique_ptr<CookieJar> jar(manager.loadJar(dir.file("jar").c_str(), c.host, "/"));
        StringBuffer line;
        if (jar) jar->getCookieHeader(c.host, "/", c.tls, line);
        EXPECT_STREQ(line.getString(), c.line) << c.name;
    }
}

// Each row saves cookies of one name for /app and / (starting from a file without "hostOnly" when
// it has one) and refreshes the /app cookie with other flags or after another name made its
// element: requests under /app must get the refreshed value, never the one for /, wherever the
// save put it in the file.
TEST(CookieFiles, ARefreshedCookieWinsOverOneOfItsNameForAShorterPath) {
    struct Saved {
        const char* path;
        const char* name;
        const char* value;
        bool secure;
        bool hostOnly;
    };
    struct Case {
        const char* name;
        const char* file;  // the elements of the file before the saves; null: no file
        std::vector<Saved> saved;
        bool tls;  // of the request for /app/x
        const char* line;
    };
    const char* const earlierFile =
        "<cookie key=\"example.test,/app\" v=\"0\"><sid>APP</sid></cookie>\n"
        "<cookie key=\"example.test,/\" v=\"0\"><sid>ROOT</sid></cookie>\n";
    const Case cases[] = {
        {"host-only, into the element a new name made", earlierFile,
         {{"/app", "lang", "en", false, true}, {"/app", "sid", "APP2", false, true}}, false, "lang=en; sid=APP2"},
        {"domain, into the element a new name made", earlierFile,
         {{"/app", "lang", "en", false, false}, {"/app", "sid", "APP2", false, false}}, false, "lang=en; sid=APP2"},
        {"host-only, made secure", nullptr,
         {{"/app", "sid", "APP", false, true}, {"/", "sid", "ROOT", false, true}, {"/app", "sid", "APP2", true, true}},
         true, "sid=APP2"},
        {"domain, made secure", nullptr,
         {{"/app", "sid", "APP", false, false},
          {"/", "sid", "ROOT", false, false},
          {"/app", "sid", "APP2", true, false}},
         true, "sid=APP2"},
        {"made secure, gone from plain requests", nullptr,
         {{"/app", "sid", "APP", false, true}, {"/", "sid", "ROOT", false, true}, {"/app", "sid", "APP2", true, true}},
         false, "sid=ROOT"},
        {"made secure beside a plain pair that stays", nullptr,
         {{"/app", "sid", "APP", false, true},
          {"/app", "lang", "en", false, true},
          {"/", "sid", "ROOT", false, true},
          {"/app", "sid", "APP2", true, true}},
         true, "lang=en; sid=APP2"},
        {"a secure element already there takes the name", nullptr,
         {{"/app", "sid", "APP", false, true},
          {"/", "sid", "ROOT", false, true},
          {"/app", "tls", "1", true, true},
          {"/app", "sid", "APP2", true, true}},
         true, "tls=1; sid=APP2"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string jarDir = dir.file("jar");
        if (c.file != nullptr) {
            std::filesystem::create_directories(jarDir);
            std::ofstream(jarDir + "/example_test.xml")
                << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n" << c.file << "</cookies>\n";
        }
        CookieMgr manager;
        for (const Saved& saved : c.saved) {
            std::unique_ptr<Cookie> cookie(
                makeCookie("example.test", saved.path, {{saved.name, saved.value}}, saved.secure));
            cookie->setHostOnly(saved.hostOnly);
            EXPECT_TRUE(manager.saveCookie(jarDir.c_str(), *cookie)) << c.name;
        }
        std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), "example.test", "/app/x"));
        ASSERT_TRUE(jar) << c.name;
        StringBuffer line;
        jar->getCookieHeader("example.test", "/app/x", c.tls, line);
        EXPECT_STREQ(line.getString(), c.line) << c.name;
    }
}

// A file whose elements have no flags: they load as domain cookies, and saving the same domain
// cookie again moves its name into a new element that has them, at the end of the file.
TEST(CookieFiles, OlderFilesLoadAsDomainCookies) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directories(dir.file("jar"));
    std::ofstream(dir.file("jar/example_test.xml"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n"
           "<cookie key=\"example.test,/\" v=\"0\"><old>1</old></cookie>\n"
           "<cookie key=\"example.test,/\" v=\"0\" secure=\"yes\"><tls>1</tls></cookie>\n</cookies>\n";
    CookieMgr manager;
    std::unique_ptr<Cookie> update(makeCookie("example.test", "/", {{"old", "2"}}));
    ASSERT_TRUE(manager.saveCookie(dir.file("jar").c_str(), *update));
    std::unique_ptr<CookieJar> jar(manager.loadJar(dir.file("jar").c_str(), "sub.example.test", "/"));
    ASSERT_TRUE(jar);
    EXPECT_EQ(jar->getCount(), 2);
    StringBuffer line;
    jar->getCookieHeader("sub.example.test", "/", true, line);
    EXPECT_STREQ(line.getString(), "tls=1; old=2");
}

// RFC 6265 shapes through HttpMan: each row lets the local server set cookies on the first
// requests, waits until a cookie with Max-Age=1 has lapsed, lets it set more, and asks. The rows
// are the choice among cookies of one name (section 5.4), each cookie's own lifetime and the
// eviction of lapsed ones (section 5.3), the default path (section 5.1.4) and values kept as
// received up to their first ';' (section 5.2). Where a row has one cookie of each name, curl's cookie engine, fed the
// same responses, must send the same cookies; curl gives a Path that is empty or does not begin
// with '/' the path "/" rather than the default path.
TEST_F(CookieExchangeTest, Rfc6265ShapesThroughHttpMan) {
    struct Visit {
        const char* host;
        const char* path;
        std::vector<std::string> setCookies;  // the Set-Cookie values of the response
    };
    struct Ask {
        const char* host;
        const char* path;
        const char* line;  // the Cookie value sent, "-" for none
    };
    struct Case {
        const char* name;
        std::vector<Visit> first;  // before the wait
        std::vector<Visit> later;  // after it
        std::vector<Ask> asks;
        bool curlAgrees = true;
        const char* fileLacks = nullptr;  // text the cookie file must no longer hold
    };
    // Thirty short-lived cookies over three responses, each URL within the 800-byte limit.
    std::vector<std::string> shortLived[3];
    for (int i = 0; i < 30; ++i) shortLived[i % 3].push_back("n" + std::to_string(i) + "=1; Path=/; Max-Age=1");
    const char* const e = "example.test";
    const char* const sub = "sub.example.test";
    const Case cases[] = {
        // The cookie of a name that a request is sent.
        {"two applications on one host",
         {{e, "/set-root", {"JSESSIONID=ROOT; Path=/"}}, {e, "/app/set", {"JSESSIONID=APP; Path=/app"}}},
         {},
         {{e, "/app/x", "JSESSIONID=APP"}, {e, "/x", "JSESSIONID=ROOT"}, {e, "/application", "JSESSIONID=ROOT"}},
         false},
        {"two applications, set the other way round",
         {{e, "/app/set", {"JSESSIONID=APP; Path=/app"}}, {e, "/set-root", {"JSESSIONID=ROOT; Path=/"}}},
         {},
         {{e, "/app/x", "JSESSIONID=APP"}, {e, "/x", "JSESSIONID=ROOT"}},
         false},
        {"a host-only cookie before its parent domain's",
         {{sub, "/set", {"t=parent; Domain=example.test; Path=/"}}, {sub, "/set", {"t=own; Path=/"}}},
         {},
         {{sub, "/", "t=own"}, {e, "/", "t=parent"}},
         false},
        {"a host-only cookie before a domain cookie of its own domain",
         {{sub, "/set", {"t=dom; Domain=sub.example.test; Path=/"}}, {sub, "/set", {"t=own; Path=/"}}},
         {},
         {{sub, "/", "t=own"}, {"a.sub.example.test", "/", "t=dom"}},
         false},
        {"the longest path first in the line",
         {{e, "/set", {"a=1; Path=/", "b=2; Path=/p", "c=3; Path=/p/q"}}},
         {},
         {{e, "/p/q/r", "c=3; b=2; a=1"}, {e, "/p/x", "b=2; a=1"}}},
        // Each cookie's own lifetime.
        {"a one-off message leaves the session",
         {{e, "/set", {"session=abc; Path=/"}}, {e, "/set", {"flash=1; Path=/; Max-Age=1"}}},
         {},
         {{e, "/", "session=abc"}}},
        {"a long-lived cookie outlives a short-lived one set after it",
         {{e, "/set", {"keep=1; Path=/; Max-Age=3600"}}, {e, "/set", {"flash=1; Path=/; Max-Age=1"}}},
         {},
         {{e, "/", "keep=1"}}},
        {"a short-lived cookie ends though a long-lived one comes after it",
         {{e, "/set", {"short=1; Path=/; Max-Age=1"}}, {e, "/set", {"long=1; Path=/; Max-Age=3600"}}},
         {},
         {{e, "/", "long=1"}}},
        {"a refresh without a lifetime lasts the session",
         {{e, "/set", {"r=1; Path=/; Max-Age=1"}}, {e, "/set", {"r=2; Path=/"}}},
         {},
         {{e, "/", "r=2"}}},
        {"an Expires date beside a session cookie",
         {{e, "/set", {"d=1; Path=/; Expires=Wed, 09 Jun 2100 10:18:14 GMT"}}, {e, "/set", {"s=1; Path=/"}}},
         {},
         {{e, "/", "d=1; s=1"}}},
        {"lapsed cookies leave the file at the next save",
         {{e, "/set", shortLived[0]}, {e, "/set", shortLived[1]}, {e, "/set", shortLived[2]}},
         {{e, "/set", {"kept=1; Path=/"}}},
         {{e, "/", "kept=1"}},
         true,
         "<n0>"},
        // The default path.
        {"no Path: the directory of the page", {{e, "/a/b/page", {"dp=1"}}}, {},
         {{e, "/a/b/q", "dp=1"}, {e, "/a/b", "dp=1"}, {e, "/x", "-"}, {e, "/a/bc", "-"}, {e, "/a", "-"}}},
        {"no Path on pages of two directories: two cookies", {{e, "/x/page", {"s=1"}}, {e, "/y/page", {"s=2"}}}, {},
         {{e, "/x/q", "s=1"}, {e, "/y/q", "s=2"}, {e, "/", "-"}}},
        {"a Path that does not begin with a slash", {{e, "/d/page", {"rp=1; Path=abc"}}}, {},
         {{e, "/d/q", "rp=1"}, {e, "/abc", "-"}, {e, "/x", "-"}}, false},
        {"an empty Path", {{e, "/d/page", {"ep=1; Path="}}}, {}, {{e, "/d/q", "ep=1"}, {e, "/x", "-"}}, false},
        {"no Path on a page at the root", {{e, "/page", {"top=1"}}}, {}, {{e, "/x/y", "top=1"}}},
        // Values as received.
        {"a quoted value", {{e, "/set", {"q=\"hello world\"; Path=/"}}}, {}, {{e, "/", "q=\"hello world\""}}},
        {"a value ending in a quote", {{e, "/set", {"v=abc\""}}}, {}, {{e, "/", "v=abc\""}}},
        {"a quote does not hide the attributes after it", {{e, "/set", {"v=abc\"; Path=/x"}}}, {},
         {{e, "/x/y", "v=abc\""}, {e, "/", "-"}}},
        // A value ends at its first ';': the rest of a quoted value, and what follows a backslash
        // and ';', set nothing.
        {"a ';' in a quoted value leaves an earlier cookie of the name after it",
         {{e, "/set", {"theme=light; Path=/"}}, {e, "/set", {"prefs=\"lang=en;theme=dark\"; Path=/"}}},
         {},
         {{e, "/", "theme=light; prefs=\"lang=en"}}},
        {"the rest of a quoted value sets no cookie", {{e, "/set", {"p=\"a;b=2;c\"; Path=/"}}}, {},
         {{e, "/", "p=\"a"}}},
        {"a ';' after a backslash ends the value", {{e, "/set", {"bs=a\\;b; Path=/"}}}, {}, {{e, "/", "bs=a\\"}}},
        {"a quote that nothing closes keeps the Path after it", {{e, "/set", {"k=\"abc; Path=/k"}}}, {},
         {{e, "/k/x", "k=\"abc"}, {e, "/", "-"}}},
        // A name keeps the spelling it was first stored with; curl keeps two cookies.
        {"names that differ only in case are one cookie",
         {{e, "/set", {"SID=1; Path=/"}}, {e, "/set", {"sid=2; Path=/"}}},
         {},
         {{e, "/", "SID=2"}},
         false},
        {"a pair after a closed quoted value is set", {{e, "/set", {"a=\"x;y\"; b=2; Path=/"}}}, {},
         {{e, "/", "a=\"x; b=2"}}, false},
    };
    for (const char* host : {e, sub, "a.sub.example.test"}) platform::setHostOverride(host, "127.0.0.1");
    HttpMan http;
    auto address = [&](const char* host, const std::string& target) {
        return "http://" + std::string(host) + ":" + std::to_string(m_port) + target;
    };
    auto fetch = [&](const char* host, const std::string& target) {
        StringBuffer page;
        EXPECT_TRUE(http.QuickGetHtml(address(host, target).c_str(), page)) << address(host, target);
        return std::string(page.getString());
    };
    auto curlFrom = [&](int row, const char* host, const std::string& target) {
        const std::string jar = m_dir.file("shapes" + std::to_string(row) + ".curl");
        return run("curl -sS -c '" + jar + "' -b '" + jar + "' --resolve " + host + ":" + std::to_string(m_port) +
                   ":127.0.0.1 '" + address(host, target) + "'");
    };
    auto visit = [&](int row, const Case& c, const std::vector<Visit>& visits) {
        http.getControl().cookieDir.setString(m_dir.file("shapes" + std::to_string(row)).c_str());
        for (const Visit& v : visits) {
            std::string target = v.path;
            for (const std::string& value : v.setCookies) {
                target += (target == v.path ? "?Set-Cookie=" : "&Set-Cookie=") + testsupport::percentEncoded(value);
            }
            fetch(v.host, target);
            if (c.curlAgrees) curlFrom(row, v.host, target);
        }
    };
    for (size_t row = 0; row < std::size(cases); ++row) visit(static_cast<int>(row), cases[row], cases[row].first);
    // Max-Age counts whole seconds from the second of receipt: after two more, Max-Age=1 has lapsed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        visit(static_cast<int>(row), c, c.later);
        for (const Ask& ask : c.asks) {
            const std::string sent = fetch(ask.host, ask.path);
            EXPECT_EQ(sent, std::string("cookie=") + ask.line) << c.name << ": " << ask.host << ask.path;
            if (c.curlAgrees) {
                EXPECT_EQ(splitCookies(sent), splitCookies(curlFrom(static_cast<int>(row), ask.host, ask.path)))
                    << c.name << ": " << ask.host << ask.path << " as curl sends it";
            }
        }
        if (c.fileLacks != nullptr) {
            std::ifstream file(m_dir.file("shapes" + std::to_string(row) + "/example_test.xml"));
            const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(xml.find(c.fileLacks), std::string::npos) << c.name << ": " << xml;
        }
    }
}

// A save of one name leaves the cookie of another name that a request is sent as it was: the
// Cookie line no longer depends on where the save puts its element.
TEST(CookieFiles, ASaveOfOneNameLeavesTheCookieSentForAnother) {
    struct Case {
        const char* name;
        const char* file;
        const char* savePath;
        const char* host;
        const char* path;
        const char* lineBefore;
        const char* lineAfter;
    } const cases[] = {
        {"a deeper path",
         "<cookie key=\"example.test,/a\" v=\"0\" secure=\"yes\" hostOnly=\"no\"><sid>S</sid></cookie>\n"
         "<cookie key=\"example.test,/a/b\" v=\"0\" hostOnly=\"no\"><lang>deep</lang></cookie>\n"
         "<cookie key=\"example.test,/a\" v=\"0\" hostOnly=\"no\"><lang>mid</lang></cookie>\n",
         "/a", "example.test", "/a/b/c", "lang=deep", "lang=deep; sid=new"},
        {"a host-only cookie of a subdomain",
         "<cookie key=\"example.test,/\" v=\"0\" secure=\"yes\" hostOnly=\"no\"><sid>S</sid></cookie>\n"
         "<cookie key=\"sub.example.test,/\" v=\"0\" hostOnly=\"yes\"><lang>sub-own</lang></cookie>\n"
         "<cookie key=\"example.test,/\" v=\"0\" hostOnly=\"no\"><lang>parent</lang></cookie>\n",
         "/", "sub.example.test", "/", "lang=sub-own", "lang=sub-own; sid=new"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string jarDir = dir.file("jar");
        std::filesystem::create_directories(jarDir);
        std::ofstream(jarDir + "/example_test.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n" << c.file << "</cookies>\n";
        CookieMgr manager;
        auto line = [&] {
            std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), c.host, c.path));
            StringBuffer text;
            if (jar) jar->getCookieHeader(c.host, c.path, false, text);
            return std::string(text.getString());
        };
        EXPECT_EQ(line(), c.lineBefore) << c.name;
        std::unique_ptr<Cookie> saved(makeCookie("example.test", c.savePath, {{"sid", "new"}}));
        ASSERT_TRUE(manager.saveCookie(jarDir.c_str(), *saved)) << c.name;
        EXPECT_EQ(line(), c.lineAfter) << c.name;
    }
}

// A version-1 element keeps its Max-Age and the date it ends: the date decides, not the moment
// the file is loaded, and the next save drops the element once the date has passed.
TEST(CookieFiles, AVersionOneLifetimeEndsAtItsDate) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string jarDir = dir.file("jar");
    std::filesystem::create_directories(jarDir);
    std::ofstream(jarDir + "/example_test.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n"
           "<cookie key=\"example.test,/\" v=\"1\" maxAge=\"60\" expire=\"Thu, 01 Jan 2015 00:00:00 GMT\" "
           "hostOnly=\"no\"><old>1</old></cookie>\n"
           "<cookie key=\"example.test,/\" v=\"1\" maxAge=\"60\" expire=\"Wed, 09 Jun 2100 10:18:14 GMT\" "
           "hostOnly=\"no\"><live>1</live></cookie>\n</cookies>\n";
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), "example.test", "/"));
    ASSERT_TRUE(jar);
    StringBuffer line;
    jar->getCookieHeader("example.test", "/", false, line);
    EXPECT_STREQ(line.getString(), "live=1");
    std::unique_ptr<Cookie> other(makeCookie("example.test", "/other", {{"o", "1"}}));
    ASSERT_TRUE(manager.saveCookie(jarDir.c_str(), *other));
    std::ifstream file(jarDir + "/example_test.xml");
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(xml.find("<old>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<live>"), std::string::npos) << xml;
}

}  // namespace
