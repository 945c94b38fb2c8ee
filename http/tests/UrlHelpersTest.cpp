// UrlHelpersTest.cpp: registrable domains, URL parsing and cache keys, as tables.
#include "http/UrlHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringBuffer.h"
#include "http/UrlParts.h"
#include "testsupport/PythonReference.h"

namespace {

std::string baseDomain(const char* host) {
    StringBuffer out("stale");
    getBaseDomain(StringBuffer(host), out);
    return out.getString();
}

std::string cacheKey(const char* url) {
    StringBuffer out("stale");
    urlCacheKey(url, out);
    return out.getString();
}

struct Expected {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* path;
    const char* query;
    const char* fragment;
};

void expectParts(const Expected& e) {
    UrlParts parts;
    parts.host.setString("stale");
    parts.port = 1;
    ASSERT_TRUE(parseUrl(e.url, parts)) << e.url;
    EXPECT_STREQ(parts.scheme.getString(), e.scheme) << e.url;
    EXPECT_STREQ(parts.host.getString(), e.host) << e.url;
    EXPECT_EQ(parts.port, e.port) << e.url;
    EXPECT_STREQ(parts.user.getString(), e.user) << e.url;
    EXPECT_STREQ(parts.password.getString(), e.password) << e.url;
    EXPECT_STREQ(parts.path.getString(), e.path) << e.url;
    EXPECT_STREQ(parts.query.getString(), e.query) << e.url;
    EXPECT_STREQ(parts.fragment.getString(), e.fragment) << e.url;
}

}  // namespace

TEST(UrlHelpersBaseDomain, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.com", "example.com"},
        {"news.example.co.uk", "example.co.uk"},
        {"www.city.ny.us", "city.ny.us"},
        {"shop.example.us", "example.us"},
        {"www.fed.us", "fed.us"},
        {"a.b.dni.us", "a.b.dni.us"},
        {"a.b.ca.gov", "b.ca.gov"},
        {"b.ca.gov", "b.ca.gov"},
        {"a.b.ny.gov", "ny.gov"},
        {"example.de", "example.de"},
        {"www.example.de", "example.de"},
        {"shop.example.com.au", "example.com.au"},
        {"a.b.example.org", "example.org"},
        {"localhost", "localhost"},
        {"www.Example.COM", "Example.COM"},
        {"www.example.com:8080", "example.com"},
        {"  www.example.com?x=1  ", "example.com"},
        {"www.example.com%20", "example.com"},
        {"", ""},
        {".com", ".com"},
        {"a..com", ".com"},
    };
    for (auto& [host, expected] : cases) EXPECT_EQ(baseDomain(host), expected) << host;
}

TEST(UrlHelpersParse, Table) {
    const Expected cases[] = {
        {"https://User:Pw@Example.com:8443/a/b?x=1#top", "https", "example.com", 8443, "User", "Pw", "/a/b", "x=1", "top"},
        {"http://host?x=1", "http", "host", 80, "", "", "/", "x=1", ""},
        {"http://host:81", "http", "host", 81, "", "", "/", "", ""},
        {"HTTPS://host", "https", "host", 443, "", "", "/", "", ""},
        {"http://host/path/a@b?c=@d", "http", "host", 80, "", "", "/path/a@b", "c=@d", ""},
        {"http://host?mail=a@b", "http", "host", 80, "", "", "/", "mail=a@b", ""},
        {"http://host\\dir\\file.html", "http", "host", 80, "", "", "/dir/file.html", "", ""},
        {"http://u%40x:p%3Aw%2F@host/", "http", "host", 80, "u@x", "p:w/", "/", "", ""},
        {"http://u:bad%zz%00@host/", "http", "host", 80, "u", "bad%zz%00", "/", "", ""},
        {"http://justuser@host/", "http", "host", 80, "", "", "/", "", ""},
        {"http://trusted#@other/", "http", "trusted", 80, "", "", "/", "", "@other/"},
        {"http://host/a#b#c", "http", "host", 80, "", "", "/a", "", "b#c"},
        {"http://host/p?q#f", "http", "host", 80, "", "", "/p", "q", "f"},
        {"http://host?a:8080", "http", "host", 80, "", "", "/", "a:8080", ""},
        {"http://host:/x", "http", "host", 80, "", "", "/x", "", ""},
        {"http://host:99999/x", "http", "host", 80, "", "", "/x", "", ""},
        {"http://HOST.Example.COM./", "http", "host.example.com.", 80, "", "", "/", "", ""},
        {"http://caf\xC3\x89.example/", "http", "caf\xC3\x89.example", 80, "", "", "/", "", ""},
        {"ftp://files.example.com/pub", "ftp", "files.example.com", 80, "", "", "/pub", "", ""},
        {"file:///c:/dir/file.txt", "file", "", 80, "", "", "/dir/file.txt", "", ""},
        {"c:\\dir\\file.txt", "", "", 80, "", "", "/dir/file.txt", "", ""},
        // Found by the fuzzer: a one-letter host with a port lost both, taken for a drive letter.
        {"http://a:8080/x", "http", "a", 8080, "", "", "/x", "", ""},
        {"ftp://u:p@f:21/pub", "ftp", "f", 21, "u", "p", "/pub", "", ""},
        {"www.example.com/page", "", "www.example.com", 80, "", "", "/page", "", ""},
        {"", "", "", 80, "", "", "/", "", ""},
    };
    for (const Expected& e : cases) expectParts(e);
}

TEST(UrlHelpersParse, NullUrl) {
    UrlParts parts;
    parts.host.setString("stale");
    EXPECT_FALSE(parseUrl(nullptr, parts));
    EXPECT_STREQ(parts.host.getString(), "");
    StringBuffer host("stale");
    EXPECT_FALSE(getUrlHost(nullptr, host));
    EXPECT_TRUE(getUrlHost("http://u:p@Www.Example.com:8080/x", host));
    EXPECT_STREQ(host.getString(), "www.example.com");
}

TEST(UrlHelpersParse, HttpRoadAcceptsOnlyHttpAndHttps) {
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com:8443/x", true},
        {"https://example.com", true},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"gopher://example.com/", false},
        {"example.com/", false},
        {"http:///path", false},
        {"http://example.com:0/", false},
        {"http://example.com:65536/", false},
        {"http://example.com:8o/", false},
        {"http://example.com:-1/", false},
    };
    for (auto& [url, ok] : cases) {
        UrlParts parts;
        EXPECT_EQ(parseHttpUrl(url, parts), ok) << url;
    }
}

// A URL to fetch must name its host as a name or a plain address; parseUrl itself still cuts
// the host at the first byte that cannot belong to one, for the callers that only want a host.
TEST(UrlHelpersParse, FetchedUrlsNameTheirHostExactly) {
    struct Case {
        const char* url;
        bool fetchable;
        const char* cutHost;  // what parseUrl gives
    } const cases[] = {
        {"http://Example.COM/", true, "example.com"},
        {"http://my_host-1.example.test:8080/x", true, "my_host-1.example.test"},
        {"http://127.0.0.1:81/", true, "127.0.0.1"},
        {"http://127.0.0.1\r\nX-Injected:81/page", false, "127.0.0.1\r\nx-injected"},
        {"http://127.0.0.1%00/", false, "127.0.0.1"},
        {"http://127.0.0.1 x/", false, "127.0.0.1"},
        {"http://127.0.0.1&x/", false, "127.0.0.1"},
        {"http://127.0.0.1=x/", false, "127.0.0.1"},
        {"http://127.0.0.1%2e/", false, "127.0.0.1"},
        {"http:// example.com/", false, "example.com"},
        {"http://example.com /", false, "example.com"},
        {"http://caf\xC3\xA9.test/", false, "caf\xC3\xA9.test"},
        {"http://127.1/", false, "127.1"},
        {"http://0x7f.0.0.1/", false, "0x7f.0.0.1"},
        {"http://[::1]:80/", false, "["},
        {"http://user:pw@a.test/", true, "a.test"},
        {"http://user:pw@a.test%0d%0a/", false, "a.test"},
    };
    for (const Case& c : cases) {
        UrlParts parts;
        EXPECT_EQ(parseHttpUrl(c.url, parts), c.fetchable) << c.url;
        ASSERT_TRUE(parseUrl(c.url, parts)) << c.url;
        EXPECT_STREQ(parts.host.getString(), c.cutHost) << c.url;
    }
}

// Only bytes 0x00-0x20 at the two ends go; DEL, non-ASCII bytes and blanks inside stay.
TEST(UrlHelpersBlankEnds, OnlyControlsAndSpacesAtTheEndsGo) {
    const std::pair<const char*, const char*> cases[] = {
        {" \t\r\n\x01http://a.test/x \x1f\x20", "http://a.test/x"},
        {"http://a.test/caf\xC3\xA9 ", "http://a.test/caf\xC3\xA9"},
        {"\xC2\xA0http://a.test/\xC2\xA0", "\xC2\xA0http://a.test/\xC2\xA0"},
        {"http://a.test/\x7f", "http://a.test/\x7f"},
        {"http://a .test/ x", "http://a .test/ x"},
        {" \r\n", ""},
        {"", ""},
    };
    StringBuffer out;
    for (const auto& [given, expected] : cases) {
        stripUrlBlankEnds(given, out);
        EXPECT_STREQ(out.getString(), expected) << given;
    }
    stripUrlBlankEnds(nullptr, out);
    EXPECT_STREQ(out.getString(), "");
}

// Names are letters, digits, '-', '.' and '_'; whatever reads as an address must be a plain
// dotted quad, which Python's ipaddress module judges independently.
TEST(UrlHelpersHost, AddressesAreReadStrictly) {
    const char* const addresses[] = {"127.0.0.1", "0.0.0.0", "255.255.255.255", "127.1", "127.0.1", "2130706433",
                                     "01.2.3.4", "127.000.0.1", "256.1.1.1", "1.2.3.4.5", "1.2.3.", ".1.2.3",
                                     "1..2.3"};
    std::string lines;
    for (const char* address : addresses) lines += std::string(address) + "\n";
    const std::string verdicts = pythonref::runOverBytes(
        "import sys, ipaddress\n"
        "for line in open(sys.argv[1]).read().split():\n"
        "    try:\n"
        "        ipaddress.IPv4Address(line); print(1)\n"
        "    except ValueError:\n"
        "        print(0)\n",
        lines);
    ASSERT_EQ(verdicts.size(), 2 * std::size(addresses)) << verdicts;
    for (size_t i = 0; i < std::size(addresses); ++i) {
        EXPECT_EQ(isConnectableHost(addresses[i]), verdicts[2 * i] == '1') << addresses[i];
    }
    const std::pair<const char*, bool> names[] = {
        {"localhost", true}, {"a-b.example_1.test", true}, {"0x7f.0.0.1", false}, {"0x7f", false},
        {"1e100.net", true}, {"", false}, {"a b", false}, {"a\tb", false}, {"a%00", false},
        {"caf\xC3\xA9", false}, {"host:80", false}, {"a/b", false}, {"user@host", false},
    };
    for (auto& [name, ok] : names) EXPECT_EQ(isConnectableHost(name), ok) << name;
    EXPECT_FALSE(isConnectableHost(nullptr));
}

TEST(UrlHelpersCacheKey, CredentialsAreLeftOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/a?b#c", "http://example.com/a?b#c"},
        {"https://user:secret@example.com/x", "https://example.com/x"},
        {"http://user@example.com", "http://example.com"},
        {"http://example.com/path@x", "http://example.com/path@x"},
        {"http://example.com?u=a@b", "http://example.com?u=a@b"},
        {"relative/a@b", "relative/a@b"},
        {"a/?u=http://b@c", "a/?u=http://b@c"},
        // Found by the fuzzer: only the text up to the first '@' went, and the rest of the
        // password stayed in the key.
        {"http://user:p@ss@example.com/x", "http://example.com/x"},
        {"HTTPS://4=%4=:@:@", "HTTPS://"},
        {"http://u:p@h\\a@b", "http://h\\a@b"},
    };
    for (auto& [url, key] : cases) EXPECT_EQ(cacheKey(url), key) << url;
    EXPECT_EQ(cacheKey(nullptr), "");
}
