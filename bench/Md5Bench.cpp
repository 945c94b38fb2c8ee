// Md5Bench.cpp: DigestMD5 against OpenSSL's MD5 on the same 64 MiB of random bytes.
//
// Each iteration times both, one after the other, so that clock changes hit them alike. The
// reported time is ours; the counter "ratio" is our time / OpenSSL's time (below 1: we are
// faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <random>
#include <vector>

#include "core/DigestMD5.h"

namespace {

using Clock = std::chrono::steady_clock;
using Digest = std::array<unsigned char, 16>;

const std::vector<unsigned char>& input() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> data(64u << 20);
        std::mt19937 rng(42);
        for (auto& byte : data) byte = static_cast<unsigned char>(rng());
        return data;
    }();
    return bytes;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_DigestMd5VsOpenSsl(benchmark::State& state) {
    const auto& data = input();
    const auto count = static_cast<uint32_t>(data.size());
    double ours = 0, reference = 0;
    for (auto _ : state) {
        Digest ourDigest{}, sslDigest{};
        auto start = Clock::now();
        DigestMD5().digestRaw(data.data(), count, ourDigest.data());
        double ourTime = secondsSince(start);
        start = Clock::now();
        EVP_Digest(data.data(), data.size(), sslDigest.data(), nullptr, EVP_md5(), nullptr);
        reference += secondsSince(start);
        benchmark::DoNotOptimize(ourDigest);
        benchmark::DoNotOptimize(sslDigest);
        if (ourDigest != sslDigest) state.SkipWithError("digest differs from OpenSSL");
        ours += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
    state.counters["ratio"] = ours / reference;
    state.counters["openssl_ms"] = reference * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_DigestMd5VsOpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond);
