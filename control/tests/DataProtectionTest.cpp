// DataProtectionTest.cpp: per-user data protection under a key file of each test's own.
//
// Every test points XDG_CONFIG_HOME (and the other per-user settings) at a fresh scratch
// directory, so the key is made there. The blob layout is checked by opening one blob with
// OpenSSL's EVP directly, with the key read from the file; no command-line tool can, since
// `openssl enc` has no GCM.
#include "control/DataProtection.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/LogNull.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"
#include "testsupport/ScratchDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the buffer's bytes out, so blobs can be compared and kept after their DataBuffer is gone.
Bytes bytesOf(const DataBuffer& buffer) { return Bytes(buffer.getData(), buffer.getData() + buffer.getSize()); }

void fill(DataBuffer& buffer, const Bytes& bytes) {
    // Clearing first makes the buffer hold exactly the given bytes; append is skipped for none, so
    // an empty plaintext leaves an empty buffer. The ASSERT returns only from this helper, not
    // from the test.
    buffer.clear();
    if (!bytes.empty()) {
        ASSERT_TRUE(buffer.append(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes, mode_t mode) {
    // Parents are made so a key file can be placed before the component has made its directory;
    // chmod then sets the exact mode whatever the umask.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class DataProtectionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.ok());
        // All five settings are saved before any is changed, so TearDown can put each value back
        // or unset it.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUILLMARK_DATA_DIR", "QUILLMARK_REGISTRY", "HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The data directory and registry are moved into the scratch directory as well, so no test
        // touches the user's real files.
        useConfigDir("config");
        ::setenv("XDG_DATA_HOME", m_scratch.file("data").c_str(), 1);
        ::setenv("QUILLMARK_DATA_DIR", m_scratch.file("fenwold").c_str(), 1);
        ::setenv("QUILLMARK_REGISTRY", m_scratch.file("registry").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

    // Points the key at <scratch>/<dir>/quillmark/protect.key.
    void useConfigDir(const std::string& dir) { ::setenv("XDG_CONFIG_HOME", m_scratch.file(dir).c_str(), 1); }
    std::string keyFile(const std::string& dir = "config") const { return m_scratch.file(dir) + "/quillmark/protect.key"; }

    Bytes protect(const Bytes& plain) {
        DataBuffer in, blob;
        fill(in, plain);
        LogNull log;
        EXPECT_TRUE(DataProtection::protectBytes(in, blob, log));
        return bytesOf(blob);
    }

    // The unprotected bytes, or nothing when unprotecting fails; a failure must leave the
    // output buffer as it was.
    std::optional<Bytes> unprotect(const Bytes& blob) {
        DataBuffer in, out;
        fill(in, blob);
        // The marker is written before the call so that a failing unprotect that wrote into, or
        // cleared, the output is caught.
        fill(out, textBytes("previous content"));
        LogNull log;
        if (DataProtection::unprotectBytes(in, out, log)) return bytesOf(out);
        EXPECT_EQ(bytesOf(out), textBytes("previous content"));
        return std::nullopt;
    }

    ScratchDir m_scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(DataProtectionTest, RoundTripMakesThePrivateKeyFile) {
    const Bytes secret = textBytes("s3cret p\xC3\xA4ssword");
    Bytes blob = protect(secret);
    // The blob is a 5-byte header, a 12-byte nonce, ciphertext as long as the plaintext and a
    // 16-byte tag; this secret is 16 bytes in UTF-8 (ä takes two), so the blob is 49.
    ASSERT_EQ(blob.size(), secret.size() + 5 + 12 + 16);
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 5), (Bytes{'Q', 'M', 'D', 'P', 1}));
    EXPECT_EQ(unprotect(blob), secret);

    // The first protect makes the key: 32 raw bytes in a 0600 file, with both its directory and
    // the config directory at 0700.
    EXPECT_EQ(DataProtection::keyFilePath(), keyFile());
    EXPECT_EQ(readFile(keyFile()).size(), 32u);
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    EXPECT_EQ(modeOf(m_scratch.file("config") + "/quillmark"), 0700u);
    EXPECT_EQ(modeOf(m_scratch.file("config")), 0700u);
}

TEST_F(DataProtectionTest, EmptyPlaintextRoundTrips) {
    Bytes blob = protect({});
    // 5 + 12 + 0 + 16 = 33, the smallest possible blob.
    EXPECT_EQ(blob.size(), 33u);
    EXPECT_EQ(unprotect(blob), Bytes{});
}

TEST_F(DataProtectionTest, TheSameTextProtectsDifferentlyEachTime) {
    const Bytes secret = textBytes("same text");
    Bytes first = protect(secret);
    Bytes second = protect(secret);
    // Bytes 5 to 16 are the nonce; a fresh one on each call is what makes the two blobs of the
    // same text differ.
    EXPECT_NE(Bytes(first.begin() + 5, first.begin() + 17), Bytes(second.begin() + 5, second.begin() + 17));
    EXPECT_NE(first, second);
    EXPECT_EQ(unprotect(first), secret);
    EXPECT_EQ(unprotect(second), secret);
}

TEST_F(DataProtectionTest, ChangingAnyByteOfTheBlobFails) {
    Bytes blob = protect(textBytes("account password"));
    // Flips the low bit of each byte in turn, header, nonce, ciphertext and tag alike, and expects
    // every position to fail.
    for (size_t i = 0; i < blob.size(); ++i) {
        Bytes damaged = blob;
        damaged[i] ^= 0x01;
        EXPECT_FALSE(unprotect(damaged)) << "byte " << i;
    }
}

TEST_F(DataProtectionTest, OtherShapesOfDataFail) {
    Bytes blob = protect(textBytes("account password"));
    Bytes wrongVersion = blob;
    wrongVersion[4] = 2;
    Bytes longer = blob;
    longer.push_back(0);
    // 32 bytes is one under the 33-byte minimum; a byte removed or appended moves where the tag
    // would be read; the last text passes the size check but lacks the header.
    const struct {
        Bytes data;
        const char* what;
    } kCases[] = {
        {{}, "empty"},
        {Bytes(blob.begin(), blob.begin() + 32), "one byte short of the smallest blob"},
        {Bytes(blob.begin(), blob.end() - 1), "tag cut short"},
        {longer, "a byte appended"},
        {wrongVersion, "unknown version"},
        {textBytes("plain text that is long enough to pass the size check"), "no magic"},
    };
    for (const auto& c : kCases) EXPECT_FALSE(unprotect(c.data)) << c.what;
}

TEST_F(DataProtectionTest, ABlobFromAnotherKeyFails) {
    Bytes blob = protect(textBytes("made under the first key"));
    // Points the key path at a config directory that has no key file yet.
    useConfigDir("other");
    // No key yet: unprotecting must fail without making one.
    EXPECT_FALSE(unprotect(blob));
    EXPECT_FALSE(std::filesystem::exists(keyFile("other")));
    protect(textBytes("makes the second key"));
    // The second key is made at random, so it must differ from the first; the first blob must
    // still fail under it and open again once the first directory is back.
    ASSERT_NE(readFile(keyFile("other")), readFile(keyFile()));
    EXPECT_FALSE(unprotect(blob));
    useConfigDir("config");
    EXPECT_EQ(unprotect(blob), textBytes("made under the first key"));
}

TEST_F(DataProtectionTest, TheBlobIsGcmUnderTheKeyFileWithTheHeaderAuthenticated) {
    Bytes key(32);
    // A known key is written before the first protect so the test can decrypt on its own; the
    // component must use this file as it finds it.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(7 * i + 1);
    writeFile(keyFile(), key, 0600);
    const Bytes secret = textBytes("checked by EVP");
    Bytes blob = protect(secret);
    ASSERT_EQ(blob.size(), secret.size() + 33);
    EXPECT_EQ(readFile(keyFile()), key);  // an existing key is used, not replaced

    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    Bytes plain(secret.size() + 16);
    int written = 0, tail = 0;
    // The nonce at offset 5 is the IV; 12 bytes is GCM's default IV length in OpenSSL, so no
    // length is set.
    ASSERT_EQ(EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), blob.data() + 5), 1);
    // With a null output this call feeds the 5 header bytes as additional authenticated data, so
    // the tag covers the header without it being encrypted.
    ASSERT_EQ(EVP_DecryptUpdate(context, nullptr, &written, blob.data(), 5), 1);
    // The ciphertext starts after header and nonce, at offset 17, and is as long as the plaintext.
    ASSERT_EQ(EVP_DecryptUpdate(context, plain.data(), &written, blob.data() + 17, static_cast<int>(secret.size())), 1);
    // The tag is the last 16 bytes; DecryptFinal returns 1 only if it matches the header and
    // ciphertext under this key.
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, blob.data() + 17 + secret.size()), 1);
    EXPECT_EQ(EVP_DecryptFinal_ex(context, plain.data() + written, &tail), 1);
    EVP_CIPHER_CTX_free(context);
    plain.resize(written + tail);
    EXPECT_EQ(plain, secret);
}

TEST_F(DataProtectionTest, UnsafeOrMalformedKeyFilesAreRefusedAndKept) {
    // Each case gives the key file a group or other permission bit, or a size other than 32, and
    // expects refusal, the logged reason, no blob, and the file left with its bytes and mode.
    const struct {
        size_t size;
        mode_t mode;
        const char* logged;
    } kCases[] = {
        {32, 0640, "accessible to other users"},
        {32, 0604, "accessible to other users"},
        {32, 0620, "accessible to other users"},
        {31, 0600, "does not hold a 32-byte key"},
        {33, 0600, "does not hold a 32-byte key"},
        {0, 0600, "does not hold a 32-byte key"},
    };
    for (const auto& c : kCases) {
        const Bytes contents(c.size, 0x5A);
        writeFile(keyFile(), contents, c.mode);
        DataBuffer in, blob;
        fill(in, textBytes("secret"));
        // A Logger, unlike LogNull, keeps its text so the reason can be searched for.
        Logger log;
        EXPECT_FALSE(DataProtection::protectBytes(in, blob, log)) << c.logged;
        EXPECT_EQ(blob.getSize(), 0u);
        StringBuffer text;
        log.getText(text);
        EXPECT_NE(std::string(text.getString()).find(c.logged), std::string::npos) << text.getString();
        EXPECT_EQ(readFile(keyFile()), contents);
        EXPECT_EQ(modeOf(keyFile()), c.mode);
        // Removed so the next case writes its own file.
        std::filesystem::remove(keyFile());
    }
}

TEST_F(DataProtectionTest, ALinkInPlaceOfTheKeyFileIsNotFollowed) {
    const std::string target = m_scratch.file("elsewhere.key");
    writeFile(target, Bytes(32, 0x11), 0600);
    std::filesystem::create_directories(m_scratch.file("config") + "/quillmark");
    // The key path is a symlink to a 32-byte 0600 file, one that would pass every other check, yet
    // protect must fail.
    std::filesystem::create_symlink(target, keyFile());
    DataBuffer in, blob;
    fill(in, textBytes("secret"));
    LogNull log;
    EXPECT_FALSE(DataProtection::protectBytes(in, blob, log));
}

TEST_F(DataProtectionTest, ProtectorsRacingToMakeTheKeyAllEndUpWithTheSameKey) {
    // Eight threads protect at once with no key file; each must succeed, and each blob must open
    // afterwards under the one key left on disk, which shows that no thread kept a key that lost
    // the race.
    constexpr int kThreads = 8;
    std::vector<Bytes> blobs(kThreads);
    std::vector<bool> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value so each thread writes only its own slot of results and blobs.
        threads.emplace_back([&, i] {
            DataBuffer in, blob;
            const std::string text = "secret " + std::to_string(i);
            in.append(text.data(), static_cast<uint32_t>(text.size()));
            LogNull log;
            results[i] = DataProtection::protectBytes(in, blob, log);
            blobs[i] = bytesOf(blob);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(results[i]) << i;
        EXPECT_EQ(unprotect(blobs[i]), textBytes("secret " + std::to_string(i))) << i;
    }
    // The staging files are gone; only the key is left.
    auto entries = std::distance(std::filesystem::directory_iterator(m_scratch.file("config") + "/quillmark"),
                                 std::filesystem::directory_iterator());
    // Only protect.key may remain, so no staging file from the threads is left behind.
    EXPECT_EQ(entries, 1);
}

TEST_F(DataProtectionTest, KeyPathFallsBackToTheHomeDirectory) {
    ::setenv("HOME", m_scratch.file("home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset the key goes under HOME/.config, and a relative value is treated
    // the same as unset.
    EXPECT_EQ(DataProtection::keyFilePath(), m_scratch.file("home") + "/.config/quillmark/protect.key");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(DataProtection::keyFilePath(), m_scratch.file("home") + "/.config/quillmark/protect.key");
    // The home directory is made so protect can create .config/quillmark beneath it.
    std::filesystem::create_directories(m_scratch.file("home"));
    Bytes blob = protect(textBytes("under home"));
    EXPECT_EQ(readFile(m_scratch.file("home") + "/.config/quillmark/protect.key").size(), 32u);
    EXPECT_EQ(unprotect(blob), textBytes("under home"));
}

}  // namespace
