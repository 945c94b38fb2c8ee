// Sha1Bench.cpp: Sha1Context against OpenSSL's SHA-1 on the same 100 MB of random bytes, and
// the key derivation of one WinZip AES entry (PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes)
// against OpenSSL's PKCS5_PBKDF2_HMAC_SHA1.
#include <openssl/evp.h>

#include <array>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "crypto/Pbkdf2.h"
#include "crypto/Sha1Context.h"

namespace {

// Each iteration hashes the whole 100 MB with our context and then with EVP_Digest, through
// timePair, so the reported time is ours alone.
void BM_Sha1VsOpenSsl(benchmark::State& state) {
    // Static, so the random input is generated once and kept out of every timed iteration.
    static const std::vector<unsigned char> data = bench::randomBytes(100'000'000);
    std::array<unsigned char, 20> ours{};
    std::array<unsigned char, 20> theirs{};
    bench::timePair(
        state,
        [&] {
            // A fresh context each turn, so each iteration hashes the full input from its start.
            Sha1Context ctx;
            ctx.update(data.data(), data.size());
            ctx.finish(ours.data());
        },
        [&] { EVP_Digest(data.data(), data.size(), theirs.data(), nullptr, EVP_sha1(), nullptr); });
    // Only the digests of the last iteration are compared; a mismatch marks the run as an error.
    if (ours != theirs) state.SkipWithError("digest differs from OpenSSL");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_Pbkdf2EntryVsOpenSsl(benchmark::State& state) {
    static const char password[] = "correct horse battery staple";
    static const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::array<unsigned char, 66> ours{};
    std::array<unsigned char, 66> theirs{};
    bench::timePair(
        state,
        [&] {
            // sizeof includes the terminating NUL: 29 minus 1 gives the 28 password characters,
            // the same length passed to OpenSSL.
            pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password), sizeof password - 1, salt, sizeof salt, 1000,
                           ours.data(), ours.size());
        },
        [&] {
            PKCS5_PBKDF2_HMAC_SHA1(password, sizeof password - 1, salt, sizeof salt, 1000, int(theirs.size()),
                                   theirs.data());
        });
    if (ours != theirs) state.SkipWithError("key material differs from OpenSSL");
}

}  // namespace

// With manual time, the reported figure is the per-iteration time that timePair sets.
BENCHMARK(BM_Sha1VsOpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pbkdf2EntryVsOpenSsl)->UseManualTime()->Unit(benchmark::kMicrosecond);
