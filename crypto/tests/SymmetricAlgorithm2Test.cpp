// SymmetricAlgorithm2Test.cpp: the pass-phrase key derivation against Python's hashlib and
// base64 (text, binary bytes with NULs, the empty phrase), the default pass phrase setting,
// the failing defaults of the interface, and the block buffer's sizes and zero fill.
#include "crypto/SymmetricAlgorithm2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherSettingsRecord.h"
#include "testsupport/PythonReference.h"

namespace {

// Renders all getSize() bytes of the buffer as two lowercase hex digits each.
std::string hexOf(const DataBuffer& b) {
    std::string out;
    char two[3];
    for (uint32_t i = 0; i < b.getSize(); ++i) {
        std::snprintf(two, sizeof two, "%02x", b.getData()[i]);
        out += two;
    }
    return out;
}

// The key of each pass phrase as Python computes it: MD5(P) || MD5(base64(P)).
std::string pythonKey(const std::string& phrase) {
    // The program reads the phrase as raw bytes from the file named by its first argument, so NULs
    // and non-UTF-8 bytes reach hashlib unchanged.
    static const std::string program =
        "import sys, hashlib, base64\n"
        "p = open(sys.argv[1], \"rb\").read()\n"
        "print((hashlib.md5(p).digest() + hashlib.md5(base64.b64encode(p)).digest()).hex())\n";
    std::string out = pythonref::runOverBytes(program, phrase);
    // print adds exactly one newline, which is removed so the result compares with hexOf.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SymmetricAlgorithm2, KeyDerivationMatchesPython) {
    // One, two and three bytes cover base64's two, one and zero padding characters. The 16-byte
    // binary phrase carries a NUL, 0xFF and 0x80, and the 300-byte phrase covers a long input.
    const std::vector<std::string> phrases = {"", "tolvane", "a", "ab", "abc", "Pass phrase with spaces and ünïcödé",
                                              std::string("bin\0ary\xff\x80 bytes", 16), std::string(300, 'x')};
    for (const std::string& phrase : phrases) {
        SymmetricAlgorithm2 cipher;
        DataBuffer bytes;
        bytes.appendExact(phrase.data(), static_cast<uint32_t>(phrase.size()));
        cipher.setPassPhraseBytes(bytes);
        // The expected key comes from Python for every phrase, including the empty one.
        EXPECT_EQ(hexOf(cipher.getKey()), pythonKey(phrase)) << phrase;
        // The cipher keeps the phrase bytes exactly as given, NULs included.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cipher.getPassPhrase().getData()), cipher.getPassPhrase().getSize()),
                  phrase);
    }
}

TEST(SymmetricAlgorithm2, EmptyPhraseGivesTheEmptyDigestTwice) {
    SymmetricAlgorithm2 cipher;
    cipher.setPassPhrase("");
    // The MD5 of nothing, twice, because the base64 text of the empty phrase is itself empty.
    EXPECT_EQ(hexOf(cipher.getKey()), "d41d8cd98f00b204e9800998ecf8427ed41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(cipher.getPassPhrase().getSize(), 0u);
}

TEST(SymmetricAlgorithm2, NewCiphersTakeTheDefaultPassPhrase) {
    SymmetricAlgorithm2 plain;
    EXPECT_STREQ(SymmetricAlgorithm2::defaultPassPhrase(), "tolvane");
    EXPECT_EQ(hexOf(plain.getKey()), pythonKey("tolvane"));

    // The default is shared by all ciphers and read when one is constructed, so other takes "other
    // phrase" even though the default is reset right after.
    SymmetricAlgorithm2::setDefaultPassPhrase("other phrase");
    SymmetricAlgorithm2 other;
    // A null default restores the built-in "tolvane", as the next check shows. This also keeps the
    // changed default from reaching later tests.
    SymmetricAlgorithm2::setDefaultPassPhrase(nullptr);
    EXPECT_EQ(hexOf(other.getKey()), pythonKey("other phrase"));
    EXPECT_STREQ(SymmetricAlgorithm2::defaultPassPhrase(), "tolvane");

    // A null text changes nothing; the cipher's own phrase may be set again from itself.
    std::string before = hexOf(plain.getKey());
    plain.setPassPhrase(nullptr);
    EXPECT_EQ(hexOf(plain.getKey()), before);
    // Passing the cipher's own phrase buffer must give the same key, so the setter cannot drop its
    // old phrase before copying the new one.
    plain.setPassPhraseBytes(plain.getPassPhrase());
    EXPECT_EQ(hexOf(plain.getKey()), before);
}

// Each base operation reports failure. setKeyLength answers 128 whatever is asked, the buffer
// calls return null, and writeSettings leaves the record as it found it.
TEST(SymmetricAlgorithm2, BaseOperationsFail) {
    SymmetricAlgorithm2 cipher;
    EXPECT_FALSE(cipher.setModeEcb());
    EXPECT_FALSE(cipher.setModeCbc());
    EXPECT_FALSE(cipher.setModeAlt1());
    EXPECT_FALSE(cipher.setModeAlt2());
    EXPECT_EQ(cipher.setKeyLength(256), 128);
    DataBuffer data;
    data.appendExact("abc", 3);
    EXPECT_EQ(cipher.encryptBuffer(data), nullptr);
    EXPECT_EQ(cipher.decryptBuffer(data), nullptr);
    CipherBlockBuffer in, out;
    EXPECT_FALSE(cipher.encryptBlocks(in, out));
    EXPECT_FALSE(cipher.decryptBlocks(in, out));
    EXPECT_FALSE(cipher.encryptBlocksInto(in, out));
    EXPECT_FALSE(cipher.decryptBlocksInto(in, out));
    CipherSettingsRecord record;
    // The sentinel in leading and the empty name show that writeSettings wrote nothing into the
    // record.
    record.leading = 0xDEADBEEF;
    cipher.writeSettings(record);
    EXPECT_EQ(record.leading, 0xDEADBEEFu);
    EXPECT_EQ(record.name[0], '\0');
}

TEST(CipherBlockBuffer, AllocatesWholeZeroedBlocks) {
    struct Case {
        int n;
        int32_t blockSize;
    };
    // Sizes round up to whole 16-byte blocks: 17 gives 32, 32 stays 32 and 1 gives 16. Zero and
    // negative requests give no block and a size of 0.
    const Case cases[] = {{17, 32}, {32, 32}, {1, 16}, {0, 0}, {-5, 0}};
    CipherBlockBuffer buffer;
    for (const Case& c : cases) {
        // The same buffer is reused, and each pass writes 0xAB with length 1. The next allocate
        // therefore has to zero the new block and reset the length rather than keep old contents.
        uint8_t* block = buffer.allocate(c.n);
        EXPECT_EQ(buffer.m_blockSize, c.blockSize) << c.n;
        EXPECT_EQ(buffer.m_dataLength, 0);
        EXPECT_EQ(block, buffer.m_data);
        EXPECT_EQ(block == nullptr, c.blockSize == 0);
        // For a null block m_blockSize is 0, so this loop never reads through the null pointer.
        for (int32_t i = 0; i < buffer.m_blockSize; ++i) ASSERT_EQ(block[i], 0) << i;
        if (block != nullptr) {
            block[0] = 0xAB;
            buffer.m_dataLength = 1;
        }
    }
    // release after a live allocation leaves pointer, size and length all zero.
    buffer.allocate(40);
    buffer.release();
    EXPECT_EQ(buffer.m_data, nullptr);
    EXPECT_EQ(buffer.m_blockSize, 0);
    EXPECT_EQ(buffer.m_dataLength, 0);
}

}  // namespace
