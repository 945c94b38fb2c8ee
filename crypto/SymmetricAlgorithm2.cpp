// SymmetricAlgorithm2.cpp: pass phrase, key derivation and the failing defaults.
#include "crypto/SymmetricAlgorithm2.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <string>

#include "charset/ContentCoding.h"
#include "core/DigestMD5.h"
#include "core/StringBuffer.h"
#include "crypto/CipherBlockBuffer.h"
#include "crypto/CipherSettingsRecord.h"

namespace {

constexpr const char* kBuiltInPassPhrase = "tolvane";

// Read at construction only; set by the process before ciphers are made.
std::string& defaultPassPhraseSetting() {
    // A function-local static is built on its first call, so a cipher constructed during another
    // file's static initialisation still finds the value set.
    static std::string value = kBuiltInPassPhrase;
    return value;
}

void wipe(DataBuffer& buffer) {
    // Borrowed buffers are only cleared, not zeroed, because their bytes belong to the caller
    // (setPassPhrase borrows the caller's text); owned buffers have their whole capacity zeroed,
    // not just the used size.
    if (buffer.getData() != nullptr && !buffer.isBorrowed()) explicit_bzero(buffer.getData(), buffer.getCapacity());
    buffer.clear();
}

}  // namespace

// The key is derived here, so every cipher has a 32-byte key before any mode or operation is
// called.
SymmetricAlgorithm2::SymmetricAlgorithm2() { setPassPhrase(defaultPassPhrase()); }

SymmetricAlgorithm2::~SymmetricAlgorithm2() {
    wipe(m_passPhrase);
    wipe(m_key);
}

// Every operation fails by default (false, null or nothing written), and setKeyLength reports 128
// whatever is asked.
bool SymmetricAlgorithm2::setModeEcb() { return false; }
bool SymmetricAlgorithm2::setModeCbc() { return false; }
bool SymmetricAlgorithm2::setModeAlt1() { return false; }
bool SymmetricAlgorithm2::setModeAlt2() { return false; }
int SymmetricAlgorithm2::setKeyLength(int) { return 128; }
DataBuffer* SymmetricAlgorithm2::encryptBuffer(DataBuffer&) { return nullptr; }
bool SymmetricAlgorithm2::encryptBlocks(const CipherBlockBuffer&, CipherBlockBuffer&) { return false; }
DataBuffer* SymmetricAlgorithm2::decryptBuffer(const DataBuffer&) { return nullptr; }
bool SymmetricAlgorithm2::decryptBlocks(const CipherBlockBuffer&, CipherBlockBuffer&) { return false; }
bool SymmetricAlgorithm2::encryptBlocksInto(const CipherBlockBuffer&, CipherBlockBuffer&) { return false; }
bool SymmetricAlgorithm2::decryptBlocksInto(const CipherBlockBuffer&, CipherBlockBuffer&) { return false; }
void SymmetricAlgorithm2::writeSettings(CipherSettingsRecord&) {}
void SymmetricAlgorithm2::readSettings(const CipherSettingsRecord&) {}

void SymmetricAlgorithm2::setPassPhrase(const char* text) {
    if (text == nullptr) return;
    DataBuffer bytes;
    // The text is borrowed, not copied; deriveKey copies what it keeps, so the caller's string
    // only has to live for this call.
    bytes.borrowData(const_cast<char*>(text), static_cast<uint32_t>(std::strlen(text)));
    setPassPhraseBytes(bytes);
}

void SymmetricAlgorithm2::setPassPhraseBytes(const DataBuffer& bytes) { deriveKey(bytes); }

void SymmetricAlgorithm2::deriveKey(const DataBuffer& bytes) {
    // The caller's bytes may be this cipher's own pass phrase: digest them before wiping it.
    unsigned char digests[32];
    DigestMD5 md5;
    md5.digestBytes(bytes, digests);
    StringBuffer text;
    ContentCoding coding;
    coding.encodeBase64(bytes.getData(), bytes.getSize(), text);
    md5.digestString(text, digests + 16);
    if (text.getSize() > 0) explicit_bzero(text.charPtrAt(0), static_cast<size_t>(text.getSize()));

    // The copy is taken before the wipes because `bytes` may be m_passPhrase itself, which
    // wipe(m_passPhrase) clears.
    DataBuffer copy;
    copy.appendExact(bytes.getData(), bytes.getSize());
    wipe(m_passPhrase);
    wipe(m_key);
    m_passPhrase.appendExact(copy.getData(), copy.getSize());
    // A 7-byte pass phrase gives a 7-byte m_passPhrase and a 32-byte m_key: 16 bytes digest the
    // raw bytes, 16 their base64 text.
    m_key.appendExact(digests, sizeof digests);
    wipe(copy);
    explicit_bzero(digests, sizeof digests);
}

// The pointer stays valid only until the next setDefaultPassPhrase assigns the string.
const char* SymmetricAlgorithm2::defaultPassPhrase() { return defaultPassPhraseSetting().c_str(); }

void SymmetricAlgorithm2::setDefaultPassPhrase(const char* text) {
    defaultPassPhraseSetting() = text != nullptr ? text : kBuiltInPassPhrase;
}
