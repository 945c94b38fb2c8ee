// AesEncryptContext.h: AES (FIPS-197) encryption of single blocks under one key, all that the
// counter mode of WinZip AES entries needs.
//
// The block cipher itself is an Engine, so that this class and its users never carry a copy of
// AES of their own: the library's engine is the AES core of the ciphers, and a test may install
// another maker (for instance one backed by a reference library). setKey fails when no engine
// is available or the key size is not 16, 24 or 32 bytes.
//
// The engine sits behind a virtual call per block; CTR mode needs one block per 16 bytes, so
// that call costs little beside the rounds themselves.
#pragma once
#include <cstdint>
#include <memory>

class AesEncryptContext {
public:
    class Engine {
    public:
        virtual ~Engine();
        // False for a key size other than 16, 24 or 32 bytes.
        virtual bool setKey(const uint8_t* key, int keyBytes) = 0;
        // `in` and `out` may be the same 16-byte block.
        virtual void encryptBlock(const uint8_t* in, uint8_t* out) = 0;
    };
    using EngineMaker = std::unique_ptr<Engine> (*)();

    AesEncryptContext() = default;
    AesEncryptContext(const AesEncryptContext&) = delete;
    AesEncryptContext& operator=(const AesEncryptContext&) = delete;

    bool setKey(const uint8_t* key, int keyBytes);
    // Only after a successful setKey.
    void encryptBlock(const uint8_t* in, uint8_t* out) { m_engine->encryptBlock(in, out); }
    bool isKeyed() const { return m_engine != nullptr; }

    // Replaces the maker of the engines of new keys; null restores the library's.
    static void setEngineMaker(EngineMaker maker);

private:
    std::unique_ptr<Engine> m_engine;
};
