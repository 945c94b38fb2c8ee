// Sha1ContextTest.cpp: SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 against the published vectors of
// FIPS 180-1, RFC 2202 and RFC 6070, the two compression forms against each other, and against
// OpenSSL (library digests over data cut at every awkward boundary, the `openssl kdf` command
// for derivations of WinZip AES sizes).
#include "crypto/Sha1Context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "crypto/HmacSha1Context.h"
#include "crypto/Sha1Compress.h"
#include "crypto/Pbkdf2.h"

namespace {

// Renders n bytes as lowercase hex, two digits per byte, so digests compare as text against the
// published vectors; n of zero gives the empty string.
std::string hexOf(const uint8_t* p, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        // The three-character buffer holds the two hex digits plus the NUL that snprintf always
        // writes, so each byte's digits fit without truncation.
        std::snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

// The std::string carries its own length, so embedded NUL bytes are copied like any other byte.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A fixed-seed Mersenne Twister makes the data the same on every run; each byte keeps the low
// eight bits of one 32-bit draw. With the same seed a shorter request is a prefix of a longer one.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

// The whole message goes in one update call before finish, the single-piece path that the split
// runs below are measured against.
std::string sha1Hex(const std::vector<uint8_t>& data) {
    Sha1Context ctx;
    ctx.update(data.data(), data.size());
    uint8_t digest[20];
    ctx.finish(digest);
    return hexOf(digest, sizeof digest);
}

// OpenSSL's one-shot digest is the outside reference; the hex length follows the length it
// reports, 20 for SHA-1.
std::string opensslSha1Hex(const uint8_t* data, size_t n) {
    uint8_t digest[20];
    unsigned int len = 0;
    EVP_Digest(data, n, digest, &len, EVP_sha1(), nullptr);
    return hexOf(digest, len);
}

// Returns a shell command's whole standard output without its trailing newlines and carriage
// returns. If popen fails, the result is an empty string, which then fails whatever comparison it
// feeds.
std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[256];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The empty message is padding alone. "abc" fits in one block. The 56-byte message needs a second
// block: 56 + 1 pad byte + 8 length bytes = 65 > 64. The million 'a's run many blocks through the
// length counter.
TEST(Sha1Context, PublishedVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    // The failure note is the message size, because the million-byte message is too long to print
    // usefully.
    for (const Case& c : cases) EXPECT_EQ(sha1Hex(bytesOf(c.message)), c.digest) << c.message.size();
}

// Lengths around the padding boundaries (55, 56, 63, 64 bytes) and pieces of every size give
// OpenSSL's digest.
TEST(Sha1Context, MatchesOpenSslWhateverTheCuts) {
    const std::vector<uint8_t> data = randomBytes(3000, 7);
    // 55 bytes is the longest message whose padding and length still fit one block (55 + 1 + 8 =
    // 64). 56 and 57 need a second block, 63/64/65 straddle the block edge, and 119/120 repeat the
    // 55/56 edge one block later.
    for (size_t n : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 3000u}) {
        std::vector<uint8_t> head(data.begin(), data.begin() + n);
        EXPECT_EQ(sha1Hex(head), opensslSha1Hex(data.data(), n)) << n;
    }
    const std::string expected = opensslSha1Hex(data.data(), data.size());
    // Pieces smaller than, equal to and larger than the 64-byte block, so the context has to carry
    // partial blocks across update calls at every alignment.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 1000u}) {
        Sha1Context ctx;
        // std::min shortens the last piece to what remains. For example, 3000 bytes in pieces of
        // 127 ends with 3000 − 23·127 = 79 bytes.
        for (size_t at = 0; at < data.size(); at += piece)
            ctx.update(data.data() + at, std::min(piece, data.size() - at));
        uint8_t digest[20];
        ctx.finish(digest);
        EXPECT_EQ(hexOf(digest, 20), expected) << piece;
    }
}

// The form on the processor's SHA extensions gives the portable form's state, block after block.
TEST(Sha1Context, CompressionFormsAgree) {
    // GTEST_SKIP returns from the test body here, so neither compression form is called on a
    // processor without the extensions.
    if (!sha1::hasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
    const std::vector<uint8_t> data = randomBytes(64 * 40, 21);
    for (size_t blocks : {1u, 2u, 7u, 40u}) {
        // The standard SHA-1 initial hash values, so both forms start from the state of a fresh
        // digest.
        uint32_t portable[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
        uint32_t extensions[5];
        // Each form updates its state array in place, so each gets its own identical copy.
        std::copy(portable, portable + 5, extensions);
        // Raw blocks with no padding are compressed, so only the block function is compared. One,
        // two, seven and all forty blocks cover single and multi-block calls.
        sha1::compressPortable(portable, data.data(), blocks);
        sha1::compressWithShaExtensions(extensions, data.data(), blocks);
        // Comparing as vectors prints all five state words on a mismatch, and the block count is
        // added as the note.
        EXPECT_EQ(std::vector<uint32_t>(portable, portable + 5), std::vector<uint32_t>(extensions, extensions + 5))
            << blocks;
    }
}

std::vector<uint8_t> repeated(uint8_t b, size_t n) { return std::vector<uint8_t>(n, b); }

// Turns pairs of hex digits into bytes. A trailing odd digit is dropped, because the loop needs
// two characters per byte.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// outLength is how many leading bytes finish writes and the hex shows. It must stay at most 20,
// the size of mac.
std::string hmacHex(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data, size_t outLength = 20) {
    HmacSha1Context ctx;
    ctx.setKey(key.data(), key.size());
    ctx.update(data.data(), data.size());
    uint8_t mac[20];
    ctx.finish(mac, outLength);
    return hexOf(mac, outLength);
}

// Cases are kept in RFC 2202 order, so the failure note i + 1 is the RFC's case number. The
// 80-byte keys are longer than the 64-byte block and are hashed before use.
TEST(HmacSha1Context, Rfc2202Vectors) {
    struct Case {
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        const char* mac;
    };
    const std::vector<Case> cases = {
        {repeated(0x0b, 20), bytesOf("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {repeated(0xaa, 20), repeated(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), repeated(0xcd, 50),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {repeated(0x0c, 20), bytesOf("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {repeated(0xaa, 80), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {repeated(0xaa, 80), bytesOf("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(hmacHex(cases[i].key, cases[i].data), cases[i].mac) << i + 1;
    // Truncated output is the head of the full MAC (case 5 of the RFC gives 96 bits).
    EXPECT_EQ(hmacHex(repeated(0x0c, 20), bytesOf("Test With Truncation"), 12), "4c1a03424b55e07fe7f27be1");
}

// Keys of 64 bytes are used as they are, 65 bytes are hashed first; OpenSSL agrees on both
// sides of that edge, and a context gives the same MAC for a second message after finish.
TEST(HmacSha1Context, KeyLengthEdgeAndReuse) {
    const std::vector<uint8_t> data = randomBytes(500, 3);
    // 64 bytes is the HMAC block size, so 63 and 64 are used as given and 65 and 200 are hashed. A
    // zero-length key is also valid HMAC.
    for (size_t keyLength : {0u, 1u, 63u, 64u, 65u, 200u}) {
        // The seed depends on the length, so no key is a prefix of a longer one, as it would be
        // with a shared seed.
        const std::vector<uint8_t> key = randomBytes(keyLength, 11 + keyLength);
        uint8_t theirs[20];
        unsigned int len = 0;
        // OpenSSL's one-shot HMAC over the same key and data is the reference for both the
        // one-piece and the split runs.
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), theirs, &len);
        EXPECT_EQ(hmacHex(key, data), hexOf(theirs, 20)) << keyLength;

        HmacSha1Context ctx;
        ctx.setKey(key.data(), key.size());
        uint8_t mac[20];
        // The second round reuses the context after finish without calling setKey again, so finish
        // must leave the keyed state ready. The split at 100 bytes falls inside the second 64-byte
        // block.
        for (int round = 0; round < 2; ++round) {
            ctx.update(data.data(), 100);
            ctx.update(data.data() + 100, data.size() - 100);
            ctx.finish(mac, sizeof mac);
            EXPECT_EQ(hexOf(mac, 20), hexOf(theirs, 20)) << keyLength << " round " << round;
        }
    }
}

// Lengths over 20 bytes take more than one HMAC block of output. For example, 25 is one full block
// plus the first 5 bytes of a second.
std::string pbkdf2Hex(const std::string& password, const std::string& salt, uint32_t iterations, size_t length) {
    std::vector<uint8_t> out(length);
    pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                   reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), iterations, out.data(), length);
    return hexOf(out.data(), out.size());
}

TEST(Pbkdf2HmacSha1, Rfc6070Vectors) {
    struct Case {
        std::string password;
        std::string salt;
        uint32_t iterations;
        size_t length;
        const char* key;
    };
    // Case 5 builds its strings with an explicit length, because the pointer-only constructor
    // would stop at the embedded NUL.
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) EXPECT_EQ(pbkdf2Hex(c.password, c.salt, c.iterations, c.length), c.key) << c.password;
}

// The derivations a WinZip AES entry makes (1000 iterations, 34, 50 and 66 bytes from salts of
// 8, 12 and 16 bytes, and a password longer than the HMAC block) equal `openssl kdf`'s.
TEST(Pbkdf2HmacSha1, MatchesOpensslKdfCommand) {
    struct Case {
        std::string password;
        size_t saltLength;
        size_t length;
    };
    // 34, 50 and 66 are 2·key + 2 for 16-, 24- and 32-byte AES keys, from 8-, 12- and 16-byte
    // salts. The UTF-8 and empty passwords check that bytes go through unchanged.
    const Case cases[] = {{"secret", 8, 34}, {"pässwörd", 12, 50}, {std::string(100, 'p'), 16, 66}, {"", 16, 66}};
    for (const Case& c : cases) {
        // Seeding by output length gives each case its own salt.
        const std::vector<uint8_t> salt = randomBytes(c.saltLength, static_cast<unsigned>(c.length));
        // The password is passed as hex, so non-ASCII bytes and the empty password reach openssl
        // without shell quoting.
        const std::string passHex = hexOf(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size());
        // stderr is discarded. If the command is missing or fails, expected is empty and the
        // comparison fails.
        const std::string command = "openssl kdf -keylen " + std::to_string(c.length) +
                                    " -kdfopt digest:SHA1 -kdfopt hexpass:" + passHex + " -kdfopt hexsalt:" +
                                    hexOf(salt.data(), salt.size()) + " -kdfopt iter:1000 PBKDF2 2>/dev/null";
        std::string expected = runCommand(command);
        // openssl kdf prints the key as uppercase hex bytes separated by colons. The colons are
        // stripped and the letters lowercased to match hexOf.
        std::string compact;
        for (char ch : expected)
            if (ch != ':') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::vector<uint8_t> out(c.length);
        pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(), salt.data(),
                       salt.size(), 1000, out.data(), out.size());
        EXPECT_EQ(hexOf(out.data(), out.size()), compact) << c.password;
    }
}

}  // namespace
