// TolvaneRandTest.cpp: the R250 generator, its table filling from the platform generator and
// randomInRange.
#include "core/TolvaneRand.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/CrtRandom.h"

namespace {

std::vector<uint32_t> draw(int count) {
    std::vector<uint32_t> values;
    for (int k = 0; k < count; ++k) values.push_back(TolvaneRand::nextR250());
    return values;
}

std::vector<int> crtSequence(uint32_t seed, int count) {
    platform::crtSeed(seed);
    std::vector<int> values;
    for (int k = 0; k < count; ++k) values.push_back(platform::crtRand());
    return values;
}

// The register's initial 250 words, worked back from the first 500 outputs: output n is
// x[250 + n] = x[n] ^ x[n + 103], so x[m - 250] = x[m] ^ x[m - 147], taken from the top down.
std::vector<uint32_t> initialTable(const std::vector<uint32_t>& outputs) {
    std::vector<uint32_t> x(750);
    for (int n = 0; n < 500; ++n) x[250 + n] = outputs[n];
    for (int m = 749; m >= 250; --m) x[m - 250] = x[m] ^ x[m - 147];
    return std::vector<uint32_t>(x.begin(), x.begin() + 250);
}

}  // namespace

TEST(TolvaneRandTest, SameSeedSameSequence) {
    TolvaneRand::reseed(12345);
    std::vector<uint32_t> first = draw(1000);
    TolvaneRand::reseed(12345);
    EXPECT_EQ(draw(1000), first);
    TolvaneRand::reseed(12346);
    EXPECT_NE(draw(1000), first);
}

TEST(TolvaneRandTest, OutputsFollowTheR250Recurrence) {
    TolvaneRand::reseed(2024);
    std::vector<uint32_t> y = draw(1000);
    for (size_t n = 250; n < y.size(); ++n) ASSERT_EQ(y[n], y[n - 250] ^ y[n - 147]) << n;
}

// The table is filled from word 249 down, each word from three platform draws, then the
// staircase gives word 3 + 7k bit 31 - k as its highest set bit. Reseeding leaves the platform
// generator just past those 750 draws.
TEST(TolvaneRandTest, ReseedFillsTableFromPlatformGenerator) {
    for (uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        std::vector<int> r = crtSequence(seed, 751);
        TolvaneRand::reseed(seed);
        EXPECT_EQ(platform::crtRand(), r[750]);

        std::vector<uint32_t> table = initialTable(draw(500));
        for (int word = 0; word < 250; ++word) {
            const int* d = &r[3 * (249 - word)];
            uint32_t filled = ((uint32_t(d[0]) | (uint32_t(d[1]) << 15)) << 2) | (uint32_t(d[2]) & 3);
            int k = (word - 3) / 7;
            if (word >= 3 && (word - 3) % 7 == 0 && k < 32) {
                uint32_t below = (1u << (31 - k)) - 1;
                EXPECT_EQ(table[word] >> (31 - k), 1u) << "word " << word;
                EXPECT_EQ(table[word] & below, filled & below) << "word " << word;
            } else {
                EXPECT_EQ(table[word], filled) << "word " << word;
            }
        }
    }
}

// The load-time instance has already seeded the process; another construction must not
// disturb the running sequence or the platform generator.
TEST(TolvaneRandTest, LaterConstructionChangesNothing) {
    TolvaneRand::reseed(99);
    std::vector<uint32_t> expected = draw(20);
    int expectedCrt = platform::crtRand();

    TolvaneRand::reseed(99);
    std::vector<uint32_t> values = draw(10);
    { TolvaneRand another; }
    std::vector<uint32_t> rest = draw(10);
    values.insert(values.end(), rest.begin(), rest.end());
    EXPECT_EQ(values, expected);
    EXPECT_EQ(platform::crtRand(), expectedCrt);
}

TEST(TolvaneRandTest, EqualBoundsGiveThatValueWithoutDrawing) {
    for (uint32_t a : {0u, 5u, 0xFFFFFFFFu}) {
        std::vector<int> r = crtSequence(4, 1);
        platform::crtSeed(4);
        EXPECT_EQ(TolvaneRand::randomInRange(a, a), a);
        EXPECT_EQ(platform::crtRand(), r[0]);
    }
}

// Each call with distinct bounds takes exactly one platform value, with the bounds in either
// order, and the result stays inside them even at the widest ranges.
TEST(TolvaneRandTest, RangesAreKept) {
    struct Case {
        uint32_t a, b;
    };
    const Case cases[] = {{0, 1}, {0, 35}, {35, 0}, {10, 3}, {0, 32767}, {0, 32768},
                          {0, 0xFFFFFFFFu}, {0xFFFFFFF0u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases) {
        uint32_t low = std::min(c.a, c.b), high = std::max(c.a, c.b);
        std::vector<int> r = crtSequence(500, 2001);
        platform::crtSeed(500);
        for (int k = 0; k < 2000; ++k) {
            uint32_t value = TolvaneRand::randomInRange(c.a, c.b);
            ASSERT_GE(value, low) << c.a << ".." << c.b;
            ASSERT_LE(value, high) << c.a << ".." << c.b;
        }
        EXPECT_EQ(platform::crtRand(), r[2000]) << c.a << ".." << c.b;
    }
}

// The temporary-name alphabet: every one of 36 values must come up, both ends included.
TEST(TolvaneRandTest, EveryValueOfSmallRangeOccurs) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        platform::crtSeed(seed);
        std::set<uint32_t> seen;
        for (int k = 0; k < 2000 && seen.size() < 36; ++k) seen.insert(TolvaneRand::randomInRange(0, 35));
        EXPECT_EQ(seen.size(), 36u) << "seed " << seed;
    }
}
