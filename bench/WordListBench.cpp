// WordListBench.cpp: WordList::addText counting 5 MB of text against a plain
// std::unordered_map<std::string, int> count of the same blank-separated tokens.
//
// The text is English-like: words drawn from a 20000-word vocabulary with Zipf frequencies, some
// capitalised or followed by a full stop, separated by blanks and line ends. Each iteration times
// both, one after the other; the reported time is ours, and the counter "ratio" is our time /
// the reference time. Our side also normalises, hashes and builds the sorted store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markup/WordList.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTextBytes = 5u << 20;

std::vector<std::string> vocabulary(std::mt19937& rng) {
    std::vector<std::string> words(20000);
    for (auto& word : words) {
        const size_t length = 2 + rng() % 9;
        for (size_t k = 0; k < length; ++k) word += static_cast<char>('a' + rng() % 26);
    }
    return words;
}

const std::string& input() {
    static const std::string text = [] {
        std::mt19937 rng(42);
        const std::vector<std::string> words = vocabulary(rng);
        std::vector<double> weights(words.size());
        for (size_t rank = 0; rank < weights.size(); ++rank) weights[rank] = 1.0 / double(rank + 1);
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        std::string out;
        out.reserve(kTextBytes + 64);
        while (out.size() < kTextBytes) {
            std::string word = words[pick(rng)];
            if (rng() % 10 == 0) word[0] = static_cast<char>(word[0] - 32);
            if (rng() % 12 == 0) word += '.';
            out += word;
            out += (rng() % 15 == 0) ? "\r\n" : " ";
        }
        return out;
    }();
    return text;
}

size_t referenceCount(const std::string& text) {
    std::unordered_map<std::string, int> counts;
    constexpr std::string_view separators = " \t\r\n";
    const std::string_view all(text);
    size_t at = all.find_first_not_of(separators);
    while (at != std::string_view::npos) {
        const size_t end = all.find_first_of(separators, at);
        ++counts[std::string(all.substr(at, end == std::string_view::npos ? end : end - at))];
        at = end == std::string_view::npos ? end : all.find_first_not_of(separators, end);
    }
    return counts.size();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WordListVsUnorderedMap(benchmark::State& state) {
    const std::string& text = input();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        int words = 0;
        {
            WordList list;
            if (!list.addText(text.c_str(), nullptr, 1, false)) state.SkipWithError("addText failed");
            words = list.getSize();
        }
        const double ourTime = secondsSince(start);
        start = Clock::now();
        const size_t tokens = referenceCount(text);
        reference += secondsSince(start);
        benchmark::DoNotOptimize(words);
        benchmark::DoNotOptimize(tokens);
        ours += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio"] = ours / reference;
    state.counters["map_ms"] = reference * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_WordListVsUnorderedMap)->UseManualTime()->Unit(benchmark::kMillisecond);
