// TolvaneRand.h: the library's R250 random generator (Kirkpatrick and Stoll).
//
// Temporary file names and the WinZip AES salt draw from it. Its state is process-wide: one
// instance is constructed when the library is loaded and seeds it from the clock; later
// constructions do nothing. The words come from the platform's 15-bit generator (crtRand),
// which reseed() also reseeds, so every other user of that generator sees the new seed too.
// Not for secrets: the sequence follows from the seed.
#pragma once
#include <cstdint>

class TolvaneRand {
public:
    TolvaneRand();
    virtual ~TolvaneRand();

    // Seeds the platform generator with `seed` and refills the whole table from it.
    static void reseed(uint32_t seed);
    // The next word: x[n] = x[n-250] XOR x[n-147].
    static uint32_t nextR250();
    // A value from a through b inclusive (the bounds in either order), from one crtRand value;
    // a == b gives a without drawing. Ranges wider than 32768 values are reached only in steps.
    static uint32_t randomInRange(uint32_t a, uint32_t b);

private:
    static void fillTable();
};
