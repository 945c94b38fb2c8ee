// BlowFishTest.cpp: Blowfish against openssl's bf-ecb (whose block words are big-endian, so each
// 4-byte word is reversed on the way in and out), key lengths, whole buffers, partial blocks,
// block buffers and settings.
#include "crypto/BlowFish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherSettingsRecord.h"
#include "crypto/tests/CipherTestSupport.h"

namespace {

using ciphertest::bytesOf;
using ciphertest::hexOf;
using ciphertest::u8;

// Reverses each whole 4-byte word and leaves a 1 to 3 byte tail alone; "abcdefgh" becomes
// "dcbahgfe". Applying it twice gives back the input.
std::string reverseWords(std::string bytes) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 3]), std::swap(bytes[i + 1], bytes[i + 2]);
    return bytes;
}

// What openssl's big-endian Blowfish gives for our little-endian block layout.
std::string opensslBlowfish(const std::string& keyHex, const std::string& blocks) {
    // Blowfish sits in openssl's legacy provider. -nopad is used because callers pass whole 8-byte
    // blocks, padded themselves where needed.
    return reverseWords(ciphertest::opensslEnc("-bf-ecb -provider legacy -provider default -nopad -K " + keyHex,
                                               reverseWords(blocks)));
}

// Takes ownership of the returned buffer, copies its bytes and deletes it.
std::string run(DataBuffer* out) {
    std::string result(reinterpret_cast<const char*>(out->getData()), out->getSize());
    delete out;
    return result;
}

std::string encryptWith(BlowFish& cipher, const std::string& plain) {
    DataBuffer in;
    in.appendExact(plain.data(), uint32_t(plain.size()));
    return run(cipher.encryptBuffer(in));
}

std::string decryptWith(BlowFish& cipher, const std::string& data) {
    DataBuffer in;
    in.appendExact(data.data(), uint32_t(data.size()));
    return run(cipher.decryptBuffer(in));
}

TEST(BlowFishCore, ZeroKeyVectorWithLittleEndianWords) {
    blowfish::Schedule schedule;
    const std::string zeros(8, '\0');
    ASSERT_TRUE(blowfish::expandKey(u8(zeros), 8, schedule));
    unsigned char block[8] = {};
    EXPECT_EQ(blowfish::encryptEcb(schedule, block, 8, block), 8);
    // The result is compared after word reversal, that is, in openssl's big-endian word order.
    EXPECT_EQ(hexOf(reverseWords(std::string(reinterpret_cast<char*>(block), 8))), "4ef997456198dd78");
    EXPECT_EQ(hexOf(block, 8), hexOf(opensslBlowfish("00000000000000000000000000000000", zeros)));
    blowfish::decryptEcb(schedule, block, 8, block);
    EXPECT_EQ(hexOf(block, 8), "0000000000000000");
    // Keys of 0 and 57 bytes are refused; 56 bytes (448 bits) is the Blowfish maximum.
    EXPECT_FALSE(blowfish::expandKey(u8(zeros), 0, schedule));
    EXPECT_FALSE(blowfish::expandKey(u8(std::string(57, 'k')), 57, schedule));
}

TEST(BlowFishCore, PartialBlocks) {
    blowfish::Schedule schedule;
    const std::string key = bytesOf("0123456789abcdeffedcba9876543210");
    ASSERT_TRUE(blowfish::expandKey(u8(key), 16, schedule));
    const std::string twelve = "twelve bytes";
    unsigned char out[16];
    // A 12-byte input is zero-filled to two 8-byte blocks, and the written count, 16, is returned.
    EXPECT_EQ(blowfish::encryptEcb(schedule, u8(twelve), 12, out), 16);
    const std::string filled = twelve + std::string(4, '\0');
    EXPECT_EQ(hexOf(out, 16), hexOf(opensslBlowfish("0123456789abcdeffedcba9876543210", filled)));
    // Decryption leaves the bytes of a trailing partial block alone.
    unsigned char back[12];
    // Prefilling with 0xEE shows which bytes decryption did not write.
    std::memset(back, 0xEE, sizeof back);
    blowfish::decryptEcb(schedule, out, 12, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8), "twelve b");
    EXPECT_EQ(hexOf(back + 8, 4), "eeeeeeee");
}

TEST(BlowFish, BuffersMatchOpensslUnderTheDerivedKey) {
    BlowFish cipher;
    cipher.setPassPhrase("blowfish phrase");
    const std::string keyHex = hexOf(cipher.getKey().getData(), 16);  // 128 bits: MD5 of the phrase
    const std::string plains[] = {"five!", std::string(8, 'E'), std::string(16, 'F'), std::string(333, '\x81')};
    for (const std::string& plain : plains) {
        const std::string ours = encryptWith(cipher, plain);
        // Padding goes to 16 bytes, not to the 8-byte block. Input of 5 bytes gives pad 11 and 16
        // output bytes. Input of 16 bytes gets a full pad block of 16. Input of 333 bytes gives
        // pad 3 and 336 bytes.
        const size_t pad = 16 - plain.size() % 16;
        EXPECT_EQ(hexOf(ours), hexOf(opensslBlowfish(keyHex, plain + std::string(pad, char(pad))))) << plain.size();
        EXPECT_EQ(decryptWith(cipher, ours), plain);
        // The same input gives the same output, so no vector or state carries between calls.
        EXPECT_EQ(encryptWith(cipher, plain), ours);
    }
    const std::string equal = encryptWith(cipher, std::string(16, 'E'));
    // The output is 32 bytes. Its first two 8-byte blocks come from identical plain blocks and
    // match, as in ECB.
    EXPECT_EQ(equal.substr(0, 8), equal.substr(8, 8));
    EXPECT_EQ(encryptWith(cipher, "five!").size(), 16u);
    // Empty input gives empty output, with no padding block.
    EXPECT_EQ(encryptWith(cipher, ""), "");
    EXPECT_EQ(decryptWith(cipher, ""), "");
}

TEST(BlowFish, KeyLengthsAndKeyBytes) {
    // Lengths clamp to 40..448 bits. In-range values are lowered too: 45 gives 40 and 129 gives
    // 128.
    const std::pair<int, int> cases[] = {{0, 40}, {39, 40}, {45, 40}, {-8, 40}, {129, 128}, {448, 448}, {1000, 448}};
    for (auto [asked, given] : cases) {
        BlowFish cipher;
        EXPECT_EQ(cipher.setKeyLength(asked), given) << asked;
    }
    // 448 bits: the 32 derived bytes followed by 24 zero bytes.
    BlowFish cipher;
    cipher.setKeyLength(448);
    std::string key(reinterpret_cast<const char*>(cipher.getKey().getData()), 32);
    key += std::string(24, '\0');
    blowfish::Schedule schedule;
    blowfish::expandKey(u8(key), 56, schedule);
    const std::string plain(16, 'p');
    unsigned char expected[32];
    // 16 plain bytes take a whole extra block of 0x10 padding.
    std::string padded = plain + std::string(16, '\x10');
    blowfish::encryptEcb(schedule, u8(padded), 32, expected);
    EXPECT_EQ(hexOf(encryptWith(cipher, plain)), hexOf(expected, 32));
}

TEST(BlowFish, ModesAreAcceptedAndIgnored) {
    BlowFish cipher;
    const std::string before = encryptWith(cipher, std::string(16, 'm'));
    EXPECT_TRUE(cipher.setModeCbc());
    EXPECT_TRUE(cipher.setModeEcb());
    EXPECT_TRUE(cipher.setModeAlt1());
    EXPECT_TRUE(cipher.setModeAlt2());
    // The mode setters report success, but the encryption output is unchanged.
    EXPECT_EQ(encryptWith(cipher, std::string(16, 'm')), before);
}

TEST(BlowFish, BlockBuffersAndSettings) {
    BlowFish cipher;
    CipherBlockBuffer in, sealed, opened;
    std::memcpy(in.allocate(12), "twelve bytes", 12);
    // The data length is set apart from the allocation. The output keeps 12 while its block size
    // rounds up to 16.
    in.m_dataLength = 12;
    ASSERT_TRUE(cipher.encryptBlocks(in, sealed));
    EXPECT_EQ(sealed.m_blockSize, 16);
    EXPECT_EQ(sealed.m_dataLength, 12);
    ASSERT_TRUE(cipher.decryptBlocks(sealed, opened));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(opened.m_data), 12), "twelve bytes");
    CipherBlockBuffer into;
    into.allocate(16);
    // into was sized to 16 first, which fits sealed's 16 bytes.
    ASSERT_TRUE(cipher.decryptBlocksInto(sealed, into));
    EXPECT_EQ(std::memcmp(into.m_data, opened.m_data, 16), 0);
    CipherBlockBuffer small, empty;
    // small has no storage, so encryption into it is refused.
    EXPECT_FALSE(cipher.encryptBlocksInto(sealed, small));
    EXPECT_TRUE(cipher.encryptBlocks(empty, sealed));
    // Empty input succeeds and leaves sealed without data.
    EXPECT_EQ(sealed.m_data, nullptr);

    cipher.setKeyLength(200);
    CipherSettingsRecord record;
    cipher.writeSettings(record);
    EXPECT_STREQ(record.name, "tolvane");
    EXPECT_EQ(record.algorithmId, 2);
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.one, 1);
    EXPECT_EQ(record.keyLength, 200);
    BlowFish reader;
    reader.readSettings(record);
    // The record carries the 200-bit key length to reader, so both derive the same key and the
    // outputs match.
    EXPECT_EQ(encryptWith(reader, "settings"), encryptWith(cipher, "settings"));
}

}  // namespace
