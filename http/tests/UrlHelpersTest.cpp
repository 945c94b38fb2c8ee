// UrlHelpersTest.cpp: registrable domains, URL parsing and cache keys, as tables.
#include "http/UrlHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringBuffer.h"
#include "http/UrlParts.h"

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
