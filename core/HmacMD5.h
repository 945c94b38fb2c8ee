// HmacMD5.h: the MD5 message digest of RFC 1321 as three steps (init, update, final).
//
// DigestMD5 wraps these for whole buffers; code that hashes data arriving in pieces (key
// derivation, cache addressing) drives the steps itself with a context on its own stack.
// The class has no data: the routines are static and the context is the caller's.
#pragma once
#include <cstdint>

// The running state of one digest: the four chaining words, the message length in bits (low
// word first) and the bytes of the block not yet complete.
struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
};

class HmacMD5 {
public:
    virtual ~HmacMD5();

    static void md5Init(Md5Context& context);
    // Null data or a zero length leave the context as it is.
    static void md5Update(Md5Context& context, const unsigned char* data, uint32_t length);
    // Writes the 16-byte digest, then wipes the context so no message state stays in memory.
    static void md5Final(Md5Context& context, unsigned char* digest16);

private:
    static void transform(uint32_t state[4], const unsigned char* block);
};
