// DigestMD5.h: the MD5 of a whole StringBuffer, DataBuffer or block of memory in one call.
//
// Cache file names, bucket-file addresses and HashMap bucket spreading all want the digest of a
// buffer they already hold; this is the one-call form of the HmacMD5 steps. No data: create one
// on the stack around each use.
#pragma once
#include <cstdint>

class StringBuffer;
class DataBuffer;

class DigestMD5 {
public:
    virtual ~DigestMD5();

    // The text's bytes up to its length; the terminator is not part of the digest.
    void digestString(const StringBuffer& text, unsigned char* digest16);
    void digestBytes(const DataBuffer& data, unsigned char* digest16);
    void digestRaw(const void* bytes, uint32_t count, unsigned char* digest16);
};
