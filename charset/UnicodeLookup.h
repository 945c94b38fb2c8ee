// UnicodeLookup.h: the decode table of a single-byte code page, one UTF-16 unit per byte value.
//
// Entry 0 is never used for mapping (byte 0 always becomes U+0000); any other entry 0 means the
// byte has no mapping. Filled once when the page's tables are built, then only read.
#pragma once
#include <cstdint>

class UnicodeLookup {
public:
    UnicodeLookup() = default;
    virtual ~UnicodeLookup() = default;

    uint16_t units[256] = {};
};
