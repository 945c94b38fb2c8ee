// CachePolicyTest.cpp: the GET engine with the disk caches: which responses are stored and
// answered from the cache (Cache-Control variants from a Python server), how long they stay
// fresh, revalidation by ETag and by Last-Modified against nginx, the bucket-file cache with its
// negative entries and DNS marks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/DateParser.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "platform/HostResolver.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/PercentEncoding.h"

namespace {

// Answers every GET with a body naming the request's number; the query names the response's
// header fields ("status" sets the status). "/close" closes the connection without an answer.
const char kPeer[] = R"(
import sys, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
count = 0
class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        global count
        count += 1
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/close":
            self.close_connection = True
            return
        fields = urllib.parse.parse_qsl(url.query)
        status = int(dict(fields).get("status", "200"))
        body = ("request %d cookie=%s" % (count, self.headers.get("Cookie", "-"))).encode()
        self.send_response(status)
        for name, value in fields:
            if name != "status": self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
)";

// Runs kPeer under python3 from its own scratch directory and reads the port from the server's
// "PORT n" line; binding port 0 lets the system choose a free one. A failed start or a missing
// line leaves port 0, which every test's SetUp rejects.
class PythonPeer {
public:
    PythonPeer() {
        std::ofstream(m_dir.file("peer.py")) << kPeer;
        if (m_process.start({"/usr/bin/python3", m_dir.file("peer.py")}, m_dir.file("out"))) {
            std::string port = m_process.waitForMatch("PORT (\\d+)");
            // waitForMatch gives the captured digits, or an empty string when nothing matched;
            // stoi only sees matched digits.
            m_port = port.empty() ? 0 : std::stoi(port);
        }
    }
    int port() const { return m_port; }
    std::string url(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + pathAndQuery;
    }

private:
    ScratchDir m_dir;
    PeerProcess m_process;
    int m_port = 0;
};

std::string text(const DataBuffer& data) {
    return std::string(reinterpret_cast<const char*>(data.getData()), data.getSize());
}

// An entry counts only when it equals the whole text, level prefix such as "E:", "I:" or "D:"
// included; a substring match is not enough.
bool has(const RecordingLog& log, const std::string& entry) {
    for (const std::string& e : log.entries()) {
        if (e == entry) return true;
    }
    return false;
}

// cacheState keeps HttpResult's raw number; the tests compare it only with 0 and 2.
struct Fetch {
    bool ok = false;
    std::string body;
    bool fromCache = false;
    int cacheState = 0;
    int status = 0;
};

// Goes through getUrlWithRetry, with a private log when the caller passes none. Body, cache fields
// and status are copied out whether or not the fetch succeeded, so failed fetches can be checked
// too.
Fetch fetch(HttpClient& client, HttpControl& control, const std::string& url, RecordingLog* log = nullptr) {
    RecordingLog own;
    DataBuffer body;
    HttpResult result;
    Fetch out;
    out.ok = client.getUrlWithRetry(url.c_str(), control, body, result, log ? *log : own);
    out.body = text(body);
    out.fromCache = result.fromCache;
    out.cacheState = result.cacheState;
    out.status = result.header.getStatusCode();
    return out;
}

// OLE dates count days, so the difference from the local clock times 86400 gives seconds ahead.
double secondsAhead(double localOle) { return (localOle - ClsCache2::localNowOle()) * 86400.0; }

// gmtime_r keeps the fields in UTC, matching the "GMT" suffix that HTTP dates carry.
std::string httpDate(int64_t unixTime) {
    time_t t = static_cast<time_t>(unixTime);
    struct tm fields {};
    gmtime_r(&t, &fields);
    char out[64];
    std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    return out;
}

class CachePolicyTest : public ::testing::Test {
protected:
    // Fails each test when the Python peer did not start, instead of letting every fetch fail
    // later.
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        ASSERT_NE(m_peer.port(), 0);
    }
    ScratchDir m_dir;
    PythonPeer m_peer;
};

// Each case fetches the same URL twice. The peer numbers every answer, so the second body equals
// the first only when the cache answered it. The peer's parse_qsl turns
// "?Cache-Control=public,%20max-age=60" into the header "Cache-Control: public, max-age=60". The
// table shows that directive names match in any case and that Expires -1 alone is stored while
// Expires 0 is not. It also shows that this cache stores neither a 404 nor a redirect to one.
TEST_F(CachePolicyTest, CacheControlDecidesWhatTheComponentCacheStores) {
    struct Case {
        const char* query;
        bool stored;
    };
    const Case cases[] = {
        {"?Cache-Control=public,%20max-age=60", true},
        {"?Cache-Control=max-age=60,%20PUBLIC", true},
        {"?Expires=-1", true},
        {"?Cache-Control=no-store,%20must-revalidate", false},
        {"?Cache-Control=private", false},
        {"?Cache-Control=public,%20private%3D%22x%22", false},
        {"?Cache-Control=no-cache", false},
        {"?Cache-Control=max-age=0", false},
        {"?Cache-Control=public,%20s-maxage=0", false},
        {"?Pragma=no-cache", false},
        {"?Expires=0", false},
        {"?status=404", false},
        {"?status=301&Location=/elsewhere?status=404", false},
    };
    HttpControl control;
    ASSERT_TRUE(control.componentCache.AddRoot(m_dir.file("cls").c_str()));
    HttpClient client;
    for (const Case& c : cases) {
        std::string url = m_peer.url(std::string("/page") + c.query);
        Fetch first = fetch(client, control, url);
        // A 404 counts as a failed fetch, so the 404 cases are accepted by their status instead of
        // ok.
        ASSERT_TRUE(first.ok || first.status == 404) << c.query;
        Fetch second = fetch(client, control, url);
        EXPECT_EQ(second.body == first.body, c.stored) << c.query;
        EXPECT_EQ(second.fromCache, c.stored) << c.query;
    }
}

// Credentials set for this host and port keep even a response with max-age=600 out of the cache,
// so the second fetch reaches the peer again.
TEST_F(CachePolicyTest, RequestsWithCredentialsAreNotStored) {
    HttpControl control;
    ASSERT_TRUE(control.componentCache.AddRoot(m_dir.file("cls").c_str()));
    control.setCredentials("reader", "secret", "127.0.0.1", m_peer.port(), false);
    HttpClient client;
    std::string url = m_peer.url("/private?Cache-Control=max-age=600");
    Fetch first = fetch(client, control, url);
    ASSERT_TRUE(first.ok);
    Fetch second = fetch(client, control, url);
    EXPECT_NE(second.body, first.body);
    EXPECT_FALSE(second.fromCache);
}

// An HttpControl with no AddRoot call: the fetch itself succeeds but logs the failed store and the
// URL it tried. The next fetch gets a new body and cacheState 0.
TEST_F(CachePolicyTest, WithoutARootNothingIsStoredAndTheStoreSaysSo) {
    HttpControl control;
    HttpClient client;
    RecordingLog log;
    std::string url = m_peer.url("/plain");
    Fetch first = fetch(client, control, url, &log);
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(has(log, "E:No cache roots have been set.  Need to call AddRoot at least once."));
    EXPECT_TRUE(has(log, "E:Cache not updated."));
    EXPECT_TRUE(has(log, "D:UrlToCache=" + url));
    Fetch second = fetch(client, control, url);
    EXPECT_NE(second.body, first.body);
    EXPECT_EQ(second.cacheState, 0);
}

// Each case parses a response header and checks, within 5 seconds, how far ahead computeExpiry
// puts the entry. Expires wins over max-age, and an Expires of -1 falls back to max-age. A quoted
// max-age counts, and a Last-Modified 100 hours back gives 25 hours. With no field the default
// applies: 10080 minutes gives 604800 seconds, but a default of 5 minutes still gives 600.
TEST_F(CachePolicyTest, ExpiryFollowsExpiresMaxAgeLastModifiedAndTheDefault) {
    int64_t now = std::time(nullptr);
    struct Case {
        std::string fields;
        int defaultMinutes;
        double seconds;
    };
    const Case cases[] = {
        {"Expires: " + httpDate(now + 3600) + "\r\nCache-Control: max-age=60", 10080, 3600},
        {"Expires: -1\r\nCache-Control: public, max-age=60", 10080, 60},
        {"Cache-Control: max-age=\"120\", must-revalidate", 10080, 120},
        // Ages too large to add to the clock count as 2^31 seconds; the first was a fuzzer input.
        {"Cache-Control: max-age=99999999999999999999", 10080, 2147483648.0},
        {"Cache-Control: max-age=9223372036854775807", 10080, 2147483648.0},
        {"Cache-Control: max-age=4294967296", 10080, 2147483648.0},
        {"Last-Modified: " + httpDate(now - 100 * 3600), 10080, 25 * 3600},
        {"", 10080, 10080 * 60},
        {"", 5, 600},
    };
    // A zone far from UTC shows any mix of UTC header dates with the local clock.
    const char* oldZone = std::getenv("TZ");
    // The value is copied because setenv may overwrite or free the memory that getenv returned.
    // "XST-5:30" is a POSIX zone five and a half hours east of UTC. Afterwards the old TZ is put
    // back, or removed if there was none, and tzset rereads it.
    std::string savedZone = oldZone != nullptr ? oldZone : "";
    setenv("TZ", "XST-5:30", 1);
    tzset();
    for (const Case& c : cases) {
        HttpControl control;
        control.cacheControl.defaultFreshMinutes = c.defaultMinutes;
        HttpResult result;
        // The status line and the closing blank line make the fields a complete header for parse.
        result.header.parse(("HTTP/1.1 200 OK\r\n" + c.fields + "\r\n\r\n").c_str());
        EXPECT_NEAR(secondsAhead(HttpClient::computeExpiry(control, result)), c.seconds, 5) << c.fields;
    }
    if (oldZone != nullptr) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// useBucketCache sends fetches through the bucket-file cache. Unlike the component cache above, it
// keeps a 404 and returns it from the cache with ok true and status 404.
TEST_F(CachePolicyTest, BucketCacheStoresRedirectsAnd404sAndNegativeEntries) {
    HttpControl control;
    control.useBucketCache = true;
    ASSERT_TRUE(control.bucketCache.addRoot(m_dir.file("caf").c_str()));
    HttpClient client;

    std::string missing = m_peer.url("/missing?status=404");
    Fetch first = fetch(client, control, missing);
    EXPECT_EQ(first.status, 404);
    Fetch second = fetch(client, control, missing);
    EXPECT_TRUE(second.ok);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.status, 404);
    EXPECT_EQ(second.body, first.body);

    // A stored redirect is followed from the cache as well.
    std::string hop = m_peer.url("/hop?status=302&Location=/landing%3Fx%3D1");
    Fetch landed = fetch(client, control, hop);
    ASSERT_TRUE(landed.ok);
    Fetch again = fetch(client, control, hop);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.body, landed.body);
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.fromCache);

    // no-store still bypasses the bucket cache, so the two fetches carry different request
    // numbers.
    std::string noStore = m_peer.url("/n?Cache-Control=no-store");
    EXPECT_NE(fetch(client, control, noStore).body, fetch(client, control, noStore).body);

    // The peer drops /close without answering. That first failure is stored as a negative entry,
    // so the second fetch fails from the cache with cacheState 2 and logs that it found it.
    std::string closing = m_peer.url("/close");
    EXPECT_FALSE(fetch(client, control, closing).ok);
    RecordingLog log;
    Fetch retried = fetch(client, control, closing, &log);
    EXPECT_FALSE(retried.ok);
    EXPECT_EQ(retried.cacheState, 2);
    EXPECT_TRUE(has(log, "E:Found negative cache entry."));

    // While refuseMarkedHosts holds, a marked host is refused and the refusal is logged. With it
    // off the fetch goes through, and the host's answer clears the mark: lookupDns still succeeds
    // but reports it unmarked.
    control.bucketCache.markHost("127.0.0.1");
    RecordingLog refused;
    EXPECT_FALSE(fetch(client, control, m_peer.url("/fresh"), &refused).ok);
    EXPECT_TRUE(has(refused, "E:Domain name is marked as invalid in the cache."));
    control.cacheControl.refuseMarkedHosts = false;
    EXPECT_TRUE(fetch(client, control, m_peer.url("/fresh")).ok);
    bool marked = true;
    ASSERT_TRUE(control.bucketCache.lookupDns("127.0.0.1", marked));
    EXPECT_FALSE(marked);  // the host answered, so its mark is gone
}

// Every byte of the files under `directory`, one after another.
std::string filesBytes(const std::string& directory) {
    // Appends each path before the file's bytes, so a credential in a file or directory name is
    // caught as well as one inside a file. A missing directory gives an empty string, which the
    // test reads as nothing stored.
    std::string bytes;
    if (!std::filesystem::exists(directory)) return bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        bytes += entry.path().string();
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return bytes;
}

// A URL with a user name and password, fetched directly, reached by a redirect, or failing: in
// both caches it is stored under the URL without them, nothing in the cache files or the log
// holds them, and the entry is found again with and without them.
TEST_F(CachePolicyTest, UserInformationNeverReachesTheCachesOrTheirLog) {
    // Each row gets its own root and its own path ("/b0", "/b1" and so on), so no row can find an
    // entry from an earlier one. The failing row uses "/close" to produce a negative entry.
    enum class Route { Direct, Redirect, Failing };
    struct Case {
        const char* name;
        bool bucket;
        Route route;
    };
    const Case cases[] = {
        {"component cache, direct", false, Route::Direct},
        {"component cache, after a redirect", false, Route::Redirect},
        {"bucket cache, direct", true, Route::Direct},
        {"bucket cache, after a redirect", true, Route::Redirect},
        {"bucket cache, negative entry", true, Route::Failing},
    };
    const std::string authority = "127.0.0.1:" + std::to_string(m_peer.port());
    int row = 0;
    for (const Case& c : cases) {
        const std::string root = m_dir.file("root" + std::to_string(row));
        const std::string path = c.route == Route::Failing ? "/close" : "/b" + std::to_string(row);
        ++row;
        const std::string plainUrl = "http://" + authority + path;
        const std::string secretUrl = "http://user:s3cret@" + authority + path;
        // The credential URL is percent-encoded into the query so the peer decodes it and sends it
        // whole as the Location header.
        const std::string redirect =
            m_peer.url("/a" + path + "?status=302&Location=" + testsupport::percentEncoded(secretUrl));
        const std::string requested = c.route == Route::Redirect ? redirect : secretUrl;
        HttpControl control;
        control.useBucketCache = c.bucket;
        ASSERT_TRUE(c.bucket ? control.bucketCache.addRoot(root.c_str())
                             : control.componentCache.AddRoot(root.c_str()));
        HttpClient client;
        RecordingLog log;
        Fetch first = fetch(client, control, requested, &log);
        EXPECT_EQ(first.ok, c.route != Route::Failing) << c.name;

        // No log line may hold the password or "user:", whatever route the fetch took.
        for (const std::string& entry : log.entries()) {
            EXPECT_EQ(entry.find("s3cret"), std::string::npos) << c.name << ": " << entry;
            EXPECT_EQ(entry.find("user:"), std::string::npos) << c.name << ": " << entry;
        }
        const std::string stored = filesBytes(root);
        EXPECT_FALSE(stored.empty()) << c.name;
        EXPECT_EQ(stored.find("user:s3cret"), std::string::npos) << c.name;
        // The record must be found under the plain URL, since the entry is filed under the URL
        // with its user information removed.
        CacheDirRecord record;
        EXPECT_TRUE(c.bucket ? control.bucketCache.readDirRecord(plainUrl.c_str(), record)
                             : control.componentCache.isCached(StringBuffer(plainUrl.c_str())))
            << c.name;

        // The URL as requested, with credentials and without them must all reach the same entry.
        // For the failing row that is the negative entry, and the log names the plain URL.
        for (const std::string& again : {requested, secretUrl, plainUrl}) {
            RecordingLog againLog;
            Fetch second = fetch(client, control, again, &againLog);
            if (c.route == Route::Failing) {
                EXPECT_EQ(second.cacheState, 2) << c.name << ": " << again;
                EXPECT_TRUE(has(againLog, "E:Found negative cache entry.")) << c.name << ": " << again;
                EXPECT_TRUE(has(againLog, "D:url=" + plainUrl)) << c.name << ": " << again;
            } else {
                EXPECT_TRUE(second.fromCache) << c.name << ": " << again;
                EXPECT_EQ(second.body, first.body) << c.name << ": " << again;
            }
        }
    }
}

// Nothing is marked before the first failure, so it logs no mark message; the failure then marks
// the host, and the second fetch is refused by that mark. clearHostOverrides removes the override
// for later tests.
TEST_F(CachePolicyTest, AFailedNameLookupMarksTheHost) {
    HttpControl control;
    control.useBucketCache = true;
    ASSERT_TRUE(control.bucketCache.addRoot(m_dir.file("caf").c_str()));
    platform::setHostUnresolvable("nowhere.test");
    HttpClient client;
    std::string url = "http://nowhere.test:" + std::to_string(m_peer.port()) + "/";
    RecordingLog first;
    EXPECT_FALSE(fetch(client, control, url, &first).ok);
    EXPECT_FALSE(has(first, "E:Domain name is marked as invalid in the cache."));
    RecordingLog second;
    EXPECT_FALSE(fetch(client, control, url, &second).ok);
    EXPECT_TRUE(has(second, "E:Domain name is marked as invalid in the cache."));
    platform::clearHostOverrides();
}

// A name that does not resolve is reported and marked the same way whether the URL asks for TLS
// or not, on the kept connection and on a connection of the fetch's own.
TEST_F(CachePolicyTest, AFailedNameLookupIsReportedAndMarkedForEitherScheme) {
    // The kept-connection rows expect the lookup message with a second trailing dot, the others
    // with one. Either way "Cannot get host by name." is logged and the host ends up marked.
    struct Case {
        const char* scheme;
        bool keepAlive;
        const char* logged;
    } const cases[] = {
        {"http", true, "E:Domain name lookup failed.."},
        {"http", false, "E:Domain name lookup failed."},
        {"https", true, "E:Domain name lookup failed.."},
        {"https", false, "E:Domain name lookup failed."},
    };
    platform::setHostUnresolvable("nowhere.test");
    for (const Case& c : cases) {
        const std::string name = std::string(c.scheme) + (c.keepAlive ? " kept" : " own");
        HttpControl control;
        control.useBucketCache = true;
        // &c - cases is the row's index, which gives each row its own root, so a mark left by one
        // row cannot satisfy the next.
        ASSERT_TRUE(control.bucketCache.addRoot(m_dir.file("caf-" + std::to_string(&c - cases)).c_str()));
        HttpClient client;
        HttpResult result;
        DataBuffer body;
        RecordingLog log;
        const std::string url = std::string(c.scheme) + "://nowhere.test/";
        EXPECT_FALSE(client.getUrl(url.c_str(), 0, c.keepAlive, control, body, result, log)) << name;
        EXPECT_TRUE(has(log, "E:Cannot get host by name.")) << name;
        EXPECT_TRUE(has(log, c.logged)) << name;
        bool marked = false;
        EXPECT_TRUE(control.bucketCache.lookupDns("nowhere.test", marked)) << name;
        EXPECT_TRUE(marked) << name;
    }
    platform::clearHostOverrides();
}

class NginxRevalidationTest : public ::testing::Test {
protected:
    // Skips when nginx is missing. The log format records each request's URI, its status and the
    // If-None-Match and If-Modified-Since it carried. ETags are off under /dated/, so those pages
    // can only be revalidated by date.
    void SetUp() override {
        if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_dir.ok());
        m_nginx.writeFile("tagged/page.html", "<p>tagged</p>");
        m_nginx.writeFile("dated/page.html", "<p>dated</p>");
        ASSERT_TRUE(m_nginx.start(R"(
  log_format statuses '$request_uri $status [$http_if_none_match] [$http_if_modified_since]';
  server {
    listen 127.0.0.1:{PORT};
    root {ROOT};
    access_log {DIR}logs/statuses.log statuses;
    location /dated/ { etag off; }
  }
)"));
        // Every entry is stale at once, so each later GET revalidates.
        m_control.cacheControl.lastModifiedPercent = 0;
        m_control.cacheControl.defaultFreshMinutes = 0;
        ASSERT_TRUE(m_control.componentCache.AddRoot(m_dir.file("cls").c_str()));
    }
    // The status log once it holds every one of `lines`.
    std::string statusesWith(const std::vector<std::string>& lines) const {
        return m_nginx.logWhen("statuses.log", [&](const std::string& log) {
            return std::all_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return log.find(line) != std::string::npos; });
        });
    }
    ScratchDir m_dir;
    NginxPeer m_nginx;
    HttpControl m_control;
};

// Moves both files' modification times 100 hours back. Each page is fetched twice: the stale entry
// is revalidated, the 304 refreshes its expiry, and the caller gets the cached body with status
// 200.
TEST_F(NginxRevalidationTest, EtagAndLastModifiedRevalidateWith304) {
    // Old modification times keep the Last-Modified rule from making the entries fresh.
    for (const char* page : {"tagged/page.html", "dated/page.html"}) {
        std::filesystem::last_write_time(m_nginx.root() + "/" + page,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(100));
    }
    m_control.cacheControl.lastModifiedPercent = 0;
    HttpClient client;
    for (const char* page : {"/tagged/page.html", "/dated/page.html"}) {
        std::string url = m_nginx.url(page);
        Fetch first = fetch(client, m_control, url);
        ASSERT_TRUE(first.ok) << page;
        EXPECT_FALSE(first.fromCache);
        RecordingLog log;
        Fetch second = fetch(client, m_control, url, &log);
        ASSERT_TRUE(second.ok) << page;
        EXPECT_TRUE(second.fromCache) << page;
        EXPECT_EQ(second.status, 200) << page;
        EXPECT_EQ(second.body, first.body) << page;
        EXPECT_TRUE(has(log, "I:Cache entry expired.")) << page;
        EXPECT_TRUE(has(log, "I:Updating cache entry with new expiration.")) << page;
    }
    // Without an ETag the validator is the page's own Last-Modified date.
    struct stat info {};
    ASSERT_EQ(stat((m_nginx.root() + "/dated/page.html").c_str(), &info), 0);
    // nginx writes a double quote inside a log value as \x22, so this matches an If-None-Match
    // that starts with an ETag's quote. The dated page sends no If-None-Match ("-") and an
    // If-Modified-Since equal to the file's modification time written as an HTTP date.
    const std::string tagged = "/tagged/page.html 304 [\\x22";
    const std::string dated = "/dated/page.html 304 [-] [" + httpDate(info.st_mtime) + "]";
    std::string log = statusesWith({tagged, dated});
    EXPECT_NE(log.find(tagged), std::string::npos) << log;
    EXPECT_NE(log.find(dated), std::string::npos) << log;
}

}  // namespace
