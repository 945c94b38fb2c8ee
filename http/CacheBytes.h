// CacheBytes.h: little-endian 32-bit fields of the cache files, read and written in place.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"

namespace cachebytes {

inline uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void put32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline bool append32(DataBuffer& out, uint32_t value) {
    unsigned char bytes[4];
    put32(bytes, value);
    return out.append(bytes, 4);
}

}  // namespace cachebytes
