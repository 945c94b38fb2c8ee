// Base64Bench.cpp: ContentCoding's base64 encoder and strict decoder against OpenSSL's
// EVP_EncodeBlock and EVP_DecodeBlock on the same 50 MB of random bytes.
//
// Each iteration times both, one after the other, so that clock changes hit them alike. Both
// write into output that earlier iterations have already touched: our StringBuffer and
// DataBuffer are cleared and reused (an empty DataBuffer lets the decoder write into its block),
// OpenSSL gets blocks allocated once. The reported time is ours; the counter "ratio" is our
// time / OpenSSL's time (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "charset/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kInputSize = 50u * 1000 * 1000;

const std::vector<unsigned char>& input() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> data(kInputSize);
        std::mt19937 rng(42);
        for (auto& byte : data) byte = static_cast<unsigned char>(rng());
        return data;
    }();
    return bytes;
}

// The base64 text of the input, as OpenSSL writes it.
const std::vector<unsigned char>& encodedInput() {
    static const std::vector<unsigned char> text = [] {
        const auto& data = input();
        std::vector<unsigned char> out((data.size() + 2) / 3 * 4 + 1);
        int length = EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
        out.resize(static_cast<size_t>(length));
        return out;
    }();
    return text;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_EncodeVsOpenSSL(benchmark::State& state) {
    const auto& data = input();
    const auto& expected = encodedInput();
    std::vector<unsigned char> reference(expected.size() + 1);
    StringBuffer ours;
    ContentCoding coding;
    double ourTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        ours.clear();
        auto start = Clock::now();
        bool ok = coding.encodeBase64(data.data(), static_cast<int64_t>(data.size()), ours);
        double ourTime = secondsSince(start);
        start = Clock::now();
        int length = EVP_EncodeBlock(reference.data(), data.data(), static_cast<int>(data.size()));
        referenceTotal += secondsSince(start);
        benchmark::DoNotOptimize(ours.getString());
        benchmark::DoNotOptimize(reference.data());
        if (!ok || ours.getSize() != length || std::memcmp(ours.getString(), reference.data(), expected.size()) != 0)
            state.SkipWithError("base64 text differs from OpenSSL's");
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["ratio"] = ourTotal / referenceTotal;
    state.counters["openssl_ms"] = referenceTotal * 1000 / double(state.iterations());
}

void BM_DecodeVsOpenSSL(benchmark::State& state) {
    const auto& data = input();
    const auto& text = encodedInput();
    std::vector<unsigned char> reference(text.size() / 4 * 3 + 3);
    DataBuffer ours;
    ContentCoding coding;
    double ourTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        ours.clear();
        auto start = Clock::now();
        bool ok = coding.decodeBase64(reinterpret_cast<const char*>(text.data()), static_cast<int64_t>(text.size()), ours);
        double ourTime = secondsSince(start);
        start = Clock::now();
        int length = EVP_DecodeBlock(reference.data(), text.data(), static_cast<int>(text.size()));
        referenceTotal += secondsSince(start);
        benchmark::DoNotOptimize(ours.getData());
        benchmark::DoNotOptimize(reference.data());
        // OpenSSL counts the zero bytes that stand for the padding; the data part must agree.
        if (!ok || length < 0 || ours.getSize() != data.size() ||
            std::memcmp(ours.getData(), reference.data(), data.size()) != 0 ||
            std::memcmp(ours.getData(), data.data(), data.size()) != 0)
            state.SkipWithError("decoded bytes differ from OpenSSL's");
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio"] = ourTotal / referenceTotal;
    state.counters["openssl_ms"] = referenceTotal * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_EncodeVsOpenSSL)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsOpenSSL)->UseManualTime()->Unit(benchmark::kMillisecond);
