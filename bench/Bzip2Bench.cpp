// Bzip2Bench.cpp: TolvaneBzip2 against libbzip2's one-call functions on the same 4 MiB of text.
//
// Each iteration times both, one after the other and in alternating order, so that clock
// changes and cache warmth hit them alike; both sides allocate and free their output inside the
// timed region. The reported time is ours; the counter
// "ratio" is our time / libbzip2's time (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "compression/TolvaneBzip2.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kHeaderSize = 8;

// Word text with some noise, so that blocks neither collapse nor stay incompressible.
const std::vector<unsigned char>& input() {
    static const std::vector<unsigned char> bytes = [] {
        static const char* const kWords[] = {"bookmark", "tag", "the", "quill", "mark", "of", "page", "service",
                                             "title", "and", "link", "cache", "stream", "buffer", "a", "note"};
        std::vector<unsigned char> data;
        std::mt19937 rng(108);
        while (data.size() < (4u << 20)) {
            const char* word = kWords[rng() % std::size(kWords)];
            data.insert(data.end(), word, word + std::strlen(word));
            data.push_back(rng() % 13 == 0 ? static_cast<unsigned char>(rng()) : ' ');
        }
        return data;
    }();
    return bytes;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void fill(DataBuffer& buffer, const std::vector<unsigned char>& bytes) {
    buffer.appendExact(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void report(benchmark::State& state, double ours, double reference) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input().size()));
    state.counters["ratio"] = ours / reference;
    state.counters["libbz2_ms"] = reference * 1000 / double(state.iterations());
}

// libbzip2 with the same settings as the compressed buffer format; returns the stream size.
unsigned int referenceCompress(const std::vector<unsigned char>& data) {
    unsigned int room = static_cast<unsigned int>(data.size() + data.size() / 99 + 800);
    char* out = static_cast<char*>(std::malloc(room));
    int rc = BZ2_bzBuffToBuffCompress(out, &room, const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                      static_cast<unsigned int>(data.size()), 3, 0, 0);
    benchmark::DoNotOptimize(out);
    std::free(out);
    return rc == BZ_OK ? room : 0;
}

// libbzip2 into a block of stored length + 20 bytes; returns the number of bytes produced.
unsigned int referenceDecompress(const DataBuffer& packed, uint32_t stored) {
    unsigned int room = stored + 20;
    char* out = static_cast<char*>(std::malloc(room));
    int rc = BZ2_bzBuffToBuffDecompress(out, &room, reinterpret_cast<char*>(packed.getData() + kHeaderSize),
                                        packed.getSize() - kHeaderSize, 0, 0);
    benchmark::DoNotOptimize(out);
    std::free(out);
    return rc == BZ_OK ? room : 0;
}

// Runs both sides, alternating which goes first so that neither always meets a warmer cache;
// adds each side's time and returns ours.
template <typename Ours, typename Reference>
double timePair(bool oursFirst, Ours ours, Reference reference, double& ourTotal, double& referenceTotal) {
    double ourTime = 0;
    for (int turn = 0; turn < 2; ++turn) {
        auto start = Clock::now();
        if ((turn == 0) == oursFirst) {
            ours();
            ourTime = secondsSince(start);
        } else {
            reference();
            referenceTotal += secondsSince(start);
        }
    }
    ourTotal += ourTime;
    return ourTime;
}

void BM_CompressVsLibbz2(benchmark::State& state) {
    const auto& data = input();
    DataBuffer in;
    fill(in, data);
    double ours = 0, reference = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        uint32_t ourSize = 0;
        unsigned int streamSize = 0;
        auto runOurs = [&] {
            DataBuffer out;
            TolvaneBzip2().compress(in, out);
            ourSize = out.getSize();
        };
        double ourTime = timePair(oursFirst, runOurs, [&] { streamSize = referenceCompress(data); }, ours, reference);
        if (ourSize != streamSize + kHeaderSize) state.SkipWithError("stream size differs from libbzip2");
        state.SetIterationTime(ourTime);
        oursFirst = !oursFirst;
    }
    report(state, ours, reference);
}

void BM_DecompressVsLibbz2(benchmark::State& state) {
    const auto& data = input();
    DataBuffer in, packed;
    fill(in, data);
    TolvaneBzip2().compress(in, packed);
    double ours = 0, reference = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        bool ok = false;
        uint32_t ourSize = 0;
        unsigned int produced = 0;
        auto runOurs = [&] {
            DataBuffer out;
            ok = TolvaneBzip2().decompress(packed, out);
            ourSize = out.getSize();
        };
        auto runReference = [&] { produced = referenceDecompress(packed, static_cast<uint32_t>(data.size())); };
        double ourTime = timePair(oursFirst, runOurs, runReference, ours, reference);
        if (!ok || ourSize != produced || produced != data.size()) state.SkipWithError("output differs from libbzip2");
        state.SetIterationTime(ourTime);
        oursFirst = !oursFirst;
    }
    report(state, ours, reference);
}

}  // namespace

BENCHMARK(BM_CompressVsLibbz2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressVsLibbz2)->UseManualTime()->Unit(benchmark::kMillisecond);
