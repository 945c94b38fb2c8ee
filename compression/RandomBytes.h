// RandomBytes.h: the unpredictable bytes behind encryption headers.
//
// Bytes come from the kernel (getrandom). Tests replace the source with one of their own so that
// a header made from random bytes can be pinned byte for byte; restoring the null source goes
// back to the kernel.
#pragma once
#include <cstddef>
#include <cstdint>

class RandomBytes {
public:
    using Source = void (*)(uint8_t* out, size_t n);

    // Fills out with n bytes from the current source.
    static void fill(uint8_t* out, size_t n);
    // Replaces the source; null restores the kernel's.
    static void setSource(Source source);
};
