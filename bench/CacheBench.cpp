// CacheBench.cpp: a GET of a 1 MB page answered from the disk caches against the same GET from
// loopback nginx without a cache, turn by turn. The counter "ratio" is the cached time over the
// uncached one (below 0.2: the cache is at least 5 times faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/PairTiming.h"
#include "core/DataBuffer.h"
#include "core/LogNull.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/ScratchDir.h"

namespace {

constexpr size_t kPageSize = 1024 * 1024;

struct Site {
    NginxPeer nginx;
    ScratchDir cacheDir;
    bool ok = false;

    Site() {
        std::string page;
        for (int i = 0; page.size() < kPageSize; ++i) {
            page += "<p>paragraph " + std::to_string(i) + " of the page</p>\n";
        }
        page.resize(kPageSize);
        nginx.writeFile("page.html", page);
        ok = cacheDir.ok() && nginx.start(R"(
  server {
    listen 127.0.0.1:{PORT};
    root {ROOT};
    access_log off;
    expires 1h;
  })");
    }
};

Site& site() {
    static Site instance;
    return instance;
}

// `expectCached`: 1 from the cache, 0 from the network, -1 either.
void getOnce(HttpClient& client, HttpControl& control, int expectCached) {
    DataBuffer body;
    HttpResult result;
    LogNull log;
    std::string url = site().nginx.url("/page.html");
    if (!client.getUrlWithRetry(url.c_str(), control, body, result, log) || body.getSize() != kPageSize ||
        (expectCached >= 0 && result.fromCache != (expectCached == 1))) {
        std::fprintf(stderr, "GET %s: status %d, %u bytes, from cache %d\n", url.c_str(),
                     result.header.getStatusCode(), body.getSize(), result.fromCache ? 1 : 0);
        std::abort();
    }
}

void cachedAgainstNetwork(benchmark::State& state, bool bucketCache) {
    if (!site().ok) {
        state.SkipWithError("nginx did not start");
        return;
    }
    HttpControl cached;
    cached.useBucketCache = bucketCache;
    std::string root = site().cacheDir.file(bucketCache ? "caf" : "cls");
    bool rooted = bucketCache ? cached.bucketCache.addRoot(root.c_str()) : cached.componentCache.AddRoot(root.c_str());
    if (!rooted) std::abort();
    HttpControl uncached;
    uncached.cacheControl.updateCache = false;
    uncached.cacheControl.fetchFromCache = false;
    HttpClient cachedClient;
    HttpClient networkClient;
    getOnce(cachedClient, cached, -1);  // fills the cache on the first run
    bench::timePair(
        state, [&] { getOnce(cachedClient, cached, 1); }, [&] { getOnce(networkClient, uncached, 0); });
}

void BM_ComponentCacheGet(benchmark::State& state) { cachedAgainstNetwork(state, false); }
void BM_BucketCacheGet(benchmark::State& state) { cachedAgainstNetwork(state, true); }

BENCHMARK(BM_ComponentCacheGet)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BucketCacheGet)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
