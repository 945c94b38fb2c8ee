// CrcBench.cpp: ZipCRC::crcOfBuffer against zlib's crc32 on the same 64 MiB of random bytes.
#include <zlib.h>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "core/ZipCRC.h"

namespace {

void BM_ZipCrcVsZlib(benchmark::State& state) {
    // The 64 MiB input is built on the first call only and kept for later runs. count narrows its
    // size to 32 bits for crcOfBuffer, and 67108864 fits.
    static const std::vector<unsigned char> data = bench::randomBytes(64u << 20);
    const auto count = static_cast<uint32_t>(data.size());
    ZipCRC crc;
    uint32_t ours = 0;
    uint32_t theirs = 0;
    // Both lambdas store their CRC so the two can be compared once timing is done.
    bench::timePair(
        state, [&] { ours = crc.crcOfBuffer(data.data(), count); },
        [&] { theirs = static_cast<uint32_t>(crc32_z(0, data.data(), data.size())); });
    // Only the last pair of results is checked. A mismatch marks the run as failed, so no time is
    // reported for wrong work.
    if (ours != theirs) state.SkipWithError("CRC differs from zlib");
    state.SetBytesProcessed(int64_t(state.iterations()) * count);
}

}  // namespace

BENCHMARK(BM_ZipCrcVsZlib)->UseManualTime()->Unit(benchmark::kMillisecond);
