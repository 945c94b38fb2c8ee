// PageTextBench.cpp: reading a 4 MiB page of 7-bit bytes as text through
// HttpConnPool::decodePageText, labelled as older English pages often are (Content-Type
// "us-ascii", or a meta tag naming "iso-8859-1") or as Chinese sites label theirs (Content-Type
// "gb18030", read through the GBK table, or "hz-gb-2312", which has no table and reads as
// windows-1252), against the same page without a label. Every one of these reads each 7-bit
// byte as itself, so the labelled page should cost what the unlabelled one does: the counter
// "ratio" is the labelled page's time over the unlabelled one's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "http/HttpConnPool.h"
#include "http/HttpResult.h"

namespace {

constexpr size_t kPageSize = 4u * 1024 * 1024;

struct Shape {
    HttpResult result;
    DataBuffer body;

    Shape(const char* contentType, const std::string& head) {
        const std::string status = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + contentType + "\r\n\r\n";
        result.header.parse(status.c_str());
        const std::vector<unsigned char> text = bench::markupText(kPageSize - head.size());
        body.append(head.data(), static_cast<uint32_t>(head.size()));
        body.append(text.data(), static_cast<uint32_t>(text.size()));
    }
};

const std::string kPlainHead = "<html><head><title>An older English page</title>";

const Shape& unlabelled() {
    static const Shape shape("text/html", kPlainHead);
    return shape;
}

void readPage(const Shape& shape) {
    StringBuffer text;
    HttpConnPool::decodePageText(shape.body, shape.result, text);
    benchmark::DoNotOptimize(text.getString());
}

void runAgainstUnlabelled(benchmark::State& state, const Shape& labelled) {
    bench::timePair(state, [&] { readPage(labelled); }, [] { readPage(unlabelled()); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageSize));
}

void BM_ContentTypeUsAscii(benchmark::State& state) {
    static const Shape shape("text/html; charset=us-ascii", kPlainHead);
    runAgainstUnlabelled(state, shape);
}

void BM_MetaIso88591(benchmark::State& state) {
    static const Shape shape(
        "text/html", kPlainHead + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">");
    runAgainstUnlabelled(state, shape);
}

void BM_ContentTypeGb18030(benchmark::State& state) {
    static const Shape shape("text/html; charset=gb18030", kPlainHead);
    runAgainstUnlabelled(state, shape);
}

void BM_ContentTypeHzGb2312(benchmark::State& state) {
    static const Shape shape("text/html; charset=hz-gb-2312", kPlainHead);
    runAgainstUnlabelled(state, shape);
}

// The unlabelled page against itself: how far apart two runs of the same work land.
void BM_NoLabel(benchmark::State& state) { runAgainstUnlabelled(state, unlabelled()); }

}  // namespace

BENCHMARK(BM_NoLabel)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ContentTypeUsAscii)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MetaIso88591)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ContentTypeGb18030)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ContentTypeHzGb2312)->Unit(benchmark::kMillisecond)->UseManualTime();
