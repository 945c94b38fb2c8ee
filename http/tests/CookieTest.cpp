// CookieTest.cpp: a cookie's pairs and attributes, RFC 6265 matching as a table of cookies and
// requests, and expiry by Max-Age and by Expires dates written by `date`.
#include "http/Cookie.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// 2023-11-14 22:13:20 UTC: the "now" of the expiry cases.
constexpr int64_t kNow = 1700000000;

// Runs the command through the shell and returns everything it wrote to standard output. If the
// pipe cannot be opened, the result is an empty string and nothing is checked. A command that
// fails is reported as a test failure, but whatever it wrote is still returned.
std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char block[256];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    // pclose gives the command's wait status, so any nonzero value means the command exited with
    // an error or did not exit normally.
    EXPECT_EQ(pclose(pipe), 0) << command;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    // Trailing newlines are stripped so that the output can be used directly as an Expires value
    // and compared as one.
    return output;
}

// An Expires value for Unix time `t` in the RFC 1123 form, as `date` writes it.
std::string expiresAt(int64_t t) {
    // LC_ALL=C keeps the day and month names in English. TZ=UTC0 with -u makes the time GMT. The @
    // form of -d reads t as seconds since the epoch. For example, kNow - 1 comes out as the same
    // day as kNow, with the seconds field one lower.
    return runCommand("LC_ALL=C TZ=UTC0 /usr/bin/date -u -d @" + std::to_string(t) + " '+%a, %d %b %Y %H:%M:%S GMT'");
}

// A failed lookup is recorded as a test failure, and the buffer's contents are still returned, so
// the caller's comparison also fails with a readable value.
std::string pairName(const Cookie& cookie, int index) {
    StringBuffer out;
    EXPECT_TRUE(cookie.getPairName(index, out));
    return out.getString();
}

std::string pairValue(const Cookie& cookie, int index) {
    StringBuffer out;
    EXPECT_TRUE(cookie.getPairValue(index, out));
    return out.getString();
}

// The third setPair only differs in case from the first, so it replaces the value in place. The
// count stays 3, and the first spelling and position are kept. An empty value counts as a real
// pair and can itself be replaced the same way.
TEST(CookieTest, PairsKeepOrderAndReplaceByNameIgnoringCase) {
    Cookie cookie;
    EXPECT_TRUE(cookie.setPair("_user", "alice"));
    EXPECT_TRUE(cookie.setPair("Theme", "dark"));
    EXPECT_TRUE(cookie.setPair("_USER", "bob"));
    EXPECT_TRUE(cookie.setPair("empty", ""));
    ASSERT_EQ(cookie.getPairCount(), 3);
    EXPECT_EQ(pairName(cookie, 0), "_user");
    EXPECT_EQ(pairValue(cookie, 0), "bob");
    EXPECT_EQ(pairName(cookie, 1), "Theme");
    EXPECT_EQ(pairValue(cookie, 1), "dark");
    EXPECT_EQ(pairName(cookie, 2), "empty");
    EXPECT_EQ(pairValue(cookie, 2), "");
    EXPECT_TRUE(cookie.setPair("EMPTY", "now set"));
    EXPECT_EQ(pairValue(cookie, 2), "now set");
}

// The indexes tried are one below the first, one past the last, and far past the end.
TEST(CookieTest, PairIndexOutsideTheListEmptiesTheBufferAndFails) {
    Cookie cookie;
    cookie.setPair("a", "1");
    for (int index : {-1, 1, 1000}) {
        // Both buffers start out non-empty so that the check below can tell whether a failed call
        // actually emptied them.
        StringBuffer name("stale"), value("stale");
        EXPECT_FALSE(cookie.getPairName(index, name)) << index;
        EXPECT_FALSE(cookie.getPairValue(index, value)) << index;
        EXPECT_STREQ(name.getString(), "");
        EXPECT_STREQ(value.getString(), "");
    }
}

// Every attribute is set away from its default before clear(), so each check below can detect a
// reset. Only the time of receipt is expected to keep its value.
TEST(CookieTest, ClearResetsEverythingButTheTimeOfReceipt) {
    Cookie cookie;
    cookie.setPair("a", "1");
    cookie.setDomain(".example.com");
    cookie.setPath("/app");
    cookie.setExpires("Wed, 09 Jun 2021 10:18:14 GMT");
    cookie.setVersion(1);
    cookie.setMaxAge(60);
    cookie.setSecure(true);
    cookie.setDiscard(true);
    cookie.setHostOnly(true);
    cookie.setReceivedTime(kNow);
    cookie.clear();
    EXPECT_EQ(cookie.getPairCount(), 0);
    EXPECT_STREQ(cookie.getDomain().getString(), "");
    EXPECT_STREQ(cookie.getPath().getString(), "");
    EXPECT_STREQ(cookie.getExpires().getString(), "");
    EXPECT_EQ(cookie.getVersion(), 0);
    EXPECT_EQ(cookie.getMaxAge(), 0);
    EXPECT_FALSE(cookie.getSecure());
    EXPECT_FALSE(cookie.getDiscard());
    EXPECT_FALSE(cookie.getHostOnly());
    EXPECT_EQ(cookie.getReceivedTime(), kNow);
}

// Leading and trailing spaces and the two-digit year show that the value is stored without
// trimming or normalising.
TEST(CookieTest, ExpiresIsKeptAsReceived) {
    Cookie cookie;
    cookie.setExpires("  Wed, 09-Jun-21 10:18:14 GMT ");
    EXPECT_STREQ(cookie.getExpires().getString(), "  Wed, 09-Jun-21 10:18:14 GMT ");
}

struct MatchCase {
    const char* domain;
    bool hostOnly;
    const char* cookiePath;
    const char* host;
    // A null path means the cookie's path is not checked at all, as the last two table rows show.
    const char* path;  // null: any path
    bool expected;
};

TEST(CookieTest, MatchingTable) {
    const MatchCase cases[] = {
        // Domain cookies: the domain and every host below it, case ignored, leading dot ignored.
        {".example.com", false, "", "www.example.com", "/", true},
        {".example.com", false, "", "a.b.example.com", "/", true},
        {".example.com", false, "", "example.com", "/", true},
        {".example.com", false, "", "WWW.EXAMPLE.COM", "/", true},
        {".Example.COM", false, "", "www.example.com", "/", true},
        {"example.com", false, "", "www.example.com", "/", true},
        // A bare suffix is no parent domain.
        {".example.com", false, "", "badexample.com", "/", false},
        {"example.com", false, "", "notexample.com", "/", false},
        {".example.com", false, "", "example.com.evil.net", "/", false},
        {".example.com", false, "", "com", "/", false},
        {".www.example.com", false, "", "example.com", "/", false},
        // Host-only cookies: that host alone.
        {"www.example.com", true, "", "www.example.com", "/", true},
        {"www.example.com", true, "", "WWW.Example.com", "/", true},
        {"www.example.com", true, "", "a.www.example.com", "/", false},
        {"www.example.com", true, "", "example.com", "/", false},
        // Addresses have no parent domains.
        {"1.2.3.4", false, "", "1.2.3.4", "/", true},
        {"2.3.4", false, "", "1.2.3.4", "/", false},
        {"0.0.1", false, "", "10.0.0.1", "/", false},
        {"::1", false, "", "::1", "/", true},
        {"2.3.4", false, "", "::ffff:1.2.3.4", "/", false},
        // No domain, no host.
        {"", false, "", "www.example.com", "/", false},
        {".", false, "", "www.example.com", "/", false},
        {".example.com", false, "", "", "/", false},
        {".example.com", false, "", nullptr, "/", false},
        // Paths: a prefix that ends at a '/' of the request path.
        {"example.com", true, "/app", "example.com", "/app", true},
        {"example.com", true, "/app", "example.com", "/app/", true},
        {"example.com", true, "/app", "example.com", "/app/page", true},
        {"example.com", true, "/app", "example.com", "/application", false},
        {"example.com", true, "/app", "example.com", "/ap", false},
        {"example.com", true, "/app", "example.com", "/", false},
        {"example.com", true, "/app", "example.com", "/APP", false},
        {"example.com", true, "/app", "example.com", "/other/app", false},
        {"example.com", true, "/app/", "example.com", "/app/page", true},
        {"example.com", true, "/app/", "example.com", "/app", false},
        {"example.com", true, "/a/b", "example.com", "/a/b/c", true},
        {"example.com", true, "/a/b", "example.com", "/a/bc", false},
        {"example.com", true, "/", "example.com", "/anything", true},
        {"example.com", true, "", "example.com", "/anything", true},
        {"example.com", true, "/app", "example.com", nullptr, true},
        {"example.com", true, "/app", "other.com", nullptr, false},
    };
    // Each case gets a new cookie, received at kNow, with no Max-Age or Expires. Only domain,
    // host-only and path can therefore decide the result.
    for (const MatchCase& c : cases) {
        Cookie cookie;
        cookie.setDomain(c.domain);
        cookie.setHostOnly(c.hostOnly);
        cookie.setPath(c.cookiePath);
        cookie.setReceivedTime(kNow);
        EXPECT_EQ(cookie.matches(c.host, c.path, kNow), c.expected)
            << "domain " << c.domain << (c.hostOnly ? " (host-only)" : "") << ", path " << c.cookiePath << ", host "
            << (c.host ? c.host : "(null)") << ", path " << (c.path ? c.path : "(null)");
    }
}

// The cookie is received 100 seconds before kNow, so Max-Age 100 runs out exactly at kNow and is
// not yet expired. Max-Age 99 ran out one second earlier and is expired. Expiry only starts after
// the last second, and the same holds for an Expires equal to kNow. Max-Age 0 means no Max-Age. A
// nonzero Max-Age decides the result even when Expires says otherwise.
TEST(CookieTest, ExpiryTable) {
    const struct {
        const char* what;
        int maxAge;
        // This field is a std::string rather than a const char* because some values come from
        // expiresAt at run time.
        std::string expires;
        bool expired;
    } cases[] = {
        {"no expiry: a session cookie", 0, "", false},
        {"Max-Age still running", 600, "", false},
        {"Max-Age ends this second", 100, "", false},
        {"Max-Age over", 99, "", true},
        {"negative Max-Age", -1, "", true},
        {"Expires a second ago", 0, expiresAt(kNow - 1), true},
        {"Expires this second", 0, expiresAt(kNow), false},
        {"Expires a second ahead", 0, expiresAt(kNow + 1), false},
        {"Expires in 1970", 0, "Thu, 01-Jan-1970 00:00:01 GMT", true},
        {"Expires in the RFC 850 form, past", 0, "Friday, 31-Dec-99 23:59:59 GMT", true},
        {"Expires in the asctime form, ahead", 0, "Fri Dec 31 23:59:59 2100", false},
        {"Expires that is no date: ignored", 0, "tomorrow", false},
        {"Expires on 31 February: ignored", 0, "Wed, 31 Feb 2021 10:00:00 GMT", false},
        {"Max-Age wins over a past Expires", 3600, expiresAt(kNow - 1), false},
        {"Max-Age wins over a later Expires", 10, expiresAt(kNow + 3600), true},
    };
    for (const auto& c : cases) {
        Cookie cookie;
        cookie.setDomain("example.com");
        cookie.setHostOnly(true);
        cookie.setReceivedTime(kNow - 100);
        cookie.setMaxAge(c.maxAge);
        cookie.setExpires(c.expires.c_str());
        EXPECT_EQ(cookie.isExpired(kNow), c.expired) << c.what << ": " << c.expires;
        // Domain and path always match here, so matches must be false exactly for the expired
        // cases.
        EXPECT_EQ(cookie.matches("example.com", "/", kNow), !c.expired) << c.what;
    }
}

// The two-argument matches takes the time from the clock, so only values that hold at any present
// time are used. One cookie has a Max-Age of an hour, and the other has an Expires in 1970.
// Because neither cookie is host-only, the domain example.com matches the host below it.
TEST(CookieTest, MatchesNowUsesTheClock) {
    Cookie fresh;
    fresh.setDomain("example.com");
    fresh.setMaxAge(3600);
    EXPECT_TRUE(fresh.matches("www.example.com", "/"));

    Cookie old;
    old.setDomain("example.com");
    old.setExpires("Thu, 01 Jan 1970 00:00:01 GMT");
    EXPECT_FALSE(old.matches("www.example.com", "/"));
}

}  // namespace
