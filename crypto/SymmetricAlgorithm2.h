// SymmetricAlgorithm2.h: the common interface of the block ciphers.
//
// A cipher is never given a key directly: it holds a pass phrase and derives a 32-byte key
// from it, MD5(P) followed by MD5(base64(P)), whenever the pass phrase is set. A new cipher is
// keyed with the process-wide default pass phrase, so it is always keyed. The base supplies the
// pass-phrase handling and a failing default for every operation; each cipher overrides what it
// supports and keys its engine afresh from the derived key at every encryption or decryption.
// Pass phrase and key are wiped whenever they are replaced and when the cipher is destroyed.
#pragma once
#include "core/DataBuffer.h"

class CipherBlockBuffer;
struct CipherSettingsRecord;

class SymmetricAlgorithm2 {
public:
    SymmetricAlgorithm2();
    SymmetricAlgorithm2(const SymmetricAlgorithm2&) = delete;
    SymmetricAlgorithm2& operator=(const SymmetricAlgorithm2&) = delete;
    virtual ~SymmetricAlgorithm2();

    virtual bool setModeEcb();
    virtual bool setModeCbc();
    virtual bool setModeAlt1();
    virtual bool setModeAlt2();
    // The effective key length in bits.
    virtual int setKeyLength(int bits);
    // A new buffer owned by the caller, or null.
    virtual DataBuffer* encryptBuffer(DataBuffer& in);
    virtual bool encryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out);
    virtual DataBuffer* decryptBuffer(const DataBuffer& in);
    virtual bool decryptBlocks(const CipherBlockBuffer& in, CipherBlockBuffer& out);
    virtual bool encryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out);
    virtual bool decryptBlocksInto(const CipherBlockBuffer& in, CipherBlockBuffer& out);
    virtual void writeSettings(CipherSettingsRecord& out);
    virtual void readSettings(const CipherSettingsRecord& in);

    // A null text is ignored; otherwise its bytes up to the NUL become the pass phrase.
    void setPassPhrase(const char* text);
    void setPassPhraseBytes(const DataBuffer& bytes);
    // Pass phrase and key from the bytes: the key is MD5(bytes) || MD5(base64(bytes)).
    void deriveKey(const DataBuffer& bytes);

    const DataBuffer& getPassPhrase() const { return m_passPhrase; }
    const DataBuffer& getKey() const { return m_key; }

    // The pass phrase of every newly constructed cipher ("tolvane" unless changed).
    static const char* defaultPassPhrase();
    // Null restores the built-in value.
    static void setDefaultPassPhrase(const char* text);

private:
    DataBuffer m_passPhrase;
    DataBuffer m_key;
};
