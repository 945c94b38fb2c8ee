// Sha1Context.h: the SHA-1 message digest (FIPS 180-1) as three steps (init, update, finish).
//
// HMAC-SHA1, PBKDF2 and the WinZip AES entries are built on it. The message length is counted
// in 64 bits, so inputs of any size digest correctly. A context is plain data: copying one
// copies the digest state, which HMAC uses to key once and hash many messages.
#pragma once
#include <cstddef>
#include <cstdint>

class Sha1Context {
public:
    static constexpr size_t kDigestSize = 20;
    static constexpr size_t kBlockSize = 64;

    Sha1Context() { init(); }

    void init();
    // Null data with a non-zero length is ignored.
    void update(const uint8_t* data, size_t length);
    // Writes the 20-byte digest; the context must be initialised again before reuse.
    void finish(uint8_t* digest20);

    // Wipes the state (message bytes and chaining words).
    void wipe();

private:
    void compress(const uint8_t* blocks, size_t count);

    uint32_t m_state[5];
    uint64_t m_length;  // bytes hashed so far
    uint8_t m_block[kBlockSize];
    size_t m_blockUsed;
};
