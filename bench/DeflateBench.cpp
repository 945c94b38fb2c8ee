// DeflateBench.cpp: ZeeStream against zlib's deflate() at levels 1, 6 and 9 on the same input.
//
// Two 20 MB inputs, word text with numbers and markup, and mixed binary (random stretches,
// runs, small alphabets and long-distance copies), are compressed by both as raw deflate with a
// 32 KB window, each in one call into a flat block reserved beforehand. The counter "ratio" is
// our time / zlib's (below 1: we are faster); "size_ratio" is our output size / zlib's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "compression/InflateState2.h"
#include "compression/DataSink.h"
#include "compression/ZeeStream.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kInputSize = 20u << 20;

Bytes wordText() { return bench::markupText(kInputSize, 2023); }

Bytes mixedBinary() { return bench::mixedBinary(kInputSize, 2024); }

const Bytes& textInput() {
    static const Bytes data = wordText();
    return data;
}

const Bytes& binaryInput() {
    static const Bytes data = mixedBinary();
    return data;
}

size_t oursInto(const Bytes& data, Bytes& out, int level) {
    ZeeStream stream(level);
    stream.m_nextIn = data.data();
    stream.m_availIn = static_cast<uint32_t>(data.size());
    stream.m_nextOut = out.data();
    stream.m_availOut = static_cast<uint32_t>(out.size());
    bool end = false;
    while (!end && stream.m_availOut > 0)
        if (!stream.deflate(true, &end)) return 0;
    return end ? static_cast<size_t>(stream.m_totalOut) : 0;
}

size_t zlibInto(const Bytes& data, Bytes& out, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    size_t size = z.total_out;
    deflateEnd(&z);
    return result == Z_STREAM_END ? size : 0;
}

class CountingSink : public DataSink {
public:
    explicit CountingSink(const Bytes& expected) : m_expected(expected) {}
    bool write(const void* data, uint32_t n) override {
        if (m_at + n > m_expected.size() || std::memcmp(m_expected.data() + m_at, data, n) != 0) m_same = false;
        m_at += n;
        return true;
    }
    bool room(uint32_t* out) override {
        if (out) *out = kUnlimitedRoom;
        return true;
    }
    bool matches() const { return m_same && m_at == m_expected.size(); }

private:
    const Bytes& m_expected;
    size_t m_at = 0;
    bool m_same = true;
};

// Our stream must inflate to the input before its time means anything.
bool restores(const Bytes& stream, size_t size, const Bytes& original) {
    CountingSink sink(original);
    InflateState2 inflater;
    inflater.setSink(&sink);
    return inflater.inflate(stream.data(), static_cast<uint32_t>(size)) == InflateState2::Status::Complete && sink.matches();
}

void deflateVsZlib(benchmark::State& state, const Bytes& data) {
    int level = static_cast<int>(state.range(0));
    Bytes ours(data.size() + data.size() / 8 + 4096);
    Bytes reference(ours.size());
    size_t ourSize = oursInto(data, ours, level);
    size_t referenceSize = zlibInto(data, reference, level);
    if (ourSize == 0 || referenceSize == 0 || !restores(ours, ourSize, data)) {
        state.SkipWithError("a compressor failed or our stream does not restore the input");
        return;
    }
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(oursInto(data, ours, level)); },
        [&] { benchmark::DoNotOptimize(zlibInto(data, reference, level)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["size_ratio"] = double(ourSize) / double(referenceSize);
    state.counters["compressed_MB"] = double(ourSize) / 1e6;
}

void BM_DeflateTextVsZlib(benchmark::State& state) { deflateVsZlib(state, textInput()); }
void BM_DeflateBinaryVsZlib(benchmark::State& state) { deflateVsZlib(state, binaryInput()); }

}  // namespace

BENCHMARK(BM_DeflateTextVsZlib)->Arg(1)->Arg(6)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateBinaryVsZlib)->Arg(1)->Arg(6)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond);
