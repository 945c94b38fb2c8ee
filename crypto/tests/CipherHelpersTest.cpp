// CipherHelpersTest.cpp: the whole-buffer and whole-file cipher helpers: sizes of the doubly
// padded output, AES output against openssl enc, round trips for every id (0 is Blowfish both
// ways), failures that keep `out` and the old file, wrong pass phrases, and file edge cases.
#include "crypto/CipherHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "crypto/Rijndael2.h"
#include "crypto/tests/CipherTestSupport.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace {

using ciphertest::hexOf;
using ciphertest::u8;

// Copies the buffer's bytes into a string.
std::string text(const DataBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getData()), b.getSize()); }

// EXPECT is used rather than ASSERT because gtest's ASSERT macros work only in functions returning
// void.
std::string encrypted(int id, int bits, const char* phrase, const std::string& plain) {
    DataBuffer out;
    EXPECT_TRUE(encryptBytesWithCipher(id, bits, phrase, u8(plain), uint32_t(plain.size()), out));
    return text(out);
}

std::string decrypted(int id, int bits, const char* phrase, const std::string& data) {
    DataBuffer out;
    EXPECT_TRUE(decryptBytesWithCipher(id, bits, phrase, u8(data), uint32_t(data.size()), out));
    return text(out);
}

// For every id, the round trip must return the plain bytes exactly.
TEST(CipherHelpers, RoundTripsWithTwoPaddingsForEveryId) {
    const int ids[] = {0, 1, 2, 3, 9, -4};
    const std::string plains[] = {"five!", std::string(16, 's'), std::string(31, 't'), std::string(4000, '\x07')};
    for (int id : ids) {
        for (const std::string& plain : plains) {
            const std::string sealed = encrypted(id, 128, "helper phrase", plain);
            // Each input is padded twice, giving two blocks beyond the whole blocks of plain: 5
            // gives 32, 16 gives 48, 31 gives 48 and 4000 gives 4032.
            EXPECT_EQ(sealed.size(), 16 * (plain.size() / 16 + 2)) << id << " " << plain.size();
            EXPECT_EQ(decrypted(id, 128, "helper phrase", sealed), plain) << id;
        }
    }
    // Id 0 and any other unknown id are Blowfish in both directions.
    EXPECT_EQ(encrypted(0, 128, "p", "same cipher"), encrypted(3, 128, "p", "same cipher"));
    EXPECT_EQ(decrypted(0, 128, "p", encrypted(9, 128, "p", "same cipher")), "same cipher");
}

TEST(CipherHelpers, AesOutputIsOpensslOverThePaddedBytes) {
    Rijndael2 keyed;
    keyed.setPassPhrase("archive phrase");
    // The key the helper must use is the one Rijndael2 derives from the same phrase.
    const std::string key = hexOf(keyed.getKey().getData(), 32);
    const std::string plain = "twenty-one bytes here";
    // The helper's own padding brings 21 bytes plus eleven 0x0b bytes to 32. openssl then adds a
    // full 0x10 block, giving 48 = 16 x (21/16 + 2).
    const std::string prepadded = plain + std::string(11, '\x0b');
    EXPECT_EQ(hexOf(encrypted(1, 256, "archive phrase", plain)),
              hexOf(ciphertest::opensslEnc("-aes-256-cbc -K " + key + " -iv 0", prepadded)));
}

TEST(CipherHelpers, EmptyInputAndFailuresKeepOut) {
    DataBuffer out;
    out.appendExact("old", 3);
    // Zero-length input succeeds even with a null phrase and null data, and it empties out.
    EXPECT_TRUE(encryptBytesWithCipher(1, 256, nullptr, nullptr, 0, out));
    EXPECT_EQ(out.getSize(), 0u);
    out.appendExact("old", 3);
    EXPECT_TRUE(decryptBytesWithCipher(2, 256, nullptr, nullptr, 0, out));
    EXPECT_EQ(out.getSize(), 0u);

    out.appendExact("old", 3);
    const std::string data = "data";
    // With bytes to process, a null phrase or null data fails and out keeps "old".
    EXPECT_FALSE(encryptBytesWithCipher(1, 256, nullptr, u8(data), 4, out));
    EXPECT_FALSE(encryptBytesWithCipher(1, 256, "p", nullptr, 4, out));
    EXPECT_FALSE(decryptBytesWithCipher(0, 256, nullptr, u8(data), 4, out));
    EXPECT_FALSE(decryptBytesWithCipher(0, 256, "p", nullptr, 4, out));
    EXPECT_EQ(text(out), "old");

    // A result replaces what `out` held.
    ASSERT_TRUE(encryptBytesWithCipher(2, 256, "p", u8(data), 4, out));
    // For 4 bytes, 16 x (0 + 2) = 32, and the earlier "old" is gone.
    EXPECT_EQ(out.getSize(), 32u);
}

TEST(CipherHelpers, WrongPassPhraseNeverDropsMoreThanItHas) {
    const int ids[] = {0, 1, 2};
    for (int id : ids) {
        const std::string sealed = encrypted(id, 256, "right", std::string(40, 'w'));
        for (int i = 0; i < 40; ++i) {
            const std::string wrong = "wrong " + std::to_string(i);
            DataBuffer out;
            // A wrong phrase still decrypts. For 64 sealed bytes (40 plain), the two padding
            // removals leave between 32 and 64 bytes.
            ASSERT_TRUE(decryptBytesWithCipher(id, 256, wrong.c_str(), u8(sealed), uint32_t(sealed.size()), out));
            EXPECT_LE(out.getSize(), sealed.size());
            EXPECT_GE(out.getSize() + 32, sealed.size());
        }
    }
    // Input without a whole AES block decrypts to nothing, whatever the padding removals see.
    DataBuffer out;
    const std::string sixteens(8, '\x10');
    ASSERT_TRUE(decryptBytesWithCipher(1, 256, "p", u8(sixteens), 8, out));
    EXPECT_EQ(out.getSize(), 0u);
}

// Reads the whole file; a missing file gives "".
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CipherHelpers, FilesRoundTripAndFailuresWriteNothing) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string plain = dir.file("plain"), sealed = dir.file("sealed"), opened = dir.file("opened");
    // 1000 'f' bytes plus "end" make 1003 bytes, which is not a block multiple.
    std::ofstream(plain, std::ios::binary) << std::string(1000, 'f') << "end";
    RecordingLog log;
    for (int id : {0, 1, 2}) {
        ASSERT_TRUE(encryptFileWithCipher(id, 192, "file phrase", plain.c_str(), sealed.c_str(), &log));
        // For 1003 bytes, 16 x (62 + 2) = 1024.
        EXPECT_EQ(fileText(sealed).size(), 16u * (1003 / 16 + 2));
        ASSERT_TRUE(decryptFileWithCipher(id, 192, "file phrase", sealed.c_str(), opened.c_str(), &log));
        EXPECT_EQ(fileText(opened), fileText(plain));
    }

    const std::string empty = dir.file("empty"), emptyOut = dir.file("empty.out");
    // Creates a zero-length file.
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_TRUE(encryptFileWithCipher(1, 256, "p", empty.c_str(), emptyOut.c_str(), &log));
    // Empty input still creates the output file, with no bytes in it.
    EXPECT_TRUE(std::filesystem::exists(emptyOut));
    EXPECT_EQ(fileText(emptyOut), "");

    // A missing input, a failed encryption or a failed write leave the output as it was.
    const std::string kept = fileText(opened);
    // A missing input fails without changing opened.
    EXPECT_FALSE(decryptFileWithCipher(1, 256, "p", dir.file("missing").c_str(), opened.c_str(), &log));
    // A null phrase with non-empty input fails before opened is rewritten.
    EXPECT_FALSE(encryptFileWithCipher(1, 256, nullptr, plain.c_str(), opened.c_str(), &log));
    EXPECT_EQ(fileText(opened), kept);
    EXPECT_FALSE(std::filesystem::exists(dir.file("never")));
    // The log is cleared so the check below sees only the messages of the failing write.
    log.clear();
    // The directory does not exist, so opening the output fails and a message is logged.
    EXPECT_FALSE(encryptFileWithCipher(1, 256, "p", plain.c_str(), dir.file("no/such/dir/out").c_str(), &log));
    EXPECT_FALSE(log.entries().empty());
}

}  // namespace
