// DigestMD5Test.cpp: DigestMD5 and the HmacMD5 steps against RFC 1321's test suite and OpenSSL.
#include "core/DigestMD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/HmacMD5.h"
#include "core/StringBuffer.h"

namespace {

using Digest = std::array<unsigned char, 16>;
using Bytes = std::vector<unsigned char>;

// Lower-case hex with the high nibble first, the same form as the expected digest strings.
std::string hex(const Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Reference digest from OpenSSL's one-shot EVP_Digest. A failed call is recorded as a test
// failure, and the zero digest is returned.
Digest opensslMd5(const unsigned char* data, size_t count) {
    Digest digest{};
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data, count, digest.data(), &length, EVP_md5(), nullptr), 1);
    return digest;
}

Digest ourMd5(const void* data, uint32_t count) {
    Digest digest{};
    DigestMD5().digestRaw(data, count, digest.data());
    return digest;
}

// Only the low byte of each mt19937 output is kept; the fixed seeds make every run produce the
// same data.
Bytes randomBytes(std::mt19937& rng, size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(rng());
    return bytes;
}

// Feeds `data` through md5Update in random pieces, with calls that must be ignored (null data,
// zero length) in between.
Digest chunkedMd5(const Bytes& data, std::mt19937& rng) {
    Md5Context context;
    HmacMD5::md5Init(context);
    size_t done = 0;
    while (done < data.size()) {
        // Pieces are 0 to 149 bytes, capped at what remains. A zero-size piece just repeats the
        // loop, so the loop ends only when `done` reaches the size.
        size_t piece = std::min<size_t>(rng() % 150, data.size() - done);
        HmacMD5::md5Update(context, nullptr, 17);
        HmacMD5::md5Update(context, data.data() + done, 0);
        HmacMD5::md5Update(context, data.data() + done, static_cast<uint32_t>(piece));
        done += piece;
    }
    Digest digest{};
    HmacMD5::md5Final(context, digest.data());
    return digest;
}

struct KnownDigest {
    std::string input;
    const char* digest;
};

const KnownDigest kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

// Each suite input goes through digestRaw, digestString and digestBytes. For the empty input the
// append is skipped, so digestBytes gets a buffer with no block.
TEST(DigestMD5Test, Rfc1321SuiteThroughEveryEntryPoint) {
    for (const auto& known : kRfc1321Suite) {
        SCOPED_TRACE(known.input);
        Digest digest{};
        EXPECT_EQ(hex(ourMd5(known.input.data(), static_cast<uint32_t>(known.input.size()))),
                  known.digest);

        StringBuffer text(known.input.c_str());
        DigestMD5().digestString(text, digest.data());
        EXPECT_EQ(hex(digest), known.digest);

        DataBuffer data;
        if (!known.input.empty()) {
            ASSERT_TRUE(data.append(known.input.data(), static_cast<uint32_t>(known.input.size())));
        }
        DigestMD5().digestBytes(data, digest.data());
        EXPECT_EQ(hex(digest), known.digest);
    }
}

TEST(DigestMD5Test, StringDigestCoversEmbeddedNulsButNotTheTerminator) {
    const char bytes[] = {'a', '\0', 'b'};
    // Explicit length 3 keeps the embedded NUL, so the digest must cover exactly those three
    // bytes, as OpenSSL's does.
    StringBuffer text(bytes, 3, 0);
    Digest digest{};
    DigestMD5().digestString(text, digest.data());
    EXPECT_EQ(digest, opensslMd5(reinterpret_cast<const unsigned char*>(bytes), 3));
}

TEST(DigestMD5Test, EmptyDataBufferWithoutBlock) {
    // A default DataBuffer holds no block, yet its digest must still be the MD5 of no bytes.
    DataBuffer empty;
    Digest digest{};
    DigestMD5().digestBytes(empty, digest.data());
    EXPECT_EQ(hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

// Every length through 300 crosses the padding boundaries (55/56, 63/64, 119/120) several
// times; the large ones take the whole-block path straight from the caller's memory.
TEST(DigestMD5Test, MatchesOpenSslOnRandomDataOfManyLengths) {
    std::mt19937 rng(1321);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 4095u, 4096u, 4097u, 65537u, (1u << 20) + 3u}) lengths.push_back(n);

    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        // One extra byte is allocated so that starting one byte in still leaves `length` readable
        // bytes.
        Bytes data = randomBytes(rng, length + 1);
        // Start one byte in, so the block loads are misaligned.
        const unsigned char* start = data.data() + 1;
        Digest expected = opensslMd5(start, length);
        EXPECT_EQ(ourMd5(start, static_cast<uint32_t>(length)), expected);
        Bytes body(start, start + length);
        // The chunked run draws its piece sizes from the same rng, so the split differs for each
        // length yet repeats from run to run.
        EXPECT_EQ(chunkedMd5(body, rng), expected);
    }
}

// The bit count passes 2^32 after 512 MiB, where its low word must carry into the high one.
TEST(DigestMD5Test, BitCountCarriesIntoHighWord) {
    std::mt19937 rng(64);
    // 520 updates of 2^20 + 1 bytes make 545260040 bytes, or 4362080320 bits, which is above 2^32,
    // so the high word count[1] must be 1. The odd piece size keeps updates off 64-byte
    // boundaries.
    Bytes piece = randomBytes(rng, (1u << 20) + 1);
    Md5Context ours;
    HmacMD5::md5Init(ours);
    EVP_MD_CTX* reference = EVP_MD_CTX_new();
    ASSERT_TRUE(EVP_DigestInit_ex(reference, EVP_md5(), nullptr));
    for (int k = 0; k < 520; ++k) {
        HmacMD5::md5Update(ours, piece.data(), static_cast<uint32_t>(piece.size()));
        ASSERT_TRUE(EVP_DigestUpdate(reference, piece.data(), piece.size()));
    }
    EXPECT_EQ(ours.count[1], 1u);
    Digest expected{}, digest{};
    ASSERT_TRUE(EVP_DigestFinal_ex(reference, expected.data(), nullptr));
    EVP_MD_CTX_free(reference);
    HmacMD5::md5Final(ours, digest.data());
    EXPECT_EQ(digest, expected);
}

// After md5Final, every byte of the context must read as zero, so no state derived from the input
// remains. The digest is checked as well.
TEST(DigestMD5Test, FinalWipesTheContext) {
    Md5Context context;
    HmacMD5::md5Init(context);
    const unsigned char text[] = "secret key material";
    HmacMD5::md5Update(context, text, sizeof text - 1);
    Digest digest{};
    HmacMD5::md5Final(context, digest.data());

    Md5Context zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
    EXPECT_EQ(digest, opensslMd5(text, sizeof text - 1));
}
