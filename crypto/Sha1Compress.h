// Sha1Compress.h: the SHA-1 compression function over whole 64-byte blocks.
//
// Two forms give identical results: a portable one, and one on the x86 SHA extensions that is
// chosen at run time when the processor has them. Sha1Context calls `compress`, which picks the
// best form once; the forms are public so that tests can hold them against each other.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sha1 {

void compressPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
// True when compressWithShaExtensions may run on this processor.
bool hasShaExtensions();
// Only when hasShaExtensions(); otherwise the portable form runs.
void compressWithShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count);
void compress(uint32_t state[5], const uint8_t* blocks, size_t count);

}  // namespace sha1
