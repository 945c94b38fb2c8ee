// HttpGetBench.cpp: fetching from loopback nginx through HttpMan against curl on the same URLs:
// a 50 MB file over plain HTTP and over TLS, and a 10 MB text sent chunked with gzip. The
// counter "ratio" is our time over curl's (below 1: we are faster); "peak_over_body" is the
// growth of the process's peak memory during one 50 MB fetch, over the body's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/PairTiming.h"
#include "http/HttpMan.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/TestPki.h"

namespace {

constexpr size_t kLargeFile = 50u * 1024 * 1024;
constexpr size_t kTextFile = 10u * 1024 * 1024;

struct Site {
    TestPki pki;
    NginxPeer nginx;
    bool ok = false;

    Site() {
        pki.makeRoot("root", "Quillmark Bench Root");
        pki.makeServer("server", "IP:127.0.0.1", "root");
        setenv("SSL_CERT_FILE", pki.pem("root").c_str(), 1);
        std::filesystem::copy_file(pki.pem("server"), nginx.dir() + "server.pem");
        std::filesystem::copy_file(pki.key("server"), nginx.dir() + "server.key");
        std::string large(kLargeFile, '\0');
        for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + (i * 7919 % 26));
        nginx.writeFile("large.txt", large);
        std::string text;
        for (int i = 0; text.size() < kTextFile; ++i) text += "row " + std::to_string(i) + " of a compressible page\n";
        nginx.writeFile("page.txt", text);
        ok = pki.ok() && nginx.start(R"(
  server {
    listen 127.0.0.1:{PORT};
    listen 127.0.0.1:{TLSPORT} ssl;
    ssl_certificate {DIR}server.pem;
    ssl_certificate_key {DIR}server.key;
    root {ROOT};
    access_log off;
    gzip on;
    gzip_types text/plain;
  })");
    }

    std::string plainUrl(const char* path) const { return nginx.url(path); }
    std::string tlsUrl(const char* path) const { return nginx.tlsUrl("127.0.0.1", path); }
};

Site& site() {
    static Site instance;
    return instance;
}

bool fetchWithHttpMan(const std::string& url, bool gzip) {
    HttpMan http;
    http.getControl().useFirefoxHeaderSet = gzip;
    StringBuffer page;
    return http.QuickGetHtml(url.c_str(), page) && page.getSize() > 0;
}

void fetchWithCurl(const std::string& url, bool gzip) {
    std::string command = "curl -s -o /dev/null " + std::string(gzip ? "--compressed " : "") + "--cacert '" +
                          site().pki.pem("root") + "' '" + url + "'";
    if (std::system(command.c_str()) != 0) std::abort();
}

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

void runPair(benchmark::State& state, const std::string& url, bool gzip) {
    if (!site().ok) {
        state.SkipWithError("nginx did not start");
        return;
    }
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(fetchWithHttpMan(url, gzip)); }, [&] { fetchWithCurl(url, gzip); });
}

// Peak memory of one more fetch of the 50 MB file: the high-water mark is reset first.
void countPeak(benchmark::State& state, const std::string& url) {
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = statusKilobytes("VmRSS:");
    fetchWithHttpMan(url, false);
    long peak = statusKilobytes("VmHWM:");
    state.counters["peak_over_body"] = double(peak - before) * 1024.0 / double(kLargeFile);
}

void BM_Plain50MB(benchmark::State& state) {
    runPair(state, site().plainUrl("/large.txt"), false);
    countPeak(state, site().plainUrl("/large.txt"));
}

void BM_Tls50MB(benchmark::State& state) {
    runPair(state, site().tlsUrl("/large.txt"), false);
    countPeak(state, site().tlsUrl("/large.txt"));
}

void BM_ChunkedGzip10MB(benchmark::State& state) { runPair(state, site().plainUrl("/page.txt"), true); }

}  // namespace

BENCHMARK(BM_Plain50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Tls50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ChunkedGzip10MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
