// TwoFishTest.cpp: the Twofish core against the published vectors and nettle's Twofish, the
// cipher under the derived key in ECB and in CBC from its built-in vector (chained here over
// nettle's blocks), key lengths, partial input, block buffers and settings.
#include "crypto/TwoFish.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <cstring>
#include <string>

#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherSettingsRecord.h"
#include "crypto/TwoFishCore.h"
#include "crypto/tests/CipherTestSupport.h"

namespace {

using ciphertest::bytesOf;
using ciphertest::hexOf;
using ciphertest::u8;

// nettle's Twofish in ECB, block by block. blocks.size() must be a whole number of 16-byte blocks,
// and the key's byte count picks 128, 192 or 256 bits.
std::string nettleEncrypt(const std::string& key, const std::string& blocks) {
    twofish_ctx ctx;
    twofish_set_key(&ctx, key.size(), u8(key));
    std::string out(blocks.size(), '\0');
    twofish_encrypt(&ctx, blocks.size(), reinterpret_cast<uint8_t*>(out.data()), u8(blocks));
    return out;
}

// CBC from TwoFish's vector over nettle's block cipher.
std::string nettleCbc(const std::string& key, const std::string& blocks) {
    std::string chain(16, '\0');
    // Each 32-bit word of kCbcVector is laid out little-endian. Byte i is byte i % 4 of word i /
    // 4, so byte 5 is the second-lowest byte of word 1.
    for (int i = 0; i < 16; ++i) chain[i] = char(TwoFish::kCbcVector[i / 4] >> (8 * (i % 4)));
    std::string out;
    // Plain CBC: each block is XORed with the previous ciphertext block, starting from the vector,
    // then encrypted, and the result becomes the next chain value. The input must already be
    // padded to whole blocks.
    for (size_t offset = 0; offset < blocks.size(); offset += 16) {
        std::string block = blocks.substr(offset, 16);
        for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
        chain = nettleEncrypt(key, block);
        out += chain;
    }
    return out;
}

TEST(TwoFishCore, PublishedVectorsAndNettle) {
    struct Vector {
        const char* key;
        const char* cipher;
    };
    // One vector per key size, 16, 24 and 32 bytes, each encrypting the all-zero block.
    const Vector vectors[] = {
        {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
        {"0123456789abcdeffedcba98765432100011223344556677", "cfd1d2e5a9be9cdf501f13b892bd2248"},
        {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "37527be0052334b89f0cfccae87cfa20"},
    };
    const std::string zero(16, '\0');
    for (const Vector& v : vectors) {
        const std::string key = bytesOf(v.key);
        twofish::KeySchedule schedule;
        // The key length is given in bytes, so 16, 24 and 32 select the three key sizes.
        ASSERT_TRUE(twofish::expandKey(u8(key), int(key.size()), schedule));
        unsigned char block[16];
        twofish::encryptBlock(schedule, u8(zero), block);
        EXPECT_EQ(hexOf(block, 16), v.cipher) << v.key;
        EXPECT_EQ(hexOf(block, 16), hexOf(nettleEncrypt(key, zero)));
        // Input and output are the same buffer, so decryptBlock must work in place.
        twofish::decryptBlock(schedule, block, block);
        EXPECT_EQ(hexOf(block, 16), hexOf(zero));
    }
    // Chained through its own output, as the paper's iterated tables are.
    const std::string key = bytesOf("00112233445566778899aabbccddeeff0123456789abcdef");
    twofish::KeySchedule schedule;
    ASSERT_TRUE(twofish::expandKey(u8(key), 24, schedule));
    // Exactly sixteen characters, one block, so the text can be encrypted in place and fed back as
    // the next input.
    std::string text = "Twofish, chained";
    for (int i = 0; i < 50; ++i) {
        std::string expected = nettleEncrypt(key, text);
        // Each ciphertext becomes the next plaintext, 50 times. nettle is checked at every step,
        // so the first divergence is named by i.
        twofish::encryptBlock(schedule, u8(text), reinterpret_cast<uint8_t*>(text.data()));
        ASSERT_EQ(hexOf(text), hexOf(expected)) << i;
    }
    // A 20-byte key is none of the three Twofish sizes, and expandKey refuses it.
    EXPECT_FALSE(twofish::expandKey(u8(key), 20, schedule));
}

// encryptBuffer and decryptBuffer return a new buffer owned by the caller. This copies its bytes
// into a string and deletes it.
std::string run(DataBuffer* out) {
    std::string result(reinterpret_cast<const char*>(out->getData()), out->getSize());
    delete out;
    return result;
}

std::string encryptWith(TwoFish& cipher, const std::string& plain) {
    DataBuffer in;
    in.appendExact(plain.data(), uint32_t(plain.size()));
    return run(cipher.encryptBuffer(in));
}

std::string decryptWith(TwoFish& cipher, const std::string& data) {
    DataBuffer in;
    in.appendExact(data.data(), uint32_t(data.size()));
    return run(cipher.decryptBuffer(in));
}

// Padding is always 1 to 16 bytes, each holding the pad count. 47 bytes get one 0x01 byte, and 16
// bytes get a whole extra block of 0x10. The nettle comparisons show the cipher pads this way.
std::string padded(const std::string& plain) {
    const size_t pad = 16 - plain.size() % 16;
    return plain + std::string(pad, char(pad));
}

TEST(TwoFish, BuffersMatchNettleUnderTheDerivedKey) {
    const int lengths[] = {128, 192, 256};
    const std::string plains[] = {"a", std::string(16, 'b'), std::string(47, 'c'), std::string(500, '\xF0')};
    for (int bits : lengths) {
        TwoFish cipher;
        cipher.setPassPhrase("two fish");
        ASSERT_EQ(cipher.setKeyLength(bits), bits);
        // Only the first bits / 8 bytes of the derived key are handed to nettle, and the matching
        // outputs show that is the part the cipher uses.
        const std::string key(reinterpret_cast<const char*>(cipher.getKey().getData()), size_t(bits / 8));
        for (const std::string& plain : plains) {
            cipher.setModeCbc();
            const std::string cbc = encryptWith(cipher, plain);
            // The plaintexts cover shorter than a block, exactly one block, a partial third block,
            // and many blocks.
            EXPECT_EQ(hexOf(cbc), hexOf(nettleCbc(key, padded(plain)))) << bits << " " << plain.size();
            EXPECT_EQ(decryptWith(cipher, cbc), plain);
            EXPECT_EQ(encryptWith(cipher, plain), cbc);  // every call starts from the same vector
            cipher.setModeEcb();
            const std::string ecb = encryptWith(cipher, plain);
            EXPECT_EQ(hexOf(ecb), hexOf(nettleEncrypt(key, padded(plain))));
            EXPECT_EQ(decryptWith(cipher, ecb), plain);
        }
    }
}

TEST(TwoFish, KeyLengthsAndModes) {
    // Requests round up to the next of 128, 192 and 256. Anything at or below 128 gives 128, and
    // anything above 256 gives 256.
    const std::pair<int, int> cases[] = {{100, 128}, {0, 128}, {128, 128}, {129, 192}, {192, 192}, {193, 256}, {999, 256}};
    for (auto [asked, given] : cases) {
        TwoFish cipher;
        EXPECT_EQ(cipher.setKeyLength(asked), given) << asked;
    }
    TwoFish cipher;
    EXPECT_FALSE(cipher.setModeAlt1());
    EXPECT_FALSE(cipher.setModeAlt2());
    // Empty input gives empty output with no padding block. Sixteen bytes give 32, because a whole
    // block of padding is added.
    EXPECT_EQ(encryptWith(cipher, "").size(), 0u);
    EXPECT_EQ(encryptWith(cipher, std::string(16, 'x')).size(), 32u);
}

TEST(TwoFish, PartialInputLeavesTheTrailingBytesZero) {
    TwoFish cipher;
    // Fifteen bytes pad to a single 16-byte block.
    const std::string sealed = encryptWith(cipher, "fifteen bytes!!");
    // The input is one whole block plus three stray bytes. The output keeps the 19-byte input
    // length, with the 15 plaintext bytes first and the three trailing bytes zero. Byte 15, the
    // padding, is left unchecked.
    const std::string opened = decryptWith(cipher, sealed.substr(0, 16) + "abc");
    ASSERT_EQ(opened.size(), 19u);
    EXPECT_EQ(opened.substr(0, 15), "fifteen bytes!!");
    EXPECT_EQ(opened.substr(16), std::string(3, '\0'));
    // Input shorter than one block comes back at its own length.
    EXPECT_EQ(decryptWith(cipher, "short").size(), 5u);
}

TEST(TwoFish, BlockBuffersAndSettings) {
    TwoFish cipher;
    CipherBlockBuffer in, sealed, opened;
    // allocate(18) gives a zeroed 32-byte block, and only the first 18 bytes carry data.
    std::memcpy(in.allocate(18), "eighteen bytes ...", 18);
    in.m_dataLength = 18;
    ASSERT_TRUE(cipher.encryptBlocks(in, sealed));
    // The sealed buffer is two whole blocks but records the original 18-byte data length.
    EXPECT_EQ(sealed.m_blockSize, 32);
    EXPECT_EQ(sealed.m_dataLength, 18);
    ASSERT_TRUE(cipher.decryptBlocks(sealed, opened));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(opened.m_data), 18), "eighteen bytes ...");
    CipherBlockBuffer into, small;
    into.allocate(32);
    // decryptBlocksInto writes into a buffer the caller has already allocated. Its 32 bytes match
    // decryptBlocks' output.
    ASSERT_TRUE(cipher.decryptBlocksInto(sealed, into));
    EXPECT_EQ(std::memcmp(into.m_data, opened.m_data, 32), 0);
    small.allocate(16);
    // A 16-byte destination cannot hold the 32-byte result, so the call fails.
    EXPECT_FALSE(cipher.encryptBlocksInto(in, small));

    cipher.setKeyLength(192);
    cipher.setModeEcb();
    CipherSettingsRecord record;
    cipher.writeSettings(record);
    // The record holds the pass phrase text, algorithm id 3, mode byte 0 and the key length in
    // bits.
    EXPECT_STREQ(record.name, "tolvane");
    EXPECT_EQ(record.algorithmId, 3);
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.keyLength, 192);
    TwoFish reader, reference;
    reader.setModeEcb();
    reader.readSettings(record);  // mode byte 0: CBC
    reference.setKeyLength(192);
    // reference keeps its default mode and gets 192 bits directly. reader gets only the record, so
    // equal output shows readSettings applied both the mode and the key length.
    EXPECT_EQ(encryptWith(reader, std::string(32, 's')), encryptWith(reference, std::string(32, 's')));
}

}  // namespace
