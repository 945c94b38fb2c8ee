// DataProtection.cpp: AES-256-GCM under a per-user key file.
//
// The key file is made whole before it appears under its name: the random key goes to a fresh
// staging file (O_CREAT|O_EXCL, 0600) that is then hard-linked to the final name. link() fails
// when the name exists, so of two processes making the key at once one wins and the other reads
// the winner's complete file; nobody ever reads a half-written key. Key bytes and any decrypted
// text that is not handed out are wiped before their memory is released.
#include "control/DataProtection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/LastError.h"
#include "platform/PosixFiles.h"
#include "platform/UserDirectories.h"

namespace {

constexpr unsigned char kMagic[4] = {'Q', 'M', 'D', 'P'};
constexpr unsigned char kVersion = 1;
constexpr uint32_t kHeaderSize = sizeof kMagic + 1;
constexpr uint32_t kNonceSize = 12;
constexpr uint32_t kTagSize = 16;
constexpr uint32_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
constexpr uint32_t kKeySize = 32;
// EVP takes int lengths; larger texts go through in pieces.
constexpr uint32_t kMaxPiece = 1u << 30;

// Enters a log context for one operation and leaves it on every way out.
class LogContext {
public:
    LogContext(LogBase& log, const char* name) : m_log(log) { m_log.enterContext(name, 1); }
    ~LogContext() { m_log.leaveContext(); }
    LogContext(const LogContext&) = delete;
    LogContext& operator=(const LogContext&) = delete;

private:
    LogBase& m_log;
};

// The key bytes, wiped when they go out of scope.
struct KeyMaterial {
    unsigned char bytes[kKeySize];
    ~KeyMaterial() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void logSystemError(LogBase& log, const char* text, const std::string& path, int code) {
    log.logError(text);
    log.logData("path", path.c_str());
    std::string reason;
    if (platform::systemMessage(code, reason)) log.logData("reason", reason.c_str());
}

std::string directoryOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Creates every missing directory of the absolute `dir`, each 0700, since they may be the
// first of the user's configuration directories and the key is what lives below them.
bool makeDirectories(const std::string& dir, LogBase& log) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string prefix = dir.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && platform::isDirectory(prefix.c_str()))) {
            logSystemError(log, "Failed to create the directory of the protection key", prefix, errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

enum class KeyRead { Loaded, Missing, Refused };

KeyRead readKeyFile(const std::string& path, KeyMaterial& key, LogBase& log) {
    platform::FileHandle handle = platform::openRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW, 0);
    if (handle == platform::kInvalidFileHandle) {
        int code = platform::lastError();
        if (code == ENOENT) return KeyRead::Missing;
        logSystemError(log, "Failed to open the protection key file", path, code);
        return KeyRead::Refused;
    }
    struct stat info {};
    KeyRead result = KeyRead::Refused;
    if (::fstat(handle, &info) != 0) {
        logSystemError(log, "Failed to examine the protection key file", path, errno);
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        log.logError("The protection key file is accessible to other users and is not used; make it mode 0600");
        log.logData("path", path.c_str());
    } else if (info.st_size != kKeySize) {
        log.logError("The protection key file does not hold a 32-byte key and is not used");
        log.logData("path", path.c_str());
        log.logDataInt("size", static_cast<int>(info.st_size > INT32_MAX ? INT32_MAX : info.st_size));
    } else if (platform::readFully(handle, key.bytes, kKeySize) != kKeySize) {
        logSystemError(log, "Failed to read the protection key file", path, platform::lastError());
    } else {
        result = KeyRead::Loaded;
    }
    platform::closeFile(handle);
    return result;
}

// Writes the key to a new staging file beside `path`; its name is left in `staging`.
bool writeStagingFile(const std::string& path, const KeyMaterial& key, std::string& staging, LogBase& log) {
    staging = directoryOf(path) + "/.protect.key.XXXXXX";
    int handle = ::mkostemp(staging.data(), O_CLOEXEC);  // O_CREAT|O_EXCL, mode 0600
    if (handle < 0) {
        logSystemError(log, "Failed to create the protection key file", staging, errno);
        staging.clear();
        return false;
    }
    bool ok = ::fchmod(handle, 0600) == 0 && platform::writeFully(handle, key.bytes, kKeySize) && ::fsync(handle) == 0;
    int code = errno;
    ok = platform::closeFile(handle) && ok;
    if (!ok) logSystemError(log, "Failed to write the protection key file", staging, code);
    return ok;
}

// Makes a new key file at `path`, or reads the one another process made first.
bool createKeyFile(const std::string& path, KeyMaterial& key, LogBase& log) {
    if (!makeDirectories(directoryOf(path), log)) return false;
    if (RAND_bytes(key.bytes, kKeySize) != 1) {
        log.logError("No random bytes for the protection key");
        return false;
    }
    std::string staging;
    bool written = writeStagingFile(path, key, staging, log);
    bool linked = written && ::link(staging.c_str(), path.c_str()) == 0;
    int code = errno;
    if (!staging.empty()) ::unlink(staging.c_str());
    if (linked) {
        log.logInfo("Created the protection key file");
        log.logData("path", path.c_str());
        return true;
    }
    if (!written) return false;
    if (code != EEXIST) {
        logSystemError(log, "Failed to create the protection key file", path, code);
        return false;
    }
    return readKeyFile(path, key, log) == KeyRead::Loaded;
}

bool obtainKey(bool createWhenMissing, KeyMaterial& key, LogBase& log) {
    std::string path = DataProtection::keyFilePath();
    if (path.empty()) {
        log.logError("No configuration directory for the protection key: neither XDG_CONFIG_HOME nor HOME is set");
        return false;
    }
    switch (readKeyFile(path, key, log)) {
        case KeyRead::Loaded: return true;
        case KeyRead::Refused: return false;
        case KeyRead::Missing: break;
    }
    if (createWhenMissing) return createKeyFile(path, key, log);
    log.logError("There is no protection key file, so nothing can have been protected under it");
    log.logData("path", path.c_str());
    return false;
}

// Runs `count` bytes through the cipher in pieces that fit EVP's int lengths.
bool cipherUpdate(EVP_CIPHER_CTX* context, bool encrypt, const unsigned char* in, uint32_t count, unsigned char* out) {
    while (count > 0) {
        int piece = static_cast<int>(count < kMaxPiece ? count : kMaxPiece);
        int written = 0;
        int rc = encrypt ? EVP_EncryptUpdate(context, out, &written, in, piece)
                         : EVP_DecryptUpdate(context, out, &written, in, piece);
        if (rc != 1 || written != piece) return false;
        in += piece;
        out += piece;
        count -= static_cast<uint32_t>(piece);
    }
    return true;
}

// Fills `blob` (room for the plain text plus kOverhead) with header, nonce, ciphertext and tag.
bool sealBlob(const KeyMaterial& key, const DataBuffer& plain, unsigned char* blob) {
    std::memcpy(blob, kMagic, sizeof kMagic);
    blob[sizeof kMagic] = kVersion;
    unsigned char* nonce = blob + kHeaderSize;
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + plain.getSize();
    if (RAND_bytes(nonce, kNonceSize) != 1) return false;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
           EVP_EncryptUpdate(context.get(), nullptr, &written, blob, kHeaderSize) == 1 &&
           cipherUpdate(context.get(), true, plain.getData(), plain.getSize(), body) &&
           EVP_EncryptFinal_ex(context.get(), tag, &written) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

// Decrypts the blob's body into `plain` (room for it) and checks the tag over header and body.
bool openBlob(const KeyMaterial& key, const DataBuffer& blob, unsigned char* plain) {
    const unsigned char* nonce = blob.getData() + kHeaderSize;
    const unsigned char* body = nonce + kNonceSize;
    const uint32_t bodySize = blob.getSize() - kOverhead;
    unsigned char tag[kTagSize];
    std::memcpy(tag, body + bodySize, kTagSize);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    return context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
           EVP_DecryptUpdate(context.get(), nullptr, &written, blob.getData(), kHeaderSize) == 1 &&
           cipherUpdate(context.get(), false, body, bodySize, plain) &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(context.get(), plain + bodySize, &written) == 1;
}

bool isKnownBlob(const DataBuffer& blob, LogBase& log) {
    if (blob.getSize() < kOverhead) {
        log.logError("The protected data is too short");
        log.logDataInt("size", static_cast<int>(blob.getSize()));
        return false;
    }
    if (std::memcmp(blob.getData(), kMagic, sizeof kMagic) != 0) {
        log.logError("The data is not protected data");
        return false;
    }
    if (blob.getData()[sizeof kMagic] != kVersion) {
        log.logError("The protected data has an unknown version");
        log.logDataInt("version", blob.getData()[sizeof kMagic]);
        return false;
    }
    return true;
}

}  // namespace

std::string DataProtection::keyFilePath() {
    std::string base = platform::configHome();
    if (base.empty()) return "";
    return base + "/quillmark/protect.key";
}

bool DataProtection::protectBytes(const DataBuffer& plain, DataBuffer& blob, LogBase& log) {
    LogContext context(log, "protectBytes");
    const uint64_t size = uint64_t(plain.getSize()) + kOverhead;
    if (size > UINT32_MAX) {
        log.logError("The data is too large to protect");
        return false;
    }
    DataBuffer sealed(static_cast<uint32_t>(size));
    if (sealed.getCapacity() < size) {
        log.logError("Out of memory for the protected data");
        return false;
    }
    KeyMaterial key;
    if (!obtainKey(true, key, log)) return false;
    if (!sealBlob(key, plain, sealed.getData())) {
        log.logError("Failed to encrypt the data");
        return false;
    }
    sealed.setSize(static_cast<uint32_t>(size));
    blob.takeFrom(sealed);
    return true;
}

bool DataProtection::unprotectBytes(const DataBuffer& blob, DataBuffer& plain, LogBase& log) {
    LogContext context(log, "unprotectBytes");
    if (!isKnownBlob(blob, log)) return false;
    const uint32_t size = blob.getSize() - kOverhead;
    // One exact block, so that no copy of the text is left behind by a regrowth; a
    // 16-byte tail takes the final step's (empty) output for GCM.
    DataBuffer opened(size + 16);
    if (opened.getData() == nullptr) {
        log.logError("Out of memory for the unprotected data");
        return false;
    }
    KeyMaterial key;
    if (!obtainKey(false, key, log)) return false;
    if (!openBlob(key, blob, opened.getData())) {
        OPENSSL_cleanse(opened.getData(), opened.getCapacity());
        log.logError("The protected data is damaged or was protected under another key");
        return false;
    }
    opened.setSize(size);
    plain.takeFrom(opened);
    return true;
}
