// Md5Bench.cpp: DigestMD5 against OpenSSL's MD5 on the same 64 MiB of random bytes.
#include <openssl/evp.h>

#include <array>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "core/DigestMD5.h"

namespace {

using Digest = std::array<unsigned char, 16>;

void BM_DigestMd5VsOpenSsl(benchmark::State& state) {
    // The 64 MiB input is built on the first call and reused afterwards. count narrows its size to
    // uint32_t for digestRaw, which 67108864 fits.
    static const std::vector<unsigned char> data = bench::randomBytes(64u << 20);
    const auto count = static_cast<uint32_t>(data.size());
    Digest ours{};
    Digest theirs{};
    // A new DigestMD5 is made inside each timed call, so its setup counts as work. EVP_Digest
    // writes MD5's 16 bytes into theirs, and the null size pointer skips reporting that length.
    bench::timePair(
        state, [&] { DigestMD5().digestRaw(data.data(), count, ours.data()); },
        [&] { EVP_Digest(data.data(), data.size(), theirs.data(), nullptr, EVP_md5(), nullptr); });
    // std::array compares all 16 bytes, but only from the last timed pair.
    if (ours != theirs) state.SkipWithError("digest differs from OpenSSL");
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}

}  // namespace

BENCHMARK(BM_DigestMd5VsOpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond);
