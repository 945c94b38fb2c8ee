// Rijndael2Test.cpp: the AES core against FIPS-197 and SP 800-38A, the whole-buffer operations
// against `openssl enc` under the derived key, modes, key lengths, partial input, block buffers
// and settings.
#include "crypto/Rijndael2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DigestMD5.h"
#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherSettingsRecord.h"
#include "crypto/tests/CipherTestSupport.h"

namespace {

using ciphertest::bytesOf;
using ciphertest::hexOf;
using ciphertest::u8;

// One test vector as hex: the key, the plain block and the expected cipher block.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix C, then the first two ECB blocks of SP 800-38A F.1.1, F.1.3 and F.1.5.
const Vector kVectors[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a", "3ad77bb40d7a3660a89ecaf32466ef97"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "ae2d8a571e03ac9c9eb76fac45af8e51", "f5d3d58503b9699de785895a96fdbaaf"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "6bc1bee22e409f96e93d7e117393172a",
     "bd334f1d6e45f25ff712a214571fa5cc"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "6bc1bee22e409f96e93d7e117393172a",
     "f3eed1bdb5d2a03c064b5a7e3db181f8"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "ae2d8a571e03ac9c9eb76fac45af8e51",
     "591ccb10d410ed26dc5ba74a31362870"},
};

TEST(Rijndael2Core, PublishedVectors) {
    for (const Vector& v : kVectors) {
        // Key size follows the hex length: 16, 24 or 32 bytes select AES-128, 192 or 256.
        const std::string key = bytesOf(v.key), plain = bytesOf(v.plain);
        aes::KeySchedule enc{}, dec{};
        ASSERT_TRUE(aes::expandEncryptKey(u8(key), int(key.size()), enc));
        ASSERT_TRUE(aes::expandDecryptKey(u8(key), int(key.size()), dec));
        unsigned char block[16];
        aes::encryptBlock(enc, u8(plain), block);
        EXPECT_EQ(hexOf(block, 16), v.cipher) << v.key;
        // Decrypting into the same buffer checks that input and output may alias.
        aes::decryptBlock(dec, block, block);  // in place
        EXPECT_EQ(hexOf(block, 16), v.plain) << v.key;
    }
    aes::KeySchedule unused{};
    // A 20-byte key is refused; only 16, 24 and 32 are AES key sizes.
    EXPECT_FALSE(aes::expandEncryptKey(u8(std::string(20, 'k')), 20, unused));
}

// The processor's AES instructions (where present) and the portable tables give the same bytes
// in ECB and CBC, both directions, for every key size, in place and not.
TEST(Rijndael2Core, EnginesAgree) {
    // The data is 37 blocks (592 bytes) of a fixed byte pattern, so every run is repeatable. The
    // key is cut from the same data at offset 100.
    std::string data(16 * 37, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131 + 7) & 255);
    for (int keyBytes : {16, 24, 32}) {
        const std::string key(data.data() + 100, size_t(keyBytes));
        aes::KeySchedule enc{}, dec{};
        aes::expandEncryptKey(u8(key), keyBytes, enc);
        aes::expandDecryptKey(u8(key), keyBytes, dec);
        for (bool cbc : {false, true}) {
            std::string best = data, portable(data.size(), '\0');
            // Both chain vectors start equal and are compared after each run, so the engines must
            // leave the same chaining value. Passing nullptr instead selects ECB.
            uint8_t chainBest[16] = {1, 2, 3}, chainPortable[16] = {1, 2, 3};
            // Without an engine argument, the best available engine is used; the next call forces
            // the portable tables.
            aes::encryptBlocks(enc, u8(best), reinterpret_cast<uint8_t*>(best.data()), 37, cbc ? chainBest : nullptr);
            aes::encryptBlocks(enc, u8(data), reinterpret_cast<uint8_t*>(portable.data()), 37,
                               cbc ? chainPortable : nullptr, aes::Engine::Portable);
            ASSERT_EQ(hexOf(best), hexOf(portable)) << keyBytes << cbc;
            EXPECT_EQ(hexOf(chainBest, 16), hexOf(chainPortable, 16));
            uint8_t backBest[16] = {1, 2, 3}, backPortable[16] = {1, 2, 3};
            std::string plainBest(data.size(), '\0');
            // The default engine decrypts into a separate buffer, while the portable engine
            // decrypts portable in place, so both cases are covered.
            aes::decryptBlocks(dec, u8(best), reinterpret_cast<uint8_t*>(plainBest.data()), 37, cbc ? backBest : nullptr);
            aes::decryptBlocks(dec, u8(portable), reinterpret_cast<uint8_t*>(portable.data()), 37,
                               cbc ? backPortable : nullptr, aes::Engine::Portable);
            EXPECT_EQ(hexOf(plainBest), hexOf(data));
            EXPECT_EQ(hexOf(portable), hexOf(data));
        }
    }
}

// Gives the hex of the first bytes of the derived key, for openssl's -K.
std::string keyHexOf(const Rijndael2& cipher, int bytes) { return hexOf(cipher.getKey().getData(), size_t(bytes)); }

// Takes ownership of the buffer encryptBuffer returns and deletes it after copying.
std::string encryptWith(Rijndael2& cipher, const std::string& plain) {
    DataBuffer in;
    in.appendExact(plain.data(), uint32_t(plain.size()));
    DataBuffer* out = cipher.encryptBuffer(in);
    std::string result(reinterpret_cast<const char*>(out->getData()), out->getSize());
    delete out;
    return result;
}

std::string decryptWith(Rijndael2& cipher, const std::string& data) {
    DataBuffer in;
    in.appendExact(data.data(), uint32_t(data.size()));
    DataBuffer* out = cipher.decryptBuffer(in);
    std::string result(reinterpret_cast<const char*>(out->getData()), out->getSize());
    delete out;
    return result;
}

// encryptBuffer is CBC from a zero vector with PKCS#7-style padding, which is what openssl enc
// does with -K and -iv 0.
TEST(Rijndael2, BuffersMatchOpensslUnderTheDerivedKey) {
    struct KeyCase {
        int bits;
        const char* opensslCipher;
    };
    const KeyCase keys[] = {{256, "-aes-256-cbc"}, {192, "-aes-192-cbc"}, {128, "-aes-128-cbc"}};
    const std::string plains[] = {"x", std::string(15, 'a'), std::string(16, 'b'), "seventeen bytes!!",
                                  std::string(1000, '\xA5')};
    for (const KeyCase& k : keys) {
        Rijndael2 cipher;
        cipher.setPassPhrase("correct horse");
        // setKeyLength returns the length it applied, which also decides how many key bytes go to
        // openssl.
        EXPECT_EQ(cipher.setKeyLength(k.bits), k.bits);
        const std::string arguments = std::string(k.opensslCipher) + " -K " + keyHexOf(cipher, k.bits / 8) + " -iv 0";
        for (const std::string& plain : plains) {
            const std::string ours = encryptWith(cipher, plain);
            EXPECT_EQ(hexOf(ours), hexOf(ciphertest::opensslEnc(arguments, plain))) << k.bits << " " << plain.size();
            // One to sixteen padding bytes are always added: 1 and 15 give 16, 16 and 17 give 32,
            // and 1000 gives 1008.
            EXPECT_EQ(ours.size(), (plain.size() / 16 + 1) * 16);
            EXPECT_EQ(decryptWith(cipher, ours), plain);
        }
    }
}

TEST(Rijndael2, KeyLengthsRound) {
    // Lengths round up to the next AES size and clamp to 128..256. So -5 gives 128, 129 gives 192
    // and 1000 gives 256, and the settings record carries the rounded value.
    const std::pair<int, int> cases[] = {{0, 128}, {-5, 128}, {128, 128}, {129, 192}, {192, 192},
                                         {193, 256}, {256, 256}, {1000, 256}};
    for (auto [asked, given] : cases) {
        Rijndael2 cipher;
        EXPECT_EQ(cipher.setKeyLength(asked), given) << asked;
        CipherSettingsRecord record;
        cipher.writeSettings(record);
        EXPECT_EQ(record.keyLength, given);
    }
}

TEST(Rijndael2, EncryptionLeavesTheCallersBufferAndCarriesNothing) {
    Rijndael2 cipher;
    char memory[16];
    std::memset(memory, 'q', sizeof memory);
    DataBuffer borrowed;
    // The buffer wraps the caller's memory. The checks below confirm that encryption neither
    // changes nor takes over that memory.
    borrowed.borrowData(memory, sizeof memory);
    DataBuffer* first = cipher.encryptBuffer(borrowed);
    DataBuffer* second = cipher.encryptBuffer(borrowed);
    // 16 plain bytes take a full padding block, so 32 bytes come out.
    ASSERT_EQ(first->getSize(), 32u);
    // Each call restarts CBC, so nothing carries from the first run to the second.
    EXPECT_EQ(hexOf(*first), hexOf(*second));
    EXPECT_EQ(borrowed.getSize(), 16u);
    EXPECT_TRUE(borrowed.isBorrowed());
    EXPECT_EQ(std::string(memory, 16), std::string(16, 'q'));
    // The last block is sixteen bytes of value 16 chained onto the first cipher block.
    aes::KeySchedule schedule{};
    // The default key is 256 bits, so the 32 derived bytes rebuild the schedule.
    aes::expandEncryptKey(cipher.getKey().getData(), 32, schedule);
    unsigned char last[16];
    for (int i = 0; i < 16; ++i) last[i] = static_cast<unsigned char>(16 ^ first->getData()[i]);
    aes::encryptBlock(schedule, last, last);
    EXPECT_EQ(hexOf(last, 16), hexOf(first->getData() + 16, 16));
    delete first;
    delete second;

    DataBuffer empty;
    // Empty input gives an empty buffer, not null, and with no padding block.
    DataBuffer* none = cipher.encryptBuffer(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getSize(), 0u);
    delete none;
}

TEST(Rijndael2, PartialInputDecryptsWholeBlocksOnly) {
    Rijndael2 cipher;
    // Fewer than 16 bytes hold no whole block, so nothing is decrypted.
    EXPECT_EQ(decryptWith(cipher, std::string(15, 'z')), "");
    // One cipher block plus a 4-byte tail returns 20 bytes. The block decrypts to the 15
    // characters and a 0x01 padding byte, which is not checked, and the tail comes back as zeros.
    const std::string twenty = decryptWith(cipher, encryptWith(cipher, "0123456789abcde").substr(0, 16) + "tail");
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_EQ(twenty.substr(0, 15), "0123456789abcde");
    EXPECT_EQ(twenty.substr(16), std::string(4, '\0'));
}

TEST(Rijndael2, EcbRepeatsAndCbcChains) {
    Rijndael2 cipher;
    const std::string plain(32, 'E');
    ASSERT_TRUE(cipher.setModeEcb());
    std::string ecb = encryptWith(cipher, plain);
    EXPECT_EQ(ecb.substr(0, 16), ecb.substr(16, 16));
    // No -iv is given because ECB uses none; openssl's padding matches.
    EXPECT_EQ(hexOf(ecb), hexOf(ciphertest::opensslEnc("-aes-256-ecb -K " + keyHexOf(cipher, 32), plain)));
    EXPECT_EQ(decryptWith(cipher, ecb), plain);
    ASSERT_TRUE(cipher.setModeCbc());
    std::string cbc = encryptWith(cipher, plain);
    // CBC chains each block onto the previous cipher block, so equal plain blocks give different
    // cipher blocks.
    EXPECT_NE(cbc.substr(0, 16), cbc.substr(16, 16));
    // The Alt modes are refused and leave CBC selected, as the last check shows.
    EXPECT_FALSE(cipher.setModeAlt1());
    EXPECT_FALSE(cipher.setModeAlt2());
    EXPECT_EQ(hexOf(encryptWith(cipher, plain)), hexOf(cbc));
}

TEST(Rijndael2, EngineRejectsBadArgumentsAndWrongDirection) {
    Rijndael2 cipher;
    unsigned char data[32] = {}, out[32];
    // Before initEngine, running returns -5, and a refused initEngine(7, 0) leaves it that way.
    EXPECT_EQ(cipher.encryptRun(data, 32, out), -5);
    EXPECT_EQ(cipher.initEngine(7, 0), -1);
    EXPECT_EQ(cipher.encryptRun(data, 32, out), -5);
    // A second argument of 2 is refused with -2.
    EXPECT_EQ(cipher.initEngine(1, 2), -2);
    ASSERT_EQ(cipher.initEngine(1, 0), 0);
    // Once set up by initEngine(1, 0), decryption is refused with -6.
    EXPECT_EQ(cipher.decryptRun(data, 32, out), -6);
    // Only whole blocks are processed, and their byte count is returned: null gives 0, 15 bytes
    // give 0 and 31 bytes give 16.
    EXPECT_EQ(cipher.encryptRun(nullptr, 32, out), 0);
    EXPECT_EQ(cipher.encryptRun(data, 15, out), 0);
    EXPECT_EQ(cipher.encryptRun(data, 31, out), 16);
}

TEST(Rijndael2, BlockBuffers) {
    Rijndael2 cipher;
    CipherBlockBuffer in, sealed, opened;
    std::memcpy(in.allocate(20), "twenty bytes of text", 20);
    in.m_dataLength = 20;
    ASSERT_TRUE(cipher.encryptBlocks(in, sealed));
    // 20 bytes round up to two blocks, 32, while the data length stays 20.
    EXPECT_EQ(sealed.m_blockSize, 32);
    EXPECT_EQ(sealed.m_dataLength, 20);
    ASSERT_TRUE(cipher.decryptBlocks(sealed, opened));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(opened.m_data), 20), "twenty bytes of text");

    CipherBlockBuffer into;
    // into gets 32 bytes beforehand, which is enough for sealed's two blocks.
    into.allocate(32);
    ASSERT_TRUE(cipher.decryptBlocksInto(sealed, into));
    EXPECT_EQ(std::memcmp(into.m_data, opened.m_data, 32), 0);
    CipherBlockBuffer small;
    small.allocate(16);
    EXPECT_FALSE(cipher.encryptBlocksInto(in, small));  // no room: refused, nothing written

    CipherBlockBuffer empty;
    EXPECT_TRUE(cipher.encryptBlocks(empty, sealed));
    EXPECT_EQ(sealed.m_data, nullptr);
    // Empty input into an existing buffer succeeds, and into keeps its 32-byte block size.
    EXPECT_TRUE(cipher.encryptBlocksInto(empty, into));
    EXPECT_EQ(into.m_blockSize, 32);
}

TEST(Rijndael2, SettingsRoundTrip) {
    Rijndael2 writer;
    writer.setModeEcb();
    CipherSettingsRecord record;
    // writeSettings leaves this field as it was.
    record.leading = 0x11223344;
    writer.writeSettings(record);
    EXPECT_EQ(record.leading, 0x11223344u);
    EXPECT_STREQ(record.name, "tolvane");
    EXPECT_EQ(record.algorithmId, 1);
    // Mode is written as 0 even after setModeEcb, and the key length as the default 256.
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.one, 1);
    EXPECT_EQ(record.keyLength, 256);

    // Mode byte 0 reads back as CBC, whatever the writer used.
    Rijndael2 reader, reference;
    // ECB and 128 bits are set first, so matching a default cipher shows that readSettings
    // replaced both.
    reader.setModeEcb();
    reader.setKeyLength(128);
    reader.readSettings(record);
    EXPECT_EQ(hexOf(encryptWith(reader, std::string(32, 'r'))), hexOf(encryptWith(reference, std::string(32, 'r'))));
    // Mode 1 reads back as ECB at 128 bits, shown by equal cipher blocks for equal plain blocks.
    record.mode = 1;
    record.keyLength = 128;
    reader.readSettings(record);
    std::string ecb = encryptWith(reader, std::string(32, 'r'));
    EXPECT_EQ(ecb.substr(0, 16), ecb.substr(16, 16));
}

}  // namespace
