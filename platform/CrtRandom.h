// CrtRandom.h: the library's private 15-bit random generator.
//
// Random block padding and temporary names draw from a small seedable generator with the classic
// linear-congruential recurrence and a range of 0..32767. It is our own, so nothing in the library
// shares state with the C library's rand(). It is not for secrets.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kCrtRandMax = 32767;

// Restarts the sequence from `seed`. Before any call the sequence is the one of seed 1.
void crtSeed(uint32_t seed);

// The next value, 0 .. kCrtRandMax.
int crtRand();

}  // namespace platform
