// PairTiming.h: times our code and an outside library on the same input, turn by turn.
//
// Each benchmark iteration runs both once, one right after the other, so that a change of clock
// speed or load hits them alike. The iteration time reported is ours; the counter "ratio" is our
// total time divided by the reference's (below 1: we are faster).
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

template <typename Ours, typename Reference>
void timePair(benchmark::State& state, Ours&& ours, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double ourTotal = 0;
    double referenceTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        double ourTime = seconds(start);
        start = Clock::now();
        reference();
        referenceTotal += seconds(start);
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.counters["ratio"] = referenceTotal > 0 ? ourTotal / referenceTotal : 0;
    state.counters["reference_ms"] = referenceTotal * 1000 / double(state.iterations());
}

}  // namespace bench
