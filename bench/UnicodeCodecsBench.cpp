// UnicodeCodecsBench.cpp: the Unicode codecs against glibc's iconv on the same text.
//
// The text is 4 million random code points: two fifths ASCII, the rest spread over the two-, three-
// and four-byte UTF-8 ranges, so that every branch of the coders runs. Each iteration times
// ours and iconv one after the other; the reported time is ours and the counter "ratio" is
// our time / iconv's time (below 1: we are faster). Outputs are compared where the two codings
// must agree byte for byte (UTF-7 encoders may choose differently, so there the decoders are
// compared instead).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charset/ConvertState.h"
#include "charset/EncodingUtf8.h"
#include "charset/UnicodeCodecs.h"
#include "core/DataBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

std::vector<uint32_t> codePoints(bool bmpOnly) {
    std::mt19937 rng(2104);
    std::vector<uint32_t> text;
    const uint32_t highs[] = {0x7F, 0x7F, 0x7FF, 0xFFFF, bmpOnly ? 0xFFFFu : 0x10FFFFu};
    const uint32_t lows[] = {0x20, 0x20, 0x80, 0x800, bmpOnly ? 0x800u : 0x10000u};
    while (text.size() < 4'000'000) {
        const size_t range = rng() % 5;
        const uint32_t c = std::uniform_int_distribution<uint32_t>(lows[range], highs[range])(rng);
        if (c < 0xD800 || c > 0xDFFF) text.push_back(c);
    }
    return text;
}

Bytes utf32le(const std::vector<uint32_t>& text) {
    Bytes bytes;
    for (uint32_t c : text) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(c >> shift));
    }
    return bytes;
}

// Converts with iconv into a block as large as the worst case; empty on failure.
Bytes viaIconv(const char* to, const char* from, const Bytes& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    const size_t room = input.size() * 4 + 64;
    std::unique_ptr<char[]> block(new char[room]);
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(input.data()));
    size_t inLeft = input.size();
    char* out = block.get();
    size_t outLeft = room;
    const size_t converted = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (converted == static_cast<size_t>(-1)) return {};
    return Bytes(block.get(), out);
}

Bytes bytesOf(const DataBuffer& buffer) { return Bytes(buffer.getData(), buffer.getData() + buffer.getSize()); }

Bytes viaOurs(bool (*convert)(const DataBuffer&, DataBuffer&), const Bytes& input) {
    DataBuffer in, out;
    in.append(input.data(), static_cast<uint32_t>(input.size()));
    if (!convert(in, out)) return {};
    return bytesOf(out);
}

// The coder loop of a table-driven leg: one decodeChar per character into UTF-16LE.
bool utf8ToUtf16ByCoder(const DataBuffer& in, DataBuffer& out) {
    const EncodingUtf8& coder = globalUtf8Coder();
    ConvertState state;
    const unsigned char* at = in.getData();
    const unsigned char* end = at + in.getSize();
    Bytes units;
    units.reserve(in.getSize() * 2);
    while (at < end) {
        uint16_t unit = 0;
        const int32_t used = coder.decodeChar(state, at, static_cast<int32_t>(end - at), unit);
        if (used <= 0) return false;
        units.push_back(static_cast<unsigned char>(unit));
        units.push_back(static_cast<unsigned char>(unit >> 8));
        at += used;
    }
    return out.append(units.data(), static_cast<uint32_t>(units.size()));
}

struct Inputs {
    Bytes utf32;
    Bytes utf8;
    Bytes utf16;
    Bytes utf7;
    Bytes bmpUtf8;
};

const Inputs& inputs() {
    static const Inputs all = [] {
        Inputs made;
        made.utf32 = utf32le(codePoints(false));
        made.utf8 = viaIconv("UTF-8", "UTF-32LE", made.utf32);
        made.utf16 = viaIconv("UTF-16LE", "UTF-32LE", made.utf32);
        made.utf7 = viaOurs(utf16ToUtf7, made.utf16);
        made.bmpUtf8 = viaIconv("UTF-8", "UTF-32LE", utf32le(codePoints(true)));
        return made;
    }();
    return all;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times ours against iconv; `compare` says whether the outputs must be equal.
void versusIconv(benchmark::State& state, bool (*ours)(const DataBuffer&, DataBuffer&), const char* to,
                 const char* from, const Bytes& input, bool compare) {
    double ourTotal = 0, iconvTotal = 0;
    for (auto _ : state) {
        Bytes ourOutput, iconvOutput;
        const double ourTime = secondsOf([&] { ourOutput = viaOurs(ours, input); });
        iconvTotal += secondsOf([&] { iconvOutput = viaIconv(to, from, input); });
        if (ourOutput.empty() || iconvOutput.empty()) state.SkipWithError("a conversion failed");
        if (compare && ourOutput != iconvOutput) state.SkipWithError("output differs from iconv");
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = ourTotal / iconvTotal;
}

void BM_Utf8ToUtf32LE(benchmark::State& state) {
    versusIconv(state, utf8ToUtf32LE, "UTF-32LE", "UTF-8", inputs().utf8, true);
}
void BM_Utf8ToUtf32BE(benchmark::State& state) {
    versusIconv(state, utf8ToUtf32BE, "UTF-32BE", "UTF-8", inputs().utf8, true);
}
void BM_Utf32ToUtf8(benchmark::State& state) {
    versusIconv(state, utf32ToUtf8, "UTF-8", "UTF-32LE", inputs().utf32, true);
}
void BM_Utf16ToUtf7(benchmark::State& state) {
    versusIconv(state, utf16ToUtf7, "UTF-7", "UTF-16LE", inputs().utf16, false);
}
void BM_Utf7ToUtf16(benchmark::State& state) {
    versusIconv(state, utf7ToUtf16, "UTF-16LE", "UTF-7", inputs().utf7, true);
}
void BM_Utf8CoderToUtf16(benchmark::State& state) {
    versusIconv(state, utf8ToUtf16ByCoder, "UTF-16LE", "UTF-8", inputs().bmpUtf8, true);
}

}  // namespace

BENCHMARK(BM_Utf8ToUtf32LE)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf32BE)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf32ToUtf8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf16ToUtf7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf7ToUtf16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8CoderToUtf16)->UseManualTime()->Unit(benchmark::kMillisecond);
