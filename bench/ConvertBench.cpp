// ConvertBench.cpp: the conversion hub against glibc's iconv on the same 20 MB texts, and the
// first-use cost of the double-byte tables.
//
// Conversions: Windows-1252, Shift_JIS and GBK to UTF-8, and UTF-8 to UTF-16LE, each on running
// text (runs of words and scripts, as prose has) and on a random mix of the same characters
// drawn one by one (the worst case for branch prediction). Every iteration converts
// with ours and with iconv, one after the other, into output buffers kept from the previous
// iteration; the counter "ratio" is our time / iconv's (below 1: we are faster, 0.67 is 1.5x
// iconv's throughput). The outputs are compared once before timing.
//
// Tables: each CJK table built the way its first use builds it (blob decoded and unpacked,
// records inserted, the flat decode index derived), with "build_ms" per build and "table_bytes",
// the heap it keeps, from mallinfo2 around the build.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "charset/CodePageBlobs.h"
#include "charset/EncodingConvert.h"
#include "charset/HashConvert.h"
#include "charset/LeadByteIndex.h"
#include "core/DataBuffer.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kTextSize = 20u << 20;

// Fills ~20 MB from `next`, which appends one character's bytes.
template <typename Next>
Bytes makeText(Next next) {
    std::mt19937 rng(0xC0DE);
    Bytes text;
    text.reserve(kTextSize + 8);
    while (text.size() < kTextSize) next(rng, text);
    return text;
}

void asciiChar(std::mt19937& rng, Bytes& text) {
    static const char kLetters[] = "etaoinshrdlucmfwypvbgkjqxz      ,.ETAOIN0123456789";
    text.push_back(static_cast<unsigned char>(kLetters[rng() % (sizeof kLetters - 1)]));
}

// An ASCII word of 2-9 letters and its space (or a comma or full stop before it).
void asciiWord(std::mt19937& rng, Bytes& text) {
    static const char kLetters[] = "etaoinshrdlucmfwypvbgkjqxzetaoinshr";
    for (uint32_t n = 2 + rng() % 8; n > 0; --n) text.push_back(static_cast<unsigned char>(kLetters[rng() % 35]));
    const uint32_t end = rng() % 10;
    if (end == 0) text.push_back(',');
    if (end == 1) text.push_back('.');
    text.push_back(' ');
}

void appendUtf8(Bytes& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<unsigned char>(0xC0 | c >> 6));
        out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<unsigned char>(0xE0 | c >> 12));
        out.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<unsigned char>(0xF0 | c >> 18));
        out.push_back(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

// One character of each page's repertoire, from code ranges that both sides assign.
void accentedCp1252(std::mt19937& rng, Bytes& out) {
    static const unsigned char kAccented[] = {0xE9, 0xE8, 0xE0, 0xFC, 0xF6, 0xE4, 0xE7,
                                              0xF1, 0xC9, 0x80, 0x93, 0x94, 0x96};
    out.push_back(kAccented[rng() % sizeof kAccented]);
}
void kana(std::mt19937& rng, Bytes& out) {
    if (rng() % 4 == 0) {  // katakana
        unsigned char trail = static_cast<unsigned char>(0x40 + rng() % 0x56);
        if (trail == 0x7F) trail = 0x80;
        out.push_back(0x83);
        out.push_back(trail);
        return;
    }
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(0x9F + rng() % 0x53));
}
void kanji(std::mt19937& rng, Bytes& out) {
    // JIS level 1, leads 0x89-0x97, where all 188 trails are assigned.
    unsigned char trail = static_cast<unsigned char>(0x40 + rng() % 0xBD);
    if (trail == 0x7F) trail = 0x80;
    out.push_back(static_cast<unsigned char>(0x89 + rng() % 0x0F));
    out.push_back(trail);
}
void hanzi(std::mt19937& rng, Bytes& out) {
    // GB2312 rows B0-D6, fully assigned.
    out.push_back(static_cast<unsigned char>(0xB0 + rng() % 0x27));
    out.push_back(static_cast<unsigned char>(0xA1 + rng() % 0x5E));
}

// Two kinds of text per page. Running text comes in runs, as prose does: words, sentences of
// kana and kanji or of hanzi, paragraphs of one script. The random mix draws every character
// independently, the worst case for a converter's branches.
enum class Mix { Running, Random };

const Bytes& cp1252Text(Mix mix) {
    static const Bytes running = makeText([](std::mt19937& rng, Bytes& out) {
        const size_t start = out.size();
        asciiWord(rng, out);
        // About one letter in twelve is accented.
        for (size_t i = start; i + 1 < out.size(); ++i) {
            if (rng() % 12 == 0) {
                Bytes accent;
                accentedCp1252(rng, accent);
                out[i] = accent[0];
            }
        }
    });
    static const Bytes random = makeText([](std::mt19937& rng, Bytes& out) {
        if (rng() % 100 < 88) return asciiChar(rng, out);
        accentedCp1252(rng, out);
    });
    return mix == Mix::Running ? running : random;
}

const Bytes& shiftJisText(Mix mix) {
    static const Bytes running = makeText([](std::mt19937& rng, Bytes& out) {
        // A sentence: kanji and kana in turns, a full stop; now and then a Latin word or a
        // number, or half-width katakana.
        for (uint32_t phrase = 2 + rng() % 5; phrase > 0; --phrase) {
            for (uint32_t n = 1 + rng() % 3; n > 0; --n) kanji(rng, out);
            for (uint32_t n = 1 + rng() % 5; n > 0; --n) kana(rng, out);
        }
        const uint32_t extra = rng() % 6;
        if (extra == 0) asciiWord(rng, out);
        if (extra == 1) {
            for (uint32_t n = 2 + rng() % 5; n > 0; --n) out.push_back(static_cast<unsigned char>(0xB1 + rng() % 0x20));
        }
        out.push_back(0x81);
        out.push_back(0x42);  // the ideographic full stop
        if (rng() % 8 == 0) out.insert(out.end(), {'\r', '\n'});
    });
    static const Bytes random = makeText([](std::mt19937& rng, Bytes& out) {
        const uint32_t kind = rng() % 100;
        if (kind < 20) return asciiChar(rng, out);
        if (kind < 22) return out.push_back(static_cast<unsigned char>(0xB1 + rng() % 0x20));
        if (kind < 60) return kana(rng, out);
        kanji(rng, out);
    });
    return mix == Mix::Running ? running : random;
}

const Bytes& gbkText(Mix mix) {
    static const Bytes running = makeText([](std::mt19937& rng, Bytes& out) {
        for (uint32_t n = 4 + rng() % 20; n > 0; --n) hanzi(rng, out);
        if (rng() % 5 == 0) {
            out.push_back(' ');
            asciiWord(rng, out);
        }
        out.push_back(0xA3);
        out.push_back(0xAC);  // the full-width comma
    });
    static const Bytes random = makeText([](std::mt19937& rng, Bytes& out) {
        if (rng() % 100 < 20) return asciiChar(rng, out);
        hanzi(rng, out);
    });
    return mix == Mix::Running ? running : random;
}

const Bytes& utf8Text(Mix mix) {
    static const Bytes running = makeText([](std::mt19937& rng, Bytes& out) {
        // A paragraph of about 400 bytes in one script.
        const size_t end = out.size() + 400;
        const uint32_t script = rng() % 5;
        while (out.size() < end) {
            if (script == 0) {
                asciiWord(rng, out);
            } else if (script == 1) {  // French: accented letters among ASCII
                for (uint32_t n = 2 + rng() % 8; n > 0; --n)
                    appendUtf8(out, rng() % 8 == 0 ? 0xE0 + rng() % 0x20 : 'a' + rng() % 26);
                out.push_back(' ');
            } else if (script == 2) {  // Russian
                for (uint32_t n = 2 + rng() % 8; n > 0; --n) appendUtf8(out, 0x430 + rng() % 0x20);
                out.push_back(' ');
            } else if (script == 3) {  // Chinese, a comma after each phrase
                for (uint32_t n = 4 + rng() % 16; n > 0; --n) appendUtf8(out, 0x4E00 + rng() % 0x5000);
                appendUtf8(out, 0xFF0C);
            } else {  // chat: words and emoji
                asciiWord(rng, out);
                if (rng() % 3 == 0) appendUtf8(out, 0x1F300 + rng() % 0x300);
            }
        }
        out.push_back('\n');
    });
    static const Bytes random = makeText([](std::mt19937& rng, Bytes& out) {
        const uint32_t kind = rng() % 100;
        if (kind < 60) return asciiChar(rng, out);
        if (kind < 75) return appendUtf8(out, 0xC0 + rng() % 0x1C0);
        if (kind < 97) return appendUtf8(out, 0x4E00 + rng() % 0x5000);
        appendUtf8(out, 0x1F300 + rng() % 0x300);
    });
    return mix == Mix::Running ? running : random;
}

// iconv with its descriptor and output block kept across iterations.
class IconvRun {
public:
    IconvRun(const char* to, const char* from, size_t room) : m_cd(iconv_open(to, from)), m_block(room) {}
    ~IconvRun() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts the whole input; the output size, or -1 on failure.
    int64_t run(const Bytes& input) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(input.data()));
        size_t inLeft = input.size();
        char* out = m_block.data();
        size_t outLeft = m_block.size();
        if (iconv(m_cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return -1;
        return static_cast<int64_t>(out - m_block.data());
    }
    const char* output() const { return m_block.data(); }

private:
    iconv_t m_cd;
    std::vector<char> m_block;
};

void benchConversion(benchmark::State& state, int source, int target, const char* iconvFrom, const char* iconvTo,
                     const Bytes& text) {
    IconvRun reference(iconvTo, iconvFrom, text.size() * 4 + 64);
    if (!reference.ok()) return state.SkipWithError("iconv_open failed");
    EncodingConvert convert;
    DataBuffer out;
    const bool converted = convert.convert(source, target, text.data(), int64_t(text.size()), out);
    const int64_t referenceSize = reference.run(text);
    if (!converted || referenceSize != out.getSize() ||
        std::memcmp(reference.output(), out.getData(), out.getSize()) != 0) {
        return state.SkipWithError("our output differs from iconv's");
    }
    bench::timePair(
        state,
        [&] {
            out.clear();
            benchmark::DoNotOptimize(convert.convert(source, target, text.data(), int64_t(text.size()), out));
        },
        [&] { benchmark::DoNotOptimize(reference.run(text)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

const Mix kMixes[] = {Mix::Running, Mix::Random};

void BM_Cp1252ToUtf8(benchmark::State& state) {
    benchConversion(state, 1252, 65001, "WINDOWS-1252", "UTF-8", cp1252Text(kMixes[state.range(0)]));
}
void BM_ShiftJisToUtf8(benchmark::State& state) {
    benchConversion(state, 932, 65001, "WINDOWS-31J", "UTF-8", shiftJisText(kMixes[state.range(0)]));
}
void BM_GbkToUtf8(benchmark::State& state) {
    benchConversion(state, 936, 65001, "GBK", "UTF-8", gbkText(kMixes[state.range(0)]));
}
void BM_Utf8ToUtf16(benchmark::State& state) {
    benchConversion(state, 65001, 1200, "UTF-8", "UTF-16LE", utf8Text(kMixes[state.range(0)]));
}

// Argument "random": 0 running text, 1 every character drawn independently.
BENCHMARK(BM_Cp1252ToUtf8)->ArgName("random")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftJisToUtf8)->ArgName("random")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GbkToUtf8)->ArgName("random")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16)->ArgName("random")->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- First-use table builds ----

std::string blobText(const MappingBlob& blob) {
    std::string text;
    for (int i = 0; i < blob.pieceCount; ++i) text += blob.pieces[i];
    return text;
}

// One build as the first use makes it, returning what it keeps alive.
struct BuiltTable {
    std::unique_ptr<HashConvert> table;
    std::unique_ptr<LeadByteIndex> index;
};

BuiltTable buildTable(int page, uint32_t buckets, EncodingConvert::Direction direction) {
    BuiltTable built{std::make_unique<HashConvert>(), nullptr};
    built.table->init(buckets);
    const int blobPage = page == 10001 ? 932 : page;
    EncodingConvert::loadMappingBlob(blobText(*findMappingBlob(blobPage)).c_str(), *built.table, direction);
    if (page == 10001 && direction == EncodingConvert::Direction::Encode) {
        EncodingConvert::loadMappingBlob(blobText(macJapaneseOverlayBlob()).c_str(), *built.table, direction);
    }
    if (direction == EncodingConvert::Direction::Decode) built.index = LeadByteIndex::build(*built.table);
    return built;
}

void BM_TableBuild(benchmark::State& state) {
    const int page = static_cast<int>(state.range(0));
    const auto direction = state.range(1) ? EncodingConvert::Direction::Decode : EncodingConvert::Direction::Encode;
    const uint32_t buckets = static_cast<uint32_t>(state.range(2));
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        BuiltTable built = buildTable(page, buckets, direction);
        bytes = double(mallinfo2().uordblks - before);
        benchmark::DoNotOptimize(built.table.get());
    }
    state.counters["table_bytes"] = bytes;
    state.SetLabel(std::to_string(page) + (state.range(1) ? " decode" : " encode"));
}

BENCHMARK(BM_TableBuild)
    ->ArgNames({"page", "decode", "buckets"})
    ->Args({932, 0, 7669})->Args({932, 1, 4919})
    ->Args({936, 0, 7649})->Args({936, 1, 7649})
    ->Args({949, 0, 7669})->Args({949, 1, 7669})
    ->Args({950, 0, 7649})->Args({950, 1, 7649})
    ->Args({1361, 0, 7669})->Args({1361, 1, 7669})
    ->Args({51932, 0, 4919})->Args({51932, 1, 4919})
    ->Args({51949, 0, 7669})->Args({51949, 1, 7669})
    ->Args({10001, 0, 4919})
    ->Unit(benchmark::kMillisecond);

// The Mac Japanese decode table inverts the encode table rather than loading a blob.
void BM_TableBuildMacJapaneseDecode(benchmark::State& state) {
    const BuiltTable encode = buildTable(10001, 4919, EncodingConvert::Direction::Encode);
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        HashConvert decode;
        decode.init(4919);
        encode.table->invertInto(decode);
        decode.setAsciiCompatible(encode.table->isAsciiCompatible());
        std::unique_ptr<LeadByteIndex> index = LeadByteIndex::build(decode);
        bytes = double(mallinfo2().uordblks - before);
        benchmark::DoNotOptimize(index.get());
    }
    state.counters["table_bytes"] = bytes;
}
BENCHMARK(BM_TableBuildMacJapaneseDecode)->Unit(benchmark::kMillisecond);

}  // namespace
