// WinZipAes.cpp: reading and writing WinZip AES entry bodies.
#include "crypto/WinZipAes.h"

#include <cstring>

#include <string.h>  // explicit_bzero

#include "compression/DataSource.h"
#include "compression/FileDataSource.h"
#include "compression/Output.h"
#include "compression/RandomBytes.h"
#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "crypto/WinZipAesContext.h"

namespace {

// The size of the stack buffer each pass of the encryption loops fills; the last piece may be
// shorter.
constexpr uint32_t kPieceSize = 8096;
// The password verifier is a 16-bit value stored in the entry low byte first.
constexpr uint32_t kVerifierSize = 2;

// Compares without an early exit, so the time taken tells nothing of where bytes differ.
bool constantTimeEqual(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

const uint8_t* passwordBytes(const StringBuffer& password) {
    return reinterpret_cast<const uint8_t*>(password.getString());
}

uint32_t passwordLength(const StringBuffer& password) {
    // A non-positive size gives length 0, so such a password is used as zero bytes.
    return password.getSize() > 0 ? static_cast<uint32_t>(password.getSize()) : 0;
}

void wipeBuffer(DataBuffer& out) {
    if (out.getData() != nullptr && out.getSize() > 0) explicit_bzero(out.getData(), out.getSize());
    out.clear();
}

}  // namespace

WinZipAes::~WinZipAes() = default;

int WinZipAes::overheadSize(int strength) {
    // An entry body is salt, verifier, encrypted data, then authentication code; the overhead is
    // everything but the data.
    return static_cast<int>(WinZipAesContext::saltLength(strength) + kVerifierSize + WinZipAesContext::kAuthCodeSize);
}

bool WinZipAes::decryptEntryBytes(const uint8_t* data, uint32_t length, const StringBuffer& password, int strength,
                                  DataBuffer& out, LogBase& log, bool& badPassword, bool& badCode) {
    // Both flags are cleared first so that a failure for any other reason leaves them false.
    badPassword = false;
    badCode = false;
    const uint32_t salt = WinZipAesContext::saltLength(strength);
    const uint32_t overhead = static_cast<uint32_t>(overheadSize(strength));
    // Checking against the full overhead keeps length - overhead from wrapping and puts the salt,
    // verifier and code positions inside data.
    if (data == nullptr || length < overhead) {
        log.logError("Not enough data for a WinZip AES entry");
        return false;
    }
    WinZipAesContext ctx;
    uint16_t verifier = 0;
    // init reads the salt from the start of data and gives back the verifier this password yields.
    if (WinZipAesContext::init(strength, passwordBytes(password), passwordLength(password), data, &verifier, ctx) != 0) {
        log.logError("WinZip AES decrypt initialization failed");
        return false;
    }
    // Verifier 0x1234 is expected as bytes 0x34, 0x12 right after the salt.
    const uint8_t expected[kVerifierSize] = {static_cast<uint8_t>(verifier), static_cast<uint8_t>(verifier >> 8)};
    if (!constantTimeEqual(data + salt, expected, kVerifierSize)) {
        log.logError("Invalid password for WinZip AES decryption.");
        badPassword = true;
        return false;
    }
    const uint32_t bodyLength = length - overhead;
    // out is wiped and emptied first, so none of its earlier content survives; a zero-length body
    // appends and decrypts nothing.
    wipeBuffer(out);
    if (bodyLength > 0 && !out.appendExact(data + salt + kVerifierSize, bodyLength)) {
        log.logError("Not enough memory for the WinZip AES entry");
        return false;
    }
    // The body is decrypted in place in out. The code is taken from the context only after decrypt
    // has run over the whole body, then compared with the last kAuthCodeSize bytes of data.
    WinZipAesContext::decrypt(out.getData(), bodyLength, ctx);
    uint8_t code[WinZipAesContext::kAuthCodeSize];
    WinZipAesContext::authCode(code, ctx);
    if (!constantTimeEqual(code, data + length - WinZipAesContext::kAuthCodeSize, sizeof code)) {
        // The bytes were not authenticated: none of them may be taken for the entry's data.
        wipeBuffer(out);
        log.logError("WinZip AES authentication code mismatch");
        badCode = true;
        return false;
    }
    return true;
}

bool WinZipAes::decryptEntry(const DataBuffer& in, const StringBuffer& password, int strength, DataBuffer& out,
                             LogBase& log, bool& badPassword, bool& badCode) {
    return decryptEntryBytes(in.getData(), in.getSize(), password, strength, out, log, badPassword, badCode);
}

bool WinZipAes::writePiece(Output& out, const uint8_t* data, uint32_t length, LogBase& log) {
    // A zero length succeeds without calling write; otherwise only a write of every byte counts as
    // success.
    if (length == 0 || out.write(data, 1, length) == length) return true;
    log.logError("Failed to write WinZip AES data");
    return false;
}

bool WinZipAes::beginEntry(const StringBuffer& password, int strength, Output& out, LogBase& log,
                           WinZipAesContext& ctx) {
    // The salt is random and is written before init, so if init then fails, out already holds the
    // salt bytes and the caller must discard that output.
    uint8_t salt[16];
    const uint32_t saltLength = WinZipAesContext::saltLength(strength);
    RandomBytes::fill(salt, saltLength);
    if (!writePiece(out, salt, saltLength, log)) return false;
    uint16_t verifier = 0;
    if (WinZipAesContext::init(strength, passwordBytes(password), passwordLength(password), salt, &verifier, ctx) != 0) {
        log.logError("WinZip AES encrypt initialization failed");
        return false;
    }
    const uint8_t bytes[kVerifierSize] = {static_cast<uint8_t>(verifier), static_cast<uint8_t>(verifier >> 8)};
    // Salt then verifier, the order in which decryptEntryBytes reads them.
    return writePiece(out, bytes, kVerifierSize, log);
}

bool WinZipAes::encryptStream(DataSource& source, const StringBuffer& password, int strength, Output& out,
                              LogBase& log, int64_t& bytesRead) {
    bytesRead = 0;
    WinZipAesContext ctx;
    if (!beginEntry(password, strength, out, log, ctx)) return false;
    uint8_t piece[kPieceSize];
    bool ok = true;
    // The end is asked before each read: a source may refuse a read at its end, and an empty
    // source is a real entry, not a failed read.
    while (!source.atEnd()) {
        uint32_t got = 0;
        if (!source.read(piece, kPieceSize, &got)) {
            // A source that fails is not at its end: a cut input must not become a complete entry.
            log.logError("Failed to read the data of a WinZip AES entry");
            ok = false;
            break;
        }
        // bytesRead counts every byte read, including those of a piece whose write then fails.
        bytesRead += got;
        // Each piece is encrypted in place in the local buffer, which is zeroed after the loop
        // however it ends.
        WinZipAesContext::encrypt(piece, got, ctx);
        if (!writePiece(out, piece, got, log)) {
            ok = false;
            break;
        }
    }
    explicit_bzero(piece, sizeof piece);
    if (!ok) return false;
    uint8_t code[WinZipAesContext::kAuthCodeSize];
    // An empty source still yields a whole entry: salt, verifier and code with no data.
    WinZipAesContext::authCode(code, ctx);
    return writePiece(out, code, sizeof code, log);
}

bool WinZipAes::encryptFile(const char* path, const StringBuffer& password, int strength, Output& out, LogBase& log,
                            int64_t& bytesRead) {
    bytesRead = 0;
    if (path == nullptr) return false;
    XString name;
    name.appendUtf8(path);
    FileHandle handle = openFileForRead(name, nullptr);
    // A null path or a file that cannot be opened returns false with nothing written and nothing
    // logged.
    if (handle == kInvalidFileHandle) return false;
    bool ok;
    {
        // The source lives in an inner block so it is destroyed before the handle it was given is
        // closed.
        FileDataSource source;
        source.setHandle(handle);
        ok = encryptStream(source, password, strength, out, log, bytesRead);
    }
    closeFileHandle(handle);
    return ok;
}

bool WinZipAes::encryptMemory(const uint8_t* data, uint32_t length, const StringBuffer& password, int strength,
                              Output& out, LogBase& log) {
    WinZipAesContext ctx;
    if (!beginEntry(password, strength, out, log, ctx)) return false;
    // Null data is taken as empty, giving an entry with no encrypted bytes.
    if (data == nullptr) length = 0;
    uint8_t piece[kPieceSize];
    bool ok = true;
    for (uint32_t at = 0; at < length && ok; at += kPieceSize) {
        // Length 20000 goes out as pieces of 8096, 8096 and 3808 bytes, and the loop stops after
        // the first failed write.
        const uint32_t n = length - at < kPieceSize ? length - at : kPieceSize;
        // encrypt works in place, so copying into piece leaves the caller's data unencrypted.
        std::memcpy(piece, data + at, n);
        WinZipAesContext::encrypt(piece, n, ctx);
        ok = writePiece(out, piece, n, log);
    }
    explicit_bzero(piece, sizeof piece);
    if (!ok) return false;
    uint8_t code[WinZipAesContext::kAuthCodeSize];
    WinZipAesContext::authCode(code, ctx);
    return writePiece(out, code, sizeof code, log);
}
