// AesBench.cpp: Rijndael2's AES-256-CBC runs against OpenSSL's EVP AES-256-CBC on the same
// 100 MB of random bytes, under the same key and zero vector.
#include <openssl/evp.h>

#include <vector>

#include "bench/BenchInput.h"
#include "bench/PairTiming.h"
#include "crypto/Rijndael2.h"

namespace {

// Encrypts all of `in` into `out`, which must already hold in.size() bytes; with padding off and
// an input of whole blocks, the update call writes every block.
void opensslCbc(const unsigned char* key, const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
    static const unsigned char zeroVector[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, zeroVector);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &written, in.data(), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
}

void BM_Aes256CbcVsOpenSsl(benchmark::State& state) {
    // 100u << 20 is 104,857,600 bytes, a whole number of 16-byte AES blocks, made once per program
    // because it is static.
    static const std::vector<unsigned char> data = bench::randomBytes(100u << 20);
    std::vector<unsigned char> ours(data.size()), theirs(data.size());
    Rijndael2 cipher;
    cipher.setPassPhrase("benchmark phrase");
    // The key is read back from the cipher after the passphrase is set, so OpenSSL encrypts under
    // the same key.
    const unsigned char* key = cipher.getKey().getData();
    bench::timePair(
        state,
        [&] {
            cipher.initEngine(Rijndael2::kModeCbc, Rijndael2::kEncrypt);
            cipher.encryptRun(data.data(), static_cast<int64_t>(data.size()), ours.data());
        },
        [&] { opensslCbc(key, data, theirs); });
    // Checked after timing, so only the outputs of the last run are compared.
    if (ours != theirs) state.SkipWithError("ciphertext differs from OpenSSL");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

}  // namespace

BENCHMARK(BM_Aes256CbcVsOpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
