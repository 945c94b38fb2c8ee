// CipherBufferCopy.h: the result buffers of the ciphers' whole-buffer operations.
//
// Encryption pads a copy of the caller's bytes and enciphers that copy in place, so the caller's
// buffer (which may be borrowed memory) is never written. Sizes are checked in 64 bits: a
// buffer whose padded length would not fit the 32-bit length gives null, like a failed
// allocation.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"

namespace cipherbuf {

// A new buffer holding `in` followed by padding scheme 0, with room for 32 more bytes.
DataBuffer* paddedCopy(const DataBuffer& in);
// A new buffer of `length` zero bytes, with room for 32 more bytes.
DataBuffer* zeroed(uint32_t length);

}  // namespace cipherbuf
