// HmacSha1Context.h: HMAC (RFC 2104) over SHA-1 with the 64-byte block.
//
// setKey hashes the two padded key blocks once and keeps the resulting states, so a keyed
// context can be copied and reused for many messages (PBKDF2 does exactly that). A key longer
// than the block is replaced by its digest, as the RFC asks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/Sha1Context.h"

class HmacSha1Context {
public:
    static constexpr size_t kMacSize = Sha1Context::kDigestSize;

    HmacSha1Context() { init(); }
    ~HmacSha1Context() { wipe(); }

    // Clears the state: an empty key until setKey.
    void init();
    // Keys the context and starts a new message.
    void setKey(const uint8_t* key, size_t keyLength);
    void update(const uint8_t* data, size_t length);
    // Writes the first outputLength bytes (at most 20) of the MAC. The keyed state stays, so the
    // next message starts with restart().
    void finish(uint8_t* out, size_t outputLength);
    // Starts a new message under the same key.
    void restart() { m_running = m_inner; }

    void wipe();

private:
    Sha1Context m_inner;    // state after the inner padded key block
    Sha1Context m_outer;    // state after the outer padded key block
    Sha1Context m_running;  // the message in progress
};
