// BenchInput.h: inputs shared by the benchmarks, made once per program with a fixed seed.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace bench {

// `size` random bytes; the same bytes on every run.
inline std::vector<unsigned char> randomBytes(size_t size, unsigned seed = 42) {
    std::vector<unsigned char> data(size);
    std::mt19937 rng(seed);
    for (auto& byte : data) byte = static_cast<unsigned char>(rng());
    return data;
}

// `size` bytes of HTML-like markup with words, links and numbers: text that compresses well.
inline std::vector<unsigned char> markupText(size_t size, unsigned seed = 1951) {
    static const char* const kPieces[] = {
        "<div class=\"post\">", "</div>\n", "<a href=\"https://www.fenwold.example/t/", "\">", "</a>",
        "<li>", "</li>\n", "<span class=\"tag\">", "</span>", "bookmark ", "quill ", "mark ", "the ",
        "page ", "title ", "&amp; ", "service ", "of ", "link ", "saved by ", "<p>", "</p>\n"};
    std::mt19937 rng(seed);
    std::vector<unsigned char> out;
    out.reserve(size + 64);
    while (out.size() < size) {
        const char* piece = kPieces[rng() % std::size(kPieces)];
        out.insert(out.end(), piece, piece + std::strlen(piece));
        if (rng() % 9 == 0) {
            // Numbers and identifiers keep the text from collapsing into long matches.
            char number[16];
            int length = std::snprintf(number, sizeof number, "%u", unsigned(rng() % 100000));
            out.insert(out.end(), number, number + length);
        }
    }
    out.resize(size);
    return out;
}

// `size` bytes mixing random runs, repeats, a small alphabet and back-references: data with some
// structure, as binary files have.
inline std::vector<unsigned char> mixedBinary(size_t size, unsigned seed = 1952) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> out;
    out.reserve(size + 1024);
    while (out.size() < size) {
        switch (rng() % 4) {
            case 0:
                for (int i = rng() % 300; i > 0; --i) out.push_back(static_cast<unsigned char>(rng()));
                break;
            case 1: out.insert(out.end(), 3 + rng() % 100, static_cast<unsigned char>(rng())); break;
            case 2:
                for (int i = rng() % 400; i > 0; --i) out.push_back(static_cast<unsigned char>(rng() % 16));
                break;
            default:
                if (out.size() > 64) {
                    size_t distance = 1 + rng() % std::min<size_t>(out.size(), 32768);
                    size_t length = 3 + rng() % 200;
                    for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
                }
        }
    }
    out.resize(size);
    return out;
}

}  // namespace bench
