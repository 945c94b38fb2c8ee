// InflateBench.cpp: InflateState2 against zlib's inflate() on the same raw deflate streams.
//
// Two 20 MB inputs, HTML-like text and mixed binary (random stretches, runs, small alphabets
// and long-distance copies), are compressed once by zlib at level 6. Each iteration decodes
// the stream with both: ours through the road the gzip reader uses (a FileDataSink over an
// OutputDataBuffer), zlib's in one inflate() call into a flat block. Both outputs are
// reserved beforehand, so neither side's time includes growing its buffer. The counter
// "ratio" is our time / zlib's (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "compression/FileDataSink.h"
#include "compression/InflateState2.h"
#include "compression/OutputDataBuffer.h"
#include "core/DataBuffer.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kInputSize = 20u << 20;

Bytes htmlText() { return bench::markupText(kInputSize); }

Bytes mixedBinary() { return bench::mixedBinary(kInputSize); }

Bytes rawDeflate(const Bytes& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Case {
    Bytes original;
    Bytes stream;
};

const Case& htmlCase() {
    static const Case c = [] {
        Bytes data = htmlText();
        Bytes stream = rawDeflate(data);
        return Case{std::move(data), std::move(stream)};
    }();
    return c;
}

const Case& binaryCase() {
    static const Case c = [] {
        Bytes data = mixedBinary();
        Bytes stream = rawDeflate(data);
        return Case{std::move(data), std::move(stream)};
    }();
    return c;
}

bool oursInto(const Bytes& stream, DataBuffer& out) {
    out.clear();
    OutputDataBuffer output(&out);
    FileDataSink sink;
    sink.setOutput(&output);
    InflateState2 inflater;
    inflater.setSink(&sink);
    return inflater.inflate(stream.data(), uint32_t(stream.size())) == InflateState2::Status::Complete;
}

bool zlibInto(const Bytes& stream, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

void inflateVsZlib(benchmark::State& state, const Case& c) {
    DataBuffer ours;
    ours.ensureCapacity(uint32_t(c.original.size() + 64));
    Bytes reference(c.original.size());
    // Both must decode the stream right before their times mean anything.
    if (!oursInto(c.stream, ours) || ours.getSize() != c.original.size() ||
        std::memcmp(ours.getData(), c.original.data(), c.original.size()) != 0 || !zlibInto(c.stream, reference) ||
        reference != c.original) {
        state.SkipWithError("a decoder got the stream wrong");
        return;
    }
    bench::timePair(
        state, [&] { benchmark::DoNotOptimize(oursInto(c.stream, ours)); },
        [&] { benchmark::DoNotOptimize(zlibInto(c.stream, reference)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.original.size()));
    state.counters["compressed_MB"] = double(c.stream.size()) / 1e6;
}

void BM_InflateHtmlVsZlib(benchmark::State& state) { inflateVsZlib(state, htmlCase()); }
void BM_InflateBinaryVsZlib(benchmark::State& state) { inflateVsZlib(state, binaryCase()); }

}  // namespace

BENCHMARK(BM_InflateHtmlVsZlib)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateBinaryVsZlib)->UseManualTime()->Unit(benchmark::kMillisecond);
