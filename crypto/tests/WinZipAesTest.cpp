// WinZipAesTest.cpp: WinZip AES entries. The counter-mode keystream and keys against OpenSSL
// (AES-ECB and PBKDF2), round trips at every strength and piece boundary, the size and password
// limits with their messages, a flipped bit and a wrong password, failing outputs and sources,
// and both directions against 7-Zip: its AES-128/192/256 entries decrypt, ours pass `7z t`.
#include "crypto/WinZipAes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compression/DataSource.h"
#include "compression/MemoryDataSource.h"
#include "compression/Output.h"
#include "compression/OutputDataBuffer.h"
#include "compression/RandomBytes.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "crypto/AesEncryptContext.h"
#include "crypto/WinZipAesContext.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// OpenSSL's AES as the block engine, so these tests check the mode and format against an
// outside implementation of the cipher.
class OpenSslAes : public AesEncryptContext::Engine {
public:
    // EVP_CIPHER_CTX_free does nothing on null, so an engine whose setKey never ran is destroyed
    // without harm.
    ~OpenSslAes() override { EVP_CIPHER_CTX_free(m_ctx); }
    bool setKey(const uint8_t* key, int keyBytes) override {
        // The AES variant is chosen by key byte count. Any size other than 16, 24 or 32 fails
        // before a context is made.
        const EVP_CIPHER* cipher = keyBytes == 16 ? EVP_aes_128_ecb() : keyBytes == 24 ? EVP_aes_192_ecb()
                                   : keyBytes == 32                    ? EVP_aes_256_ecb()
                                                                       : nullptr;
        if (cipher == nullptr) return false;
        m_ctx = EVP_CIPHER_CTX_new();
        if (EVP_EncryptInit_ex(m_ctx, cipher, nullptr, key, nullptr) != 1) return false;
        // With padding off and no IV, the context is a bare block cipher, and EVP_EncryptFinal is
        // never needed.
        EVP_CIPHER_CTX_set_padding(m_ctx, 0);
        return true;
    }
    // Each call turns one 16-byte block into one, and the output count n is not checked.
    void encryptBlock(const uint8_t* in, uint8_t* out) override {
        int n = 0;
        EVP_EncryptUpdate(m_ctx, out, &n, in, 16);
    }
    // This factory is what setEngineMaker installs, giving each AES context a fresh OpenSSL
    // engine.
    static std::unique_ptr<AesEncryptContext::Engine> make() { return std::make_unique<OpenSslAes>(); }

private:
    EVP_CIPHER_CTX* m_ctx = nullptr;
};

// A fixed salt source: byte i is 0x35 + 29·i modulo 256, so the first three bytes are 0x35, 0x52
// and 0x6f.
void pinnedSalt(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(0x35 + 29 * i);
}

class WinZipAesTest : public ::testing::Test {
protected:
    // Every test starts on the OpenSSL engine.
    void SetUp() override { AesEncryptContext::setEngineMaker(&OpenSslAes::make); }
    void TearDown() override {
        // The engine maker and random source are process-wide, so both go back to the library
        // defaults for later tests.
        AesEncryptContext::setEngineMaker(nullptr);
        RandomBytes::setSource(nullptr);
    }
};

Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

StringBuffer passwordOf(const std::string& text) {
    StringBuffer password;
    password.append(text.c_str());
    return password;
}

// Returns whatever was written to the body buffer even when encryption fails. ok, if given,
// receives the call's result.
Bytes encryptMemory(const Bytes& plain, const std::string& password, int strength, RecordingLog& log,
                    bool* ok = nullptr) {
    DataBuffer body;
    OutputDataBuffer out(&body);
    bool result = WinZipAes().encryptMemory(plain.data(), static_cast<uint32_t>(plain.size()), passwordOf(password),
                                            strength, out, log);
    if (ok != nullptr) *ok = result;
    return Bytes(body.getData(), body.getData() + body.getSize());
}

struct Decrypted {
    bool ok = false;
    bool badPassword = false;
    bool badCode = false;
    Bytes plain;
};

// out starts with "stale", so the empty-plain checks show that decryptEntryBytes replaces the
// buffer's contents instead of appending or leaving them.
Decrypted decrypt(const Bytes& body, const std::string& password, int strength, RecordingLog& log) {
    Decrypted result;
    DataBuffer out;
    out.appendExact("stale", 5);
    result.ok = WinZipAes().decryptEntryBytes(body.data(), static_cast<uint32_t>(body.size()), passwordOf(password),
                                              strength, out, log, result.badPassword, result.badCode);
    result.plain.assign(out.getData(), out.getData() + out.getSize());
    return result;
}

// The key material of an entry as OpenSSL derives it.
Bytes opensslMaterial(const std::string& password, const uint8_t* salt, int strength) {
    // The material is the encryption key, then the HMAC key, then the 2-byte verifier. Strength 1
    // gives 2·16 + 2 = 34 bytes from a 4·1 + 4 = 8-byte salt, and strength 3 gives 66 from 16.
    Bytes material(2 * (8 * strength + 8) + 2);
    PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, 4 * strength + 4, 1000,
                           static_cast<int>(material.size()), material.data());
    return material;
}

TEST_F(WinZipAesTest, KeysAndFirstKeystreamBlockMatchOpenSsl) {
    const Bytes salt = randomBytes(16, 1);
    for (int strength : {1, 2, 3}) {
        // Key bytes are 16, 24 and 32 for strengths 1, 2 and 3.
        const int keyLength = 8 * strength + 8;
        const Bytes material = opensslMaterial("pw", salt.data(), strength);
        WinZipAesContext ctx;
        uint16_t verifier = 0;
        ASSERT_EQ(WinZipAesContext::init(strength, reinterpret_cast<const uint8_t*>("pw"), 2, salt.data(), &verifier,
                                         ctx),
                  0);
        // The verifier is the last two material bytes, read little-endian.
        EXPECT_EQ(verifier, material[2 * keyLength] | material[2 * keyLength + 1] << 8);

        // Zero plain bytes encrypt to the keystream: AES(key, 01 00 .. 00), then counter 2.
        Bytes data(32, 0);
        WinZipAesContext::ctrTransform(data.data(), 32, ctx);
        OpenSslAes aes;
        ASSERT_TRUE(aes.setKey(material.data(), keyLength));
        // The counter block is 01 followed by fifteen zeros: a little-endian counter starting at
        // 1.
        uint8_t counter[16] = {1};
        uint8_t block[16];
        aes.encryptBlock(counter, block);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), Bytes(block, block + 16)) << strength;
        // Only the low byte changes for the second block's counter value of 2.
        counter[0] = 2;
        aes.encryptBlock(counter, block);
        EXPECT_EQ(Bytes(data.begin() + 16, data.end()), Bytes(block, block + 16)) << strength;
    }
}

TEST_F(WinZipAesTest, PiecesOfAnySizeGiveTheSameBytesAndCode) {
    const Bytes plain = randomBytes(5000, 2);
    const Bytes salt = randomBytes(16, 3);
    // Every run uses the same salt and password, so any difference comes from how the data is
    // split. A null verifier pointer is accepted.
    auto run = [&](size_t piece) {
        WinZipAesContext ctx;
        WinZipAesContext::init(3, reinterpret_cast<const uint8_t*>("k"), 1, salt.data(), nullptr, ctx);
        Bytes data = plain;
        for (size_t at = 0; at < data.size(); at += piece)
            WinZipAesContext::encrypt(data.data() + at, static_cast<uint32_t>(std::min(piece, data.size() - at)), ctx);
        uint8_t code[10];
        // authCode returns how many code bytes it wrote, 10 here, and they are appended after the
        // ciphertext.
        EXPECT_EQ(WinZipAesContext::authCode(code, ctx), 10);
        data.insert(data.end(), code, code + 10);
        return data;
    };
    const Bytes whole = run(plain.size());
    // Pieces of 15, 16 and 17 bytes straddle the AES block, and 1 and 7 leave partial keystream
    // blocks across calls.
    for (size_t piece : {1u, 7u, 15u, 16u, 17u, 33u, 4096u}) EXPECT_EQ(run(piece), whole) << piece;
}

TEST_F(WinZipAesTest, RoundTripsAtEveryStrength) {
    // The fixed salt makes the body's leading bytes predictable for the check below.
    RandomBytes::setSource(&pinnedSalt);
    // Strengths 1, 2 and 3 and the bit counts 128, 192 and 256 are all accepted.
    for (int strength : {1, 2, 3, 128, 192, 256}) {
        // 8096 is the piece size the stream reader uses, as the failing-source test shows, so
        // 8095, 8096 and 8097 sit on that boundary.
        for (size_t size : {0u, 1u, 16u, 8095u, 8096u, 8097u, 20000u}) {
            RecordingLog log;
            const Bytes plain = randomBytes(size, static_cast<unsigned>(size + strength));
            const Bytes body = encryptMemory(plain, "correct horse", strength, log);
            // The overhead is salt, 2-byte verifier and 10-byte code: 8 + 2 + 10 = 20 at strength
            // 1, and 16 + 2 + 10 = 28 at strength 3.
            ASSERT_EQ(body.size(), size + static_cast<size_t>(WinZipAes::overheadSize(strength)));
            const size_t saltLength = WinZipAesContext::saltLength(strength);
            Bytes expectedSalt(saltLength);
            pinnedSalt(expectedSalt.data(), saltLength);
            EXPECT_EQ(Bytes(body.begin(), body.begin() + saltLength), expectedSalt);
            Decrypted back = decrypt(body, "correct horse", strength, log);
            EXPECT_TRUE(back.ok) << strength << " " << size;
            EXPECT_EQ(back.plain, plain);
            // Neither direction logged anything for any strength or size.
            EXPECT_TRUE(log.entries().empty());
        }
    }
    EXPECT_EQ(WinZipAes::overheadSize(1), 20);
    EXPECT_EQ(WinZipAes::overheadSize(192), 24);
    EXPECT_EQ(WinZipAes::overheadSize(256), 28);
    // Strength 7 is none of the listed values and takes the 20-byte overhead of strength 1.
    EXPECT_EQ(WinZipAes::overheadSize(7), 20);
}

// With no fixed source installed, the default random source makes two entries' 16-byte salts
// differ.
TEST_F(WinZipAesTest, SaltsDifferBetweenEntries) {
    RecordingLog log;
    const Bytes a = encryptMemory(Bytes(10, 'x'), "pw", 3, log);
    const Bytes b = encryptMemory(Bytes(10, 'x'), "pw", 3, log);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 16), Bytes(b.begin(), b.begin() + 16));
}

TEST_F(WinZipAesTest, ShortBodiesAndLongPasswordsFail) {
    struct Case {
        size_t bodySize;
        int strength;
        bool ok;
    };
    RecordingLog writeLog;
    // An empty entry at strength 3 is all overhead, 28 bytes.
    const Bytes empty256 = encryptMemory({}, "pw", 3, writeLog);
    ASSERT_EQ(empty256.size(), 28u);
    // 19 is one byte under strength 1's 20-byte minimum, 27 is one under strength 3's 28, and 28
    // exactly decrypts to nothing.
    for (const Case& c : {Case{19, 1, false}, Case{27, 3, false}, Case{28, 3, true}}) {
        RecordingLog log;
        Bytes body = c.bodySize == 28 ? empty256 : Bytes(c.bodySize, 0);
        Decrypted back = decrypt(body, "pw", c.strength, log);
        EXPECT_EQ(back.ok, c.ok) << c.bodySize;
        if (c.ok) {
            EXPECT_TRUE(back.plain.empty());
        } else {
            EXPECT_EQ(log.entries(), std::vector<std::string>{"E:Not enough data for a WinZip AES entry"});
        }
    }
    RecordingLog nullLog;
    bool badPassword = true, badCode = true;
    DataBuffer out;
    // A null data pointer fails even with a nonzero length. Both flags start true and come back
    // false, so the call resets them.
    EXPECT_FALSE(WinZipAes().decryptEntryBytes(nullptr, 100, passwordOf("pw"), 1, out, nullLog, badPassword, badCode));
    EXPECT_FALSE(badPassword || badCode);

    // 128 password bytes are accepted and 129 are refused, on both the decrypt and the encrypt
    // side.
    const std::string longest(128, 'p'), tooLong(129, 'p');
    RecordingLog log;
    EXPECT_TRUE(decrypt(encryptMemory(Bytes(5, 1), longest, 1, log), longest, 1, log).ok);
    EXPECT_FALSE(decrypt(Bytes(40, 0), tooLong, 1, log).ok);
    bool ok = true;
    const Bytes written = encryptMemory(Bytes(5, 1), tooLong, 2, log, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(written.size(), 12u);  // the salt went out before the keys were made
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"E:WinZip AES decrypt initialization failed",
                                                       "E:WinZip AES encrypt initialization failed"}));
    log.clear();
    // Strength 5 is refused at decryption and logs the same initialization message.
    EXPECT_FALSE(decrypt(Bytes(40, 0), "pw", 5, log).ok);
    EXPECT_EQ(log.entries(), std::vector<std::string>{"E:WinZip AES decrypt initialization failed"});
}

TEST_F(WinZipAesTest, FlippedBitAndWrongPassword) {
    RandomBytes::setSource(&pinnedSalt);
    RecordingLog log;
    const Bytes plain = randomBytes(1000, 9);
    const Bytes body = encryptMemory(plain, "right", 3, log);
    // At strength 3, byte 18 is the first ciphertext byte, after 16 salt and 2 verifier bytes.
    // Byte 500 is mid-data, and the last byte is in the code.
    for (size_t at : {size_t(18), size_t(500), body.size() - 1}) {
        Bytes damaged = body;
        damaged[at] ^= 0x04;
        log.clear();
        Decrypted back = decrypt(damaged, "right", 3, log);
        EXPECT_FALSE(back.ok) << at;
        // Only the code mismatch is reported, because the verifier bytes were not touched.
        EXPECT_TRUE(back.badCode);
        EXPECT_FALSE(back.badPassword);
        EXPECT_TRUE(back.plain.empty()) << "unauthenticated bytes were handed out";
        EXPECT_EQ(log.entries(), std::vector<std::string>{"E:WinZip AES authentication code mismatch"});
    }
    log.clear();
    // With the fixed salt, this wrong password fails at the verifier, and neither the code flag
    // nor any plaintext results.
    Decrypted wrong = decrypt(body, "wrong", 3, log);
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.badPassword);
    EXPECT_FALSE(wrong.badCode);
    EXPECT_EQ(log.entries(), std::vector<std::string>{"E:Invalid password for WinZip AES decryption."});
}

// An engine maker that returns no engine.
std::unique_ptr<AesEncryptContext::Engine> noEngine() { return nullptr; }

TEST_F(WinZipAesTest, WithoutAnAesEngineNothingIsEncrypted) {
    // Overrides SetUp's maker for this test only. TearDown puts the default back.
    AesEncryptContext::setEngineMaker(&noEngine);
    WinZipAesContext ctx;
    uint8_t salt[16] = {};
    // The failure is reported as kNoCipher rather than the success value 0.
    EXPECT_EQ(WinZipAesContext::init(1, reinterpret_cast<const uint8_t*>("pw"), 2, salt, nullptr, ctx),
              WinZipAesContext::kNoCipher);
    RecordingLog log;
    bool ok = true;
    encryptMemory(Bytes(10, 1), "pw", 1, log, &ok);
    EXPECT_FALSE(ok);
}

// The library's own AES core writes the same bodies as OpenSSL's AES.
TEST_F(WinZipAesTest, LibraryEngineMatchesOpenSsl) {
    RandomBytes::setSource(&pinnedSalt);
    const Bytes plain = randomBytes(3000, 8);
    for (int strength : {1, 2, 3}) {
        RecordingLog log;
        const Bytes theirs = encryptMemory(plain, "pw", strength, log);
        // A null maker selects the library's own AES. The next line restores OpenSSL so the
        // following strength's reference body again comes from OpenSSL.
        AesEncryptContext::setEngineMaker(nullptr);
        // The fixed salt makes both bodies start from the same salt, so they can be compared byte
        // for byte.
        const Bytes ours = encryptMemory(plain, "pw", strength, log);
        AesEncryptContext::setEngineMaker(&OpenSslAes::make);
        EXPECT_EQ(ours, theirs) << strength;
    }
}

// An Output that accepts its first acceptWrites calls, reporting them as fully written, and then
// returns 0 for every later call.
class FailingOutput : public Output {
public:
    explicit FailingOutput(uint32_t acceptWrites) : m_left(acceptWrites) {}
    uint32_t write(const void*, uint32_t size, uint32_t count) override {
        if (m_left == 0) return 0;
        --m_left;
        return size * count;
    }

private:
    uint32_t m_left;
};

// The first read fills all n bytes with 'a'; every later read fails. atEnd is never true, so the
// encryptor must try another read and meet the failure.
class FailingSource : public DataSource {
public:
    bool read(void* buffer, uint32_t n, uint32_t* got) override {
        if (m_calls++ > 0) return false;
        std::memset(buffer, 'a', n);
        storeCount(got, n);
        return true;
    }
    bool atEnd() override { return false; }

private:
    int m_calls = 0;
};

TEST_F(WinZipAesTest, FailedWritesAndReadsFail) {
    const Bytes plain(20000, 'z');
    // Writes fail from the first call or after one, two or four good ones over the 20000-byte
    // body. Every point gives the same single log message.
    for (uint32_t accepted : {0u, 1u, 2u, 4u}) {
        FailingOutput out(accepted);
        RecordingLog log;
        EXPECT_FALSE(WinZipAes().encryptMemory(plain.data(), 20000, passwordOf("pw"), 1, out, log)) << accepted;
        EXPECT_EQ(log.entries(), std::vector<std::string>{"E:Failed to write WinZip AES data"});
    }
    FailingSource source;
    DataBuffer body;
    OutputDataBuffer out(&body);
    RecordingLog log;
    int64_t bytesRead = -1;
    EXPECT_FALSE(WinZipAes().encryptStream(source, passwordOf("pw"), 1, out, log, bytesRead));
    // bytesRead still counts the 8096 bytes of the one successful read, even though the entry
    // failed.
    EXPECT_EQ(bytesRead, 8096);
    EXPECT_EQ(log.entries(), std::vector<std::string>{"E:Failed to read the data of a WinZip AES entry"});
}

TEST_F(WinZipAesTest, StreamsAndFiles) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const Bytes plain = randomBytes(30000, 4);
    const std::string path = dir.file("plain.bin");
    // The temporary ofstream writes and is closed at the end of the statement, before encryptFile
    // opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), plain.size());

    DataBuffer body;
    OutputDataBuffer out(&body);
    RecordingLog log;
    int64_t bytesRead = 0;
    // Encrypting at 192 bits and decrypting at strength 2 round-trips, so the two spellings mean
    // the same strength.
    ASSERT_TRUE(WinZipAes().encryptFile(path.c_str(), passwordOf("pw"), 192, out, log, bytesRead));
    EXPECT_EQ(bytesRead, 30000);
    Decrypted back = decrypt(Bytes(body.getData(), body.getData() + body.getSize()), "pw", 2, log);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.plain, plain);

    MemoryDataSource source;
    source.setData(plain.data(), 100);
    DataBuffer body2;
    OutputDataBuffer out2(&body2);
    ASSERT_TRUE(WinZipAes().encryptStream(source, passwordOf("pw"), 1, out2, log, bytesRead));
    EXPECT_EQ(bytesRead, 100);
    // 100 data bytes plus strength 1's 20-byte overhead.
    EXPECT_EQ(body2.getSize(), 120u);

    // A missing file fails without a log entry, so encryptFile reports it only through its return
    // value.
    EXPECT_FALSE(WinZipAes().encryptFile(dir.file("missing").c_str(), passwordOf("pw"), 1, out, log, bytesRead));
    EXPECT_TRUE(log.entries().empty());
}

// Every way in gives the same entry for an empty source as for a short or piece-sized one: the
// body is the data and the overhead, and it reads back. An empty memory source refuses a read
// at its end, which is no failure of the source.
TEST_F(WinZipAesTest, EmptyAndPieceSizedSourcesMakeWholeEntries) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    enum class Way { MemoryStream, FileStream, MemoryBlock };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"memory stream", Way::MemoryStream}, {"file", Way::FileStream}, {"memory block", Way::MemoryBlock}};
    for (const auto& way : ways) {
        // Sizes 0 and 1, exactly one 8096-byte read piece, and one byte over it.
        for (size_t size : {0u, 1u, 8096u, 8097u}) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(size) + " bytes");
            const Bytes plain = randomBytes(size, static_cast<unsigned>(size));
            DataBuffer body;
            OutputDataBuffer out(&body);
            RecordingLog log;
            int64_t bytesRead = -1;
            bool ok = false;
            if (way.way == Way::MemoryStream) {
                MemoryDataSource source;
                source.setData(plain.data(), static_cast<uint32_t>(plain.size()));
                ok = WinZipAes().encryptStream(source, passwordOf("pw"), 3, out, log, bytesRead);
            } else if (way.way == Way::FileStream) {
                // Each iteration rewrites the same scratch path with that iteration's data.
                const std::string path = dir.file("plain.bin");
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), plain.size());
                ok = WinZipAes().encryptFile(path.c_str(), passwordOf("pw"), 3, out, log, bytesRead);
            } else {
                ok = WinZipAes().encryptMemory(plain.data(), static_cast<uint32_t>(plain.size()), passwordOf("pw"), 3,
                                               out, log);
                // encryptMemory reports no read count, so it is set here for the shared check.
                bytesRead = static_cast<int64_t>(size);
            }
            EXPECT_TRUE(ok);
            EXPECT_EQ(log.entries(), std::vector<std::string>{});
            EXPECT_EQ(bytesRead, static_cast<int64_t>(size));
            ASSERT_EQ(body.getSize(), size + static_cast<size_t>(WinZipAes::overheadSize(3)));
            Decrypted back = decrypt(Bytes(body.getData(), body.getData() + body.getSize()), "pw", 3, log);
            EXPECT_TRUE(back.ok);
            EXPECT_EQ(back.plain, plain);
        }
    }
}

// 7-Zip as the outside reference for the format.

std::string sevenZip() {
    // Probes with the shell's `command -v` and returns the first of 7z or 7zz found. An empty
    // result makes the 7-Zip tests skip.
    for (const char* name : {"7z", "7zz"}) {
        std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return name;
    }
    return "";
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian 16-bit read. The bytes promote to int before the shift.
uint32_t le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

TEST_F(WinZipAesTest, SevenZipEntriesDecrypt) {
    const std::string tool = sevenZip();
    if (tool.empty()) GTEST_SKIP() << "7-Zip is not installed";
    AesEncryptContext::setEngineMaker(nullptr);  // the library's own AES against 7-Zip's
    ScratchDir dir;
    const Bytes plain = randomBytes(20000, 5);
    std::ofstream(dir.file("data.bin"), std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), plain.size());
    for (int bits : {128, 192, 256}) {
        const std::string zip = dir.file(std::to_string(bits) + "-7z.zip");
        // -mx0 stores without compression, so the entry body is data.bin encrypted. -mem=AES
        // selects WinZip AES at the given bits. The password is single-quoted for its space and
        // '!'.
        const std::string command = "cd '" + dir.file("") + "' && " + tool + " a -tzip -mx0 -mem=AES" +
                                    std::to_string(bits) + " '-pPass word!' '" + zip + "' data.bin >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes archive = readFile(zip);
        ASSERT_GT(archive.size(), 30u);
        // The archive must start with a local file header signature.
        ASSERT_EQ(le32(archive, 0), 0x04034b50u);
        ASSERT_EQ(le16(archive, 8), 99u);  // AES marker method
        // Data starts after the 30-byte fixed header, the file name (length at offset 26) and the
        // extra field (length at offset 28).
        const size_t start = 30 + le16(archive, 26) + le16(archive, 28);
        // The compressed size at offset 18 covers the whole encrypted body: salt, verifier, data
        // and code.
        const Bytes body(archive.begin() + start, archive.begin() + start + le32(archive, 18));
        RecordingLog log;
        // 7-Zip's key bits are passed as the strength, which decryptEntryBytes accepts.
        Decrypted back = decrypt(body, "Pass word!", bits, log);
        EXPECT_TRUE(back.ok) << bits;
        EXPECT_EQ(back.plain, plain) << bits;
        Bytes damaged = body;
        // Flips the lowest bit of a byte in the middle of the ciphertext, which must show up as a
        // code mismatch.
        damaged[body.size() / 2] ^= 1;
        EXPECT_TRUE(decrypt(damaged, "Pass word!", bits, log).badCode) << bits;
    }
}

// A stored entry (AE-2: CRC 0, the 0x9901 extra field) around one of our bodies.
Bytes zipAround(const Bytes& body, int strength, const std::string& name) {
    // Extra field: id 0x9901, 7 data bytes, vendor version 2 (AE-2), vendor "AE", the strength,
    // and the actual method.
    Bytes extra;
    put16(extra, 0x9901);
    put16(extra, 7);
    put16(extra, 2);
    extra.push_back('A');
    extra.push_back('E');
    extra.push_back(static_cast<uint8_t>(strength));
    put16(extra, 0);  // stored
    // The uncompressed size is the body less the overhead, which for a stored entry is the
    // plaintext length.
    const uint32_t plainSize = static_cast<uint32_t>(body.size()) - WinZipAes::overheadSize(strength);
    // Writes the fields shared by the local and central headers, from version needed through the
    // extra length. The central header writes its own version-made-by first.
    auto common = [&](Bytes& out) {
        put16(out, 51);  // version needed
        // General-purpose flag bit 0 marks the entry as encrypted.
        put16(out, 1);   // encrypted
        // Method 99 marks the entry as AES, with the real method in the extra field.
        put16(out, 99);
        put32(out, 0x00210000);  // 1980-01-01 00:00
        put32(out, 0);           // CRC left out, as AE-2 asks
        put32(out, static_cast<uint32_t>(body.size()));
        put32(out, plainSize);
        put16(out, static_cast<uint32_t>(name.size()));
        put16(out, static_cast<uint32_t>(extra.size()));
    };
    Bytes zip;
    put32(zip, 0x04034b50);
    common(zip);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), extra.begin(), extra.end());
    zip.insert(zip.end(), body.begin(), body.end());
    // The central directory starts here, and this offset goes into the end record.
    const uint32_t central = static_cast<uint32_t>(zip.size());
    put32(zip, 0x02014b50);
    put16(zip, 51);
    common(zip);
    put16(zip, 0);  // comment
    put16(zip, 0);  // disk
    put16(zip, 0);  // internal attributes
    put32(zip, 0);  // external attributes
    // The local header is at offset 0, since the archive holds this one entry.
    put32(zip, 0);  // local header offset
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), extra.begin(), extra.end());
    const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
    // End of central directory: disk numbers 0, one entry on this disk and in total, the
    // directory's size and offset, and no comment.
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, centralSize);
    put32(zip, central);
    put16(zip, 0);
    return zip;
}

TEST_F(WinZipAesTest, OurEntriesPassSevenZipTest) {
    const std::string tool = sevenZip();
    if (tool.empty()) GTEST_SKIP() << "7-Zip is not installed";
    AesEncryptContext::setEngineMaker(nullptr);  // the library's own AES against 7-Zip's
    ScratchDir dir;
    const Bytes plain = randomBytes(50000, 6);
    for (int strength : {1, 2, 3}) {
        RecordingLog log;
        const Bytes body = encryptMemory(plain, "s3cret", strength, log);
        const std::string zip = dir.file(std::to_string(strength) + "-ours.zip");
        const Bytes archive = zipAround(body, strength, "data.bin");
        std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
        // `7z t` decrypts, verifies and checks the entry with the password, and exits 0 only if
        // all of it passes.
        const std::string test = tool + " t -ps3cret '" + zip + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(test.c_str()), 0) << strength;
        // -so sends the extracted bytes to stdout, which is redirected into out.bin for
        // comparison.
        const std::string extract = tool + " e -ps3cret -so '" + zip + "' > '" + dir.file("out.bin") + "' 2>/dev/null";
        ASSERT_EQ(std::system(extract.c_str()), 0) << strength;
        EXPECT_EQ(readFile(dir.file("out.bin")), plain) << strength;
        // With the wrong password, 7-Zip must refuse the entry and exit nonzero.
        const std::string wrong = tool + " t -pother '" + zip + "' >/dev/null 2>&1";
        EXPECT_NE(std::system(wrong.c_str()), 0) << strength;
    }
}

}  // namespace
