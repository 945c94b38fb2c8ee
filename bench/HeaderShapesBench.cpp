// HeaderShapesBench.cpp: each hostile shape of header and cookie text at N and at 4N, turn by
// turn. The counter "ratio" is the time at 4N over the time at N: about 4 for work linear in the
// input, and above 6 a fault (work growing faster than the input).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/PairTiming.h"
#include "testsupport/HeaderShapes.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace headershapes;

// The shapes read through a response head reach the header bound at 4N.
constexpr size_t kHeadN = kHeadLimit / 4;
// kDirectN gives the shapes run with it 1 MiB at N and 4 MiB at 4N. kFileN gives the shapes that
// write a jar file 512 KiB at N and 2 MiB at 4N.
constexpr size_t kDirectN = 1u << 20;
constexpr size_t kFileN = 512u << 10;

// A wrong count aborts the whole program rather than skipping one benchmark, so a shape that
// misreads never yields a time.
void checked(const char* shape, size_t got, size_t expected) {
    if (got != expected) {
        std::fprintf(stderr, "%s: read %zu, expected %zu\n", shape, got, expected);
        std::abort();
    }
}

// The 4N run is passed first and the N run second; the ratio named above divides the first's time
// by the second's.
void atNAnd4N(benchmark::State& state, size_t n, const std::function<void(size_t)>& run) {
    bench::timePair(state, [&] { run(4 * n); }, [&] { run(n); });
}

void BM_LongField(benchmark::State& state) {
    atNAnd4N(state, kHeadN, [](size_t size) { checked("long field", longField(size), size); });
}
void BM_LongFieldLine(benchmark::State& state) {
    atNAnd4N(state, kDirectN, [](size_t size) { checked("long field line", longFieldLine(size), size); });
}
// manyFields reports through expected how many fields the text holds, and the count read must
// equal it.
void BM_ManyFields(benchmark::State& state) {
    atNAnd4N(state, kHeadN, [](size_t size) {
        size_t expected = 0;
        const size_t got = manyFields(size, expected);
        checked("many fields", got, expected);
    });
}
void BM_ManyCookiesInOneHeader(benchmark::State& state) {
    atNAnd4N(state, kHeadN, [](size_t size) {
        size_t expected = 0;
        const size_t got = manyCookiesInOneHeader(size, expected);
        checked("many cookies in one header", got, expected);
    });
}
void BM_ManyCookiesInOneField(benchmark::State& state) {
    atNAnd4N(state, kDirectN, [](size_t size) {
        size_t expected = 0;
        const size_t got = manyCookiesInOneField(size, expected);
        checked("many cookies in one field", got, expected);
    });
}
// N here is kHeadN / 4, so the 4N run uses kHeadN itself. Each run writes its jar into a new
// ScratchDir rather than reusing an earlier run's file.
void BM_ManySetCookieFieldsSaved(benchmark::State& state) {
    atNAnd4N(state, kHeadN / 4, [](size_t size) {
        ScratchDir dir;
        size_t expected = 0;
        const size_t got = manySetCookieFields(size, dir.file("jar"), expected);
        checked("many Set-Cookie fields", got, expected);
    });
}
void BM_RunsOfOneByte(benchmark::State& state) {
    atNAnd4N(state, kHeadN, [](size_t size) {
        // Every byte from runBytes is tried at each size, and every call must return 3 whatever
        // the size.
        for (char byte : runBytes()) checked("run of one byte", runOfOneByte(size, byte), 3);
    });
}
void BM_FoldedLines(benchmark::State& state) {
    atNAnd4N(state, kHeadN, [](size_t size) {
        // Both flag values are read. A zero from either goes to checked as 0 against 1, which
        // always aborts with this shape's name.
        if (foldedLines(size, false) == 0 || foldedLines(size, true) == 0) checked("folded lines", 0, 1);
    });
}
void BM_FoldedValue(benchmark::State& state) {
    atNAnd4N(state, kDirectN, [](size_t size) {
        // A zero result is turned into a failed check the same way, ending the program.
        if (foldedValue(size) == 0) checked("folded value", 0, 1);
    });
}
void BM_ManyCookiesInOneFile(benchmark::State& state) {
    atNAnd4N(state, kFileN, [](size_t size) {
        ScratchDir dir;
        size_t expected = 0;
        // As with the Set-Cookie shape, each run gets its own scratch jar file, and the count read
        // must match expected.
        const size_t got = manyCookiesInOneFile(size, dir.file("jar"), expected);
        checked("many cookies in one file", got, expected);
    });
}
void BM_ManyPairsInOneCookieElement(benchmark::State& state) {
    atNAnd4N(state, kFileN, [](size_t size) {
        ScratchDir dir;
        size_t expected = 0;
        const size_t got = manyPairsInOneElement(size, dir.file("jar"), expected);
        checked("many pairs in one element", got, expected);
    });
}

}  // namespace

// With UseManualTime the loop's own clock is not reported; each iteration's time must be set
// through SetIterationTime.
BENCHMARK(BM_LongField)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LongFieldLine)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManyFields)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManyCookiesInOneHeader)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManyCookiesInOneField)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManySetCookieFieldsSaved)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RunsOfOneByte)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FoldedLines)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FoldedValue)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManyCookiesInOneFile)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ManyPairsInOneCookieElement)->Unit(benchmark::kMillisecond)->UseManualTime();
