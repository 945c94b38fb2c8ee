// TolvaneRand.cpp: the R250 shift register, its table filling and the load-time instance.
//
// The state is plain data with constant initialisation, so it is zeroed before any constructor
// of the process runs, whatever order the loader picks for them.
#include "core/TolvaneRand.h"

#include <ctime>
#include <utility>

#include "platform/CrtRandom.h"

namespace {

constexpr int kTableSize = 250;
constexpr int kTap = 103;  // 250 - 147

// Process-wide and unlocked: the library starts no threads.
uint32_t g_table[kTableSize];
int32_t g_i = 0;
int32_t g_j = kTap;
uint32_t g_initialised = 0;

// 32 random bits from three 15-bit draws: 30 from the first two, the low 2 from the third.
uint32_t randomWord() {
    uint32_t r1 = static_cast<uint32_t>(platform::crtRand());
    uint32_t r2 = static_cast<uint32_t>(platform::crtRand());
    uint32_t r3 = static_cast<uint32_t>(platform::crtRand());
    return ((r1 | (r2 << 15)) << 2) | (r3 & 3);
}

// Seeds the generator at load, before any other code can ask for a number.
TolvaneRand g_loadTimeInstance;

}  // namespace

TolvaneRand::TolvaneRand() {
    if (g_initialised) return;
    g_initialised = 1;
    platform::crtSeed(static_cast<uint32_t>(std::time(nullptr)));
    fillTable();
}

TolvaneRand::~TolvaneRand() = default;

void TolvaneRand::fillTable() {
    g_i = 0;
    g_j = kTap;
    for (int k = kTableSize - 1; k >= 0; --k) g_table[k] = randomWord();

    // A staircase of 32 words, word 3 + 7k having bit 31 - k as its highest set bit, makes the
    // table's words span all 32 bits, so the register can never fall into a sub-space (such as
    // a bit stuck at zero) whatever the C generator gave.
    uint32_t mask = 0xFFFFFFFFu;
    uint32_t msb = 0x80000000u;
    for (int k = 0; k < 32; ++k, mask >>= 1, msb >>= 1) {
        uint32_t& word = g_table[3 + 7 * k];
        word = (word & mask) | msb;
    }
}

void TolvaneRand::reseed(uint32_t seed) {
    platform::crtSeed(seed);
    fillTable();
}

uint32_t TolvaneRand::nextR250() {
    uint32_t value = g_table[g_i] ^ g_table[g_j];
    g_table[g_i] = value;
    g_i = (g_i + 1) % kTableSize;
    g_j = (g_j + 1) % kTableSize;
    return value;
}

uint32_t TolvaneRand::randomInRange(uint32_t a, uint32_t b) {
    if (a == b) return a;
    if (a > b) std::swap(a, b);
    // r / 32768 < 1, so the offset stays below the span and the result inside [a, b].
    uint64_t span = uint64_t(b) - a + 1;
    uint64_t r = static_cast<uint64_t>(platform::crtRand());
    return a + static_cast<uint32_t>(r * span / (uint64_t(platform::kCrtRandMax) + 1));
}
