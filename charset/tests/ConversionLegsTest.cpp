// ConversionLegsTest.cpp: the legs on either side of the UTF-16LE pivot.
//
// The table legs' documented cases, the multi-byte decode order on hand-made tables, the flat
// decode index against the hash-table leg it stands in for, and the UTF-8 coder legs against
// the coder itself and against Python's codecs, characters above U+FFFF included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charset/CodePageBlobs.h"
#include "charset/ConvertState.h"
#include "charset/EncodingConvert.h"
#include "charset/EncodingUtf8.h"
#include "charset/HashConvert.h"
#include "charset/LeadByteIndex.h"
#include "charset/UnicodeCodecs.h"
#include "charset/tests/UnicodeCodecsReference.h"
#include "core/DataBuffer.h"

using namespace unicode_test;

namespace {

enum class Leg { Decode, Encode };

struct LegCase {
    Leg leg;
    int page;
    std::string input;
    std::string output;
    bool ok;
};

TEST(TableLegs, DocumentedCases) {
    const LegCase cases[] = {
        {Leg::Decode, 1252, "00", "00 00", true},
        {Leg::Decode, 1252, "81", "", false},
        {Leg::Decode, 1252, "80", "AC 20", true},
        {Leg::Decode, 1252, "41 81 42", "41 00 42 00", false},  // the rest of the text survives
        {Leg::Encode, 1252, "AC 20", "80", true},
        {Leg::Encode, 1252, "00 4E", "", false},
        {Leg::Encode, 1252, "41", "", false},
        {Leg::Encode, 1252, "41 00 42", "41", true},  // an odd last byte is ignored
        {Leg::Encode, 1252, "00 00", "00", true},
        {Leg::Encode, 1256, "61 06 F2 06", "31 32", true},
        {Leg::Encode, 28596, "69 06 F0 06", "39 30", true},
        {Leg::Decode, 932, "82 A0", "42 30", true},
        {Leg::Decode, 932, "41 82 A0", "41 00 42 30", true},
        {Leg::Decode, 932, "82", "", false},
        {Leg::Decode, 932, "41 82", "41 00", false},
        {Leg::Decode, 932, "B1", "71 FF", true},
        {Leg::Decode, 932, "00 82 A0 00", "00 00 42 30 00 00", true},
        {Leg::Encode, 932, "42 30 41 00", "82 A0 41", true},
        {Leg::Decode, 12345, "41", "", false},
        {Leg::Encode, 12345, "41 00", "", false},
        {Leg::Decode, 65001, "41", "", false},  // UTF-8 is no table page
        {Leg::Decode, 12345, "", "", true},
        {Leg::Encode, 12345, "", "", true},
    };
    EncodingConvert convert;
    for (const LegCase& c : cases) {
        const Bytes input = fromHex(c.input);
        DataBuffer out;
        const bool ok = c.leg == Leg::Decode
                            ? convert.decodeToUtf16(c.page, input.data(), int64_t(input.size()), out)
                            : convert.encodeFromUtf16(c.page, input.data(), int64_t(input.size()), out);
        EXPECT_EQ(hex(bytesOf(out)), c.output) << c.page << ": " << c.input;
        EXPECT_EQ(ok, c.ok) << c.page << ": " << c.input;
    }
}

TEST(TableLegs, NegativeCountsAndMissingTables) {
    EncodingConvert convert;
    const Bytes text = {0x41, 0x00};
    DataBuffer out;
    EXPECT_FALSE(convert.decodeToUtf16(1252, text.data(), -1, out));
    EXPECT_FALSE(convert.encodeFromUtf16(1252, text.data(), -2, out));
    EXPECT_FALSE(convert.decodeMultiByte(nullptr, text.data(), 2, out));
    EXPECT_FALSE(convert.encodeWithTable(nullptr, text.data(), 2, out));
    EXPECT_TRUE(convert.decodeToUtf16(1252, nullptr, 5, out));
    EXPECT_EQ(out.getSize(), 0u);
}

// Hand-made decode tables: the longer codes are tried first, two before three before four,
// and a byte taken alone goes by the ASCII flag or its one-byte record.
TEST(TableLegs, MultiByteDecodeOrder) {
    HashConvert table;
    table.init(13);
    const struct {
        std::string key, value;
    } records[] = {
        {"8F A1 A1", "02 4E"}, {"8E 8E 8E 8E", "AA 00"}, {"81 40", "00 30"}, {"81 40 41", "FF 00"},
        {"C0", "C0 00"},       {"C1", "01 02 03"},       {"41", "99 99"},
    };
    for (const auto& r : records) {
        const Bytes key = fromHex(r.key), value = fromHex(r.value);
        table.insert(key.data(), int(key.size()), value.data(), int(value.size()));
    }
    const struct {
        bool asciiFlag;
        std::string input, output;
        bool ok;
    } cases[] = {
        {true, "8F A1 A1", "02 4E", true},
        {true, "8F A1 A1 41", "02 4E 41 00", true},
        {true, "8E 8E 8E 8E", "AA 00", true},
        {true, "8E 8E 8E", "", false},
        {true, "81 40 41", "00 30 41 00", true},  // two bytes win over three
        {true, "C0 41", "C0 00 41 00", true},
        {true, "C1", "01 02 03", true},            // a value is appended as it is
        {true, "8F A1", "", false},
        {false, "41", "99 99", true},              // without the flag the record counts
        {false, "42 41", "99 99", false},
        {false, "00", "00 00", true},
        {true, "", "", true},
    };
    EncodingConvert convert;
    for (const auto& c : cases) {
        table.setAsciiCompatible(c.asciiFlag);
        const Bytes input = fromHex(c.input);
        DataBuffer out;
        const bool ok = convert.decodeMultiByte(&table, input.data(), int64_t(input.size()), out);
        EXPECT_EQ(hex(bytesOf(out)), c.output) << c.input;
        EXPECT_EQ(ok, c.ok) << c.input;
    }
}

// The flat index of a built-in table answers exactly as the hash-table leg over that table.
TEST(TableLegs, DecodeIndexMatchesTheHashTableLeg) {
    std::mt19937 rng(20240611);
    for (int page : {932, 936, 949, 950, 1361, 10001, 51932, 51949}) {
        const DecodeTable table = EncodingConvert::getDecodeTable(page);
        ASSERT_NE(table.multiByte, nullptr) << page;
        ASSERT_NE(table.index, nullptr) << page;
        for (int round = 0; round < 40; ++round) {
            Bytes input(1 + rng() % 400);
            for (unsigned char& b : input) {
                const uint32_t pick = rng() % 4;
                b = static_cast<unsigned char>(pick == 0 ? rng() % 0x80 : 0x80 + rng() % 0x80);
                if (pick == 3) b = static_cast<unsigned char>(0x40 + rng() % 0x40);  // a common trail byte
            }
            EncodingConvert convert;
            DataBuffer viaIndex, viaHash;
            const bool indexOk = convert.decodeToUtf16(page, input.data(), int64_t(input.size()), viaIndex);
            const bool hashOk = convert.decodeMultiByte(table.multiByte, input.data(), int64_t(input.size()), viaHash);
            ASSERT_EQ(hex(bytesOf(viaIndex)), hex(bytesOf(viaHash))) << page << ": " << hex(input);
            ASSERT_EQ(indexOk, hashOk) << page << ": " << hex(input);
        }
    }
}

// A key inserted twice answers with its first value, as the loaders rely on; removing the key
// removes both records and empties the bucket.
TEST(TableLegs, RepeatedKeysKeepTheFirstValue) {
    HashConvert table;
    table.init(7);
    const Bytes key = {0x41, 0x00}, first = {0x41}, second = {0x61};
    ASSERT_TRUE(table.insert(key.data(), 2, first.data(), 1));
    ASSERT_TRUE(table.insert(key.data(), 2, second.data(), 1));
    unsigned char value[255];
    ASSERT_EQ(table.lookup(key.data(), 2, value), 1);
    EXPECT_EQ(value[0], 0x41);
    table.removeKey(key.data(), 2);
    EXPECT_EQ(table.lookup(key.data(), 2, value), 0);
    for (uint32_t bucket = 0; bucket < table.getBucketCount(); ++bucket) EXPECT_EQ(table.bucketSize(bucket), 0u);
}

// The flat index stands in for a table only where it can answer exactly as the table does.
TEST(TableLegs, DecodeIndexRefusesWhatItCannotExpress) {
    const struct {
        std::string key, value;
        bool indexed;
        bool surrogates;
    } cases[] = {
        {"81 40", "00 30", true, false},
        {"81 40", "00 D8", true, true},       // a surrogate: kept, but flagged
        {"81 40", "00 00", false, false},     // U+0000 looks like a missing code
        {"81 40", "00 30 00", false, false},  // a value of three bytes
        {"A0", "41", false, false},           // a value of one byte
    };
    for (const auto& c : cases) {
        HashConvert table;
        table.init(11);
        const Bytes key = fromHex(c.key), value = fromHex(c.value);
        table.insert(key.data(), int(key.size()), value.data(), int(value.size()));
        const std::unique_ptr<LeadByteIndex> index = LeadByteIndex::build(table);
        EXPECT_EQ(index != nullptr, c.indexed) << c.key << " -> " << c.value;
        if (index) {
            EXPECT_EQ(index->hasSurrogates(), c.surrogates) << c.key << " -> " << c.value;
        }
    }
}

// ---- The UTF-8 coder legs ----

enum class CoderLeg { Decode, Encode, Transcode };

struct CoderCase {
    CoderLeg leg;
    std::string input;
    std::string output;
    bool ok;
};

TEST(CoderLegs, DocumentedAndSurrogateCases) {
    const CoderCase cases[] = {
        {CoderLeg::Decode, "41 FF 42", "41 00 42 00", true},
        {CoderLeg::Decode, "F0 9F 98 80", "3D D8 00 DE", true},   // U+1F600 as a surrogate pair
        {CoderLeg::Decode, "F4 8F BF BF", "FF DB FF DF", true},   // U+10FFFF
        {CoderLeg::Decode, "F0 90 80 80 41", "00 D8 00 DC 41 00", true},
        {CoderLeg::Decode, "F0 9F 98", "", true},                 // cut short: skipped byte by byte
        {CoderLeg::Decode, "F0 9F 98 41", "41 00", true},
        {CoderLeg::Decode, "F4 90 80 80", "", true},              // above U+10FFFF
        {CoderLeg::Decode, "F0 8F BF BF", "", true},              // overlong
        {CoderLeg::Decode, "F5 80 80 80 42", "42 00", true},
        {CoderLeg::Decode, "ED A0 80", "00 D8", true},            // the coder passes encoded surrogates
        {CoderLeg::Decode, "E2 82", "", true},
        {CoderLeg::Decode, "C3 A9 E2 82 AC", "E9 00 AC 20", true},
        {CoderLeg::Encode, "41 00 42", "41", false},              // three bytes: one unit, then false
        {CoderLeg::Encode, "41", "", false},
        {CoderLeg::Encode, "3D D8 00 DE", "F0 9F 98 80", true},
        {CoderLeg::Encode, "3D D8", "EF BF BD", true},            // a lone high surrogate
        {CoderLeg::Encode, "00 DE 41 00", "EF BF BD 41", true},   // a lone low surrogate
        {CoderLeg::Encode, "3D D8 41 00", "EF BF BD 41", true},
        {CoderLeg::Encode, "3D D8 3D D8 00 DE", "EF BF BD F0 9F 98 80", true},
        {CoderLeg::Encode, "AC 20 E9 00 00 00", "E2 82 AC C3 A9 00", true},
        {CoderLeg::Transcode, "F0 9F 98 80 41", "F0 9F 98 80 41", true},
        {CoderLeg::Transcode, "ED A0 80 41", "EF BF BD 41", true},
        {CoderLeg::Transcode, "ED A0 BD ED B8 80", "F0 9F 98 80", true},  // an encoded pair joins up
        {CoderLeg::Transcode, "ED B8 80", "EF BF BD", true},
        {CoderLeg::Transcode, "41 80 C3 A9 FF", "41 C3 A9", true},
        {CoderLeg::Transcode, "", "", true},
    };
    EncodingConvert convert;
    const EncodingUtf8& utf8 = globalUtf8Coder();
    for (const CoderCase& c : cases) {
        const Bytes input = fromHex(c.input);
        const int64_t n = int64_t(input.size());
        DataBuffer out;
        const bool ok = c.leg == CoderLeg::Decode   ? convert.decodeWithCoder(utf8, input.data(), n, out)
                        : c.leg == CoderLeg::Encode ? convert.encodeWithCoder(utf8, input.data(), n, out)
                                                    : convert.transcodeWithCoders(utf8, utf8, input.data(), n, out);
        EXPECT_EQ(hex(bytesOf(out)), c.output) << c.input;
        EXPECT_EQ(ok, c.ok) << c.input;
    }
}

// A coder that is not the UTF-8 one to the legs but behaves like it, so that the legs' general
// path runs the coder one call at a time.
class ForwardingCoder : public EncodingBase {
public:
    int32_t decodeChar(ConvertState& state, const unsigned char* bytes, int32_t count, uint16_t& unit) const override {
        return m_utf8.decodeChar(state, bytes, count, unit);
    }
    int32_t encodeChar(ConvertState& state, uint16_t unit, DataBuffer& out) const override {
        return m_utf8.encodeChar(state, unit, out);
    }
    bool isMultiByte() const override { return true; }

private:
    EncodingUtf8 m_utf8;
};

// Bytes in which UTF-8 characters of one to three bytes, broken sequences and stray bytes mix,
// with no four-byte leads (which only the UTF-8 path of the legs reads as characters).
Bytes randomUtf8Soup(std::mt19937& rng, size_t count) {
    Bytes bytes;
    while (bytes.size() < count) {
        const uint32_t kind = rng() % 6;
        const uint32_t c = kind == 0 ? rng() % 0x80 : kind == 1 ? 0x80 + rng() % 0x780 : 0x800 + rng() % 0xF800;
        if (kind <= 2) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            if (c < 0x80) {
                bytes.push_back(static_cast<unsigned char>(c));
            } else if (c < 0x800) {
                bytes.push_back(static_cast<unsigned char>(0xC0 | c >> 6));
                bytes.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
            } else {
                bytes.push_back(static_cast<unsigned char>(0xE0 | c >> 12));
                bytes.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
                bytes.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
            }
        } else {
            unsigned char stray = static_cast<unsigned char>(0x80 + rng() % 0x80);
            if (stray >= 0xF0) stray = static_cast<unsigned char>(stray - 0x40);
            bytes.push_back(stray);
        }
    }
    // An encoded surrogate (ED A0-BF ..) decodes differently in Python; keep them out.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xED && bytes[i + 1] >= 0xA0 && bytes[i + 1] <= 0xBF) bytes[i + 1] = 0x9F;
    }
    return bytes;
}

TEST(CoderLegs, Utf8PathMatchesTheCoderOneCallAtATime) {
    std::mt19937 rng(7);
    EncodingConvert convert;
    const ForwardingCoder generic;
    const EncodingUtf8& utf8 = globalUtf8Coder();
    for (int round = 0; round < 200; ++round) {
        const Bytes soup = randomUtf8Soup(rng, 1 + rng() % 300);
        DataBuffer fast, slow;
        EXPECT_EQ(convert.decodeWithCoder(utf8, soup.data(), int64_t(soup.size()), fast),
                  convert.decodeWithCoder(generic, soup.data(), int64_t(soup.size()), slow));
        ASSERT_EQ(hex(bytesOf(fast)), hex(bytesOf(slow))) << hex(soup);

        // Units without surrogates: both paths encode each unit alone.
        const std::vector<uint32_t> text =
            randomText(rng, 1 + rng() % 200, {{1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xFFFF}});
        const Bytes units = utf16le(text);
        DataBuffer fastOut, slowOut;
        EXPECT_EQ(convert.encodeWithCoder(utf8, units.data(), int64_t(units.size()), fastOut),
                  convert.encodeWithCoder(generic, units.data(), int64_t(units.size()), slowOut));
        ASSERT_EQ(hex(bytesOf(fastOut)), hex(bytesOf(slowOut)));

        DataBuffer fastTrans, slowTrans;
        convert.transcodeWithCoders(utf8, utf8, soup.data(), int64_t(soup.size()), fastTrans);
        convert.transcodeWithCoders(generic, generic, soup.data(), int64_t(soup.size()), slowTrans);
        ASSERT_EQ(hex(bytesOf(fastTrans)), hex(bytesOf(slowTrans))) << hex(soup);
    }
}

// Python skips what is not UTF-8 ('ignore') exactly as the decode leg does, and its UTF-16
// decoder with 'replace' turns each lone surrogate into U+FFFD as the encode leg does.
TEST(CoderLegs, AgreeWithPython) {
    std::mt19937 rng(11);
    Bytes soup = randomUtf8Soup(rng, 20000);
    // Add well-formed and broken four-byte sequences.
    for (int i = 0; i < 300; ++i) {
        const uint32_t c = pick(rng, 0x10000, 0x10FFFF);
        Bytes four = {static_cast<unsigned char>(0xF0 | c >> 18), static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)),
                      static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
                      static_cast<unsigned char>(0x80 | (c & 0x3F))};
        if (i % 5 == 0) four.resize(1 + rng() % 3);
        soup.insert(soup.begin() + static_cast<ptrdiff_t>(rng() % soup.size()), four.begin(), four.end());
    }
    EncodingConvert convert;
    DataBuffer decoded;
    EXPECT_TRUE(convert.decodeWithCoder(globalUtf8Coder(), soup.data(), int64_t(soup.size()), decoded));
    EXPECT_EQ(hex(bytesOf(decoded)), hex(pythonTranscode("utf-8", "utf-16-le", soup, nullptr, "ignore")));

    Bytes units = utf16le(randomText(rng, 5000, {{1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}}));
    for (int i = 0; i < 200; ++i) {
        const uint32_t lone = (i % 2 ? 0xD800 : 0xDC00) + rng() % 0x400;
        const size_t at = 2 * (rng() % (units.size() / 2));
        units.insert(units.begin() + static_cast<ptrdiff_t>(at),
                     {static_cast<unsigned char>(lone), static_cast<unsigned char>(lone >> 8)});
    }
    DataBuffer encoded;
    EXPECT_TRUE(convert.encodeWithCoder(globalUtf8Coder(), units.data(), int64_t(units.size()), encoded));
    EXPECT_EQ(hex(bytesOf(encoded)), hex(pythonTranscode("utf-16-le", "utf-8", units, nullptr, "replace")));
}

// Input that lies inside the output buffer is read as it was, although the output grows.
TEST(Legs, InputInsideTheOutputBuffer) {
    EncodingConvert convert;
    const Bytes text = {'h', 0xE9, 'l', 'l', 'o', 0x80};
    const Bytes utf8 = {'h', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80};
    const Bytes units = {'h', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE};
    const struct {
        const char* name;
        Bytes input;
        std::function<bool(EncodingConvert&, const unsigned char*, int64_t, DataBuffer&)> leg;
    } legs[] = {
        {"decodeToUtf16", text, [](EncodingConvert& c, const unsigned char* b, int64_t n, DataBuffer& o) {
             return c.decodeToUtf16(1252, b, n, o);
         }},
        {"encodeFromUtf16", units, [](EncodingConvert& c, const unsigned char* b, int64_t n, DataBuffer& o) {
             return c.encodeFromUtf16(1252, b, n, o);
         }},
        {"decodeWithCoder", utf8, [](EncodingConvert& c, const unsigned char* b, int64_t n, DataBuffer& o) {
             return c.decodeWithCoder(globalUtf8Coder(), b, n, o);
         }},
        {"encodeWithCoder", units, [](EncodingConvert& c, const unsigned char* b, int64_t n, DataBuffer& o) {
             return c.encodeWithCoder(globalUtf8Coder(), b, n, o);
         }},
        {"convert", utf8, [](EncodingConvert& c, const unsigned char* b, int64_t n, DataBuffer& o) {
             return c.convert(65001, 1201, b, n, o);
         }},
        {"convert 1252", text, [](EncodingConvert& c, const unsigned char* b, int64_t n, DataBuffer& o) {
             return c.convert(1252, 65001, b, n, o);
         }},
    };
    for (const auto& leg : legs) {
        DataBuffer separate;
        const bool expectedOk = leg.leg(convert, leg.input.data(), int64_t(leg.input.size()), separate);
        DataBuffer same;
        ASSERT_TRUE(same.appendExact(leg.input.data(), uint32_t(leg.input.size())));
        const bool ok = leg.leg(convert, same.getData(), same.getSize(), same);
        Bytes expected = leg.input;
        const Bytes converted = bytesOf(separate);
        expected.insert(expected.end(), converted.begin(), converted.end());
        EXPECT_EQ(hex(bytesOf(same)), hex(expected)) << leg.name;
        EXPECT_EQ(ok, expectedOk) << leg.name;
    }
}

// A two-leg run (chunked through a small pivot, or straight to UTF-8 for a table page) gives
// what its two legs give one after the other, for every table page and across chunk ends.
TEST(Legs, TwoLegRunsMatchTheLegsTakenApart) {
    std::mt19937 rng(1361);
    int count = 0;
    const int* pages = tablePages(&count);
    EncodingConvert convert;
    for (int i = 0; i < count; ++i) {
        const int page = pages[i];
        Bytes input(page == 1252 || page == 932 || page == 936 ? 70000 : 3000);
        for (unsigned char& b : input)
            b = static_cast<unsigned char>(rng() % 3 == 0 ? rng() % 0x80 : 0x80 + rng() % 0x80);
        DataBuffer utf16;
        const bool decoded = convert.decodeToUtf16(page, input.data(), int64_t(input.size()), utf16);
        for (int target : {65001, 1252, 932}) {
            if (target == page) continue;
            DataBuffer apart, together;
            const bool encoded =
                target == 65001 ? convert.encodeWithCoder(globalUtf8Coder(), utf16.getData(), utf16.getSize(), apart)
                                : convert.encodeFromUtf16(target, utf16.getData(), utf16.getSize(), apart);
            const bool ok = convert.convertViaUtf16(page, target, input.data(), int64_t(input.size()), together);
            ASSERT_TRUE(bytesOf(together) == bytesOf(apart)) << page << " -> " << target;
            ASSERT_EQ(ok, decoded && encoded) << page << " -> " << target;
        }
    }
    // UTF-8 text with every kind of sequence, broken ones included, to table pages.
    Bytes utf8 = randomUtf8Soup(rng, 100000);
    for (int i = 0; i < 2000; ++i) {
        const Bytes four = {0xF0, 0x9F, 0x98, static_cast<unsigned char>(0x80 + rng() % 0x40)};
        utf8.insert(utf8.begin() + static_cast<ptrdiff_t>(rng() % utf8.size()), four.begin(), four.end());
    }
    DataBuffer units;
    ASSERT_TRUE(convert.decodeWithCoder(globalUtf8Coder(), utf8.data(), int64_t(utf8.size()), units));
    for (int target : {1252, 932, 949, 37}) {
        DataBuffer apart, together;
        const bool encoded = convert.encodeFromUtf16(target, units.getData(), units.getSize(), apart);
        const bool ok = convert.convert(65001, target, utf8.data(), int64_t(utf8.size()), together);
        ASSERT_TRUE(bytesOf(together) == bytesOf(apart)) << "65001 -> " << target;
        ASSERT_EQ(ok, encoded) << "65001 -> " << target;
    }
}

// The units that a page encodes and decodes back to themselves.
std::vector<uint32_t> roundTripUnits(int page) {
    EncodingConvert convert;
    std::vector<uint32_t> units;
    for (uint32_t unit = 0x20; unit < 0xD800; ++unit) {
        const Bytes u = {static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8)};
        DataBuffer code, back;
        if (!convert.encodeFromUtf16(page, u.data(), 2, code)) continue;
        if (convert.decodeToUtf16(page, code.getData(), code.getSize(), back) && bytesOf(back) == u)
            units.push_back(unit);
    }
    return units;
}

// Long texts go through the legs whole (the output grows past its first reservation).
TEST(Legs, LongTextsRoundTrip) {
    std::mt19937 rng(3);
    EncodingConvert convert;
    for (int page : {932, 936, 949, 950, 1252}) {
        const std::vector<uint32_t> repertoire = roundTripUnits(page);
        ASSERT_GT(repertoire.size(), 90u) << page;
        std::vector<uint32_t> text(300000);
        for (uint32_t& c : text) c = rng() % 2 ? 0x20 + rng() % 0x5F : repertoire[rng() % repertoire.size()];
        const Bytes units = utf16le(text);
        DataBuffer encoded, decoded, utf8, again;
        ASSERT_TRUE(convert.convert(1200, page, units.data(), int64_t(units.size()), encoded)) << page;
        ASSERT_TRUE(convert.convert(page, 65001, encoded.getData(), encoded.getSize(), utf8)) << page;
        ASSERT_TRUE(convert.convert(65001, 1200, utf8.getData(), utf8.getSize(), decoded)) << page;
        EXPECT_TRUE(bytesOf(decoded) == units) << page;
        ASSERT_TRUE(convert.convert(65001, page, utf8.getData(), utf8.getSize(), again)) << page;
        EXPECT_TRUE(bytesOf(again) == bytesOf(encoded)) << page;
    }
}

}  // namespace
