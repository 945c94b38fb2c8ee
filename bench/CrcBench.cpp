// CrcBench.cpp: ZipCRC::crcOfBuffer against zlib's crc32 on the same 64 MiB of random bytes.
//
// Each iteration times both, one after the other, so that clock changes hit them alike. The
// reported time is ours; the counter "ratio" is our time / zlib's time (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <vector>

#include "core/ZipCRC.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void BM_ZipCrcVsZlib(benchmark::State& state) {
    const auto& data = input();
    const auto count = static_cast<uint32_t>(data.size());
    ZipCRC crc;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        uint32_t ourValue = crc.crcOfBuffer(data.data(), count);
        double ourTime = secondsSince(start);
        start = Clock::now();
        auto zlibValue = static_cast<uint32_t>(crc32_z(0, data.data(), data.size()));
        reference += secondsSince(start);
        benchmark::DoNotOptimize(ourValue);
        benchmark::DoNotOptimize(zlibValue);
        if (ourValue != zlibValue) state.SkipWithError("CRC differs from zlib");
        ours += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
    state.counters["ratio"] = ours / reference;
    state.counters["zlib_ms"] = reference * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_ZipCrcVsZlib)->UseManualTime()->Unit(benchmark::kMillisecond);
