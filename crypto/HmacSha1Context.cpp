// HmacSha1Context.cpp: HMAC-SHA1 with the padded key blocks hashed once per key.
#include "crypto/HmacSha1Context.h"

#include <cstring>

#include <string.h>  // explicit_bzero

// Computes HMAC-SHA1. setKey fits the key into a 64-byte block, hashes its inner and outer pads
// once into two saved SHA-1 states, and restart copies the inner state into the running one.
// update feeds the running state. finish closes the running state and hashes that digest from a
// copy of the outer state, so m_outer serves every later message under the same key. init keys
// with an empty key, which is an all-zero block.
void HmacSha1Context::init() { setKey(nullptr, 0); }

void HmacSha1Context::setKey(const uint8_t* key, size_t keyLength) {
    uint8_t block[Sha1Context::kBlockSize] = {};
    if (key != nullptr && keyLength > Sha1Context::kBlockSize) {
        Sha1Context digest;
        digest.update(key, keyLength);
        digest.finish(block);
    } else if (key != nullptr && keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    uint8_t pad[Sha1Context::kBlockSize];
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
    m_inner.init();
    m_inner.update(pad, sizeof pad);
    for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
    m_outer.init();
    m_outer.update(pad, sizeof pad);
    explicit_bzero(pad, sizeof pad);
    explicit_bzero(block, sizeof block);
    restart();
}

void HmacSha1Context::update(const uint8_t* data, size_t length) { m_running.update(data, length); }

void HmacSha1Context::finish(uint8_t* out, size_t outputLength) {
    uint8_t digest[kMacSize];
    m_running.finish(digest);
    Sha1Context outer = m_outer;
    outer.update(digest, sizeof digest);
    outer.finish(digest);
    // A request above 20 bytes still copies only 20. A null out discards the MAC, but the context
    // is still restarted.
    if (out != nullptr) std::memcpy(out, digest, outputLength < kMacSize ? outputLength : kMacSize);
    explicit_bzero(digest, sizeof digest);
    restart();
}

void HmacSha1Context::wipe() {
    m_inner.wipe();
    m_outer.wipe();
    m_running.wipe();
}
