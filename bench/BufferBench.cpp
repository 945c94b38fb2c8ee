// BufferBench.cpp: StringBuffer appends against std::string, and DataBuffer appends of 50 MB in
// 4 KiB pieces against std::vector, on the same input in one run.
#include <string>
#include <vector>

#include "bench/PairTiming.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

// Short pieces of text, the way headers, lines and logs are built.
const std::vector<std::string>& textPieces() {
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> out;
        // int64_t keeps i * 7919 from overflowing int (399999 * 7919 is about 3.2e9); for example,
        // i = 13 gives 102947 % 100003 = 2944, so "piece-2944;".
        for (int i = 0; i < 400000; ++i) out.push_back("piece-" + std::to_string(int64_t(i) * 7919 % 100003) + ";");
        return out;
    }();
    return pieces;
}

void BM_StringBufferAppendVsStdString(benchmark::State& state) {
    const auto& pieces = textPieces();
    bench::timePair(
        state,
        [&] {
            // Each run builds a fresh buffer, so the timing includes every growth from empty, not
            // just the copying.
            StringBuffer text;
            // Both sides are handed the C string, so neither is given the length in advance.
            for (const auto& piece : pieces) text.append(piece.c_str());
            benchmark::DoNotOptimize(text.getString());
        },
        [&] {
            std::string text;
            for (const auto& piece : pieces) text.append(piece.c_str());
            benchmark::DoNotOptimize(text.data());
        });
}

void BM_DataBufferAppendVsVector(benchmark::State& state) {
    std::vector<unsigned char> piece(4096);
    // Byte i is the low 8 bits of i * 131; for example, byte 2 is 262 mod 256 = 6.
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<unsigned char>(i * 131);
    // 52,428,800 / 4096 = 12,800 pieces, exactly 50 MiB in all.
    const int pieces = 50 * 1024 * 1024 / 4096;
    bench::timePair(
        state,
        [&] {
            DataBuffer data;
            for (int i = 0; i < pieces; ++i) data.append(piece.data(), 4096);
            benchmark::DoNotOptimize(data.getData());
        },
        [&] {
            std::vector<unsigned char> data;
            for (int i = 0; i < pieces; ++i) data.insert(data.end(), piece.begin(), piece.end());
            benchmark::DoNotOptimize(data.data());
        });
}

}  // namespace

BENCHMARK(BM_StringBufferAppendVsStdString)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataBufferAppendVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);
