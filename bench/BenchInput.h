// BenchInput.h: inputs shared by the benchmarks, made once per program with a fixed seed.
#pragma once
#include <cstddef>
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

}  // namespace bench
