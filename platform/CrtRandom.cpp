// CrtRandom.cpp: next = next * 1103515245 + 12345; value = (next / 65536) mod 32768.
#include "platform/CrtRandom.h"

namespace platform {

namespace {
// Process-wide like the C library's generator; the library starts no threads of its own.
uint32_t g_state = 1;
}

void crtSeed(uint32_t seed) { g_state = seed; }

int crtRand() {
    g_state = g_state * 1103515245u + 12345u;
    return static_cast<int>((g_state / 65536u) % 32768u);
}

}  // namespace platform
