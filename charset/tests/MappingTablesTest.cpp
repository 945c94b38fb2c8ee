// MappingTablesTest.cpp: the code-page tables as the legs see them once built from the blobs.
//
// Every byte of every single-byte page, and every two-byte code and every UTF-16 unit of every
// page, against the golden files that the table generator writes; the pages' documented notes;
// the blob loader on hand-made blobs of both body forms; and the first-use build under threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "charset/CodePageBlobs.h"
#include "charset/ContentCoding.h"
#include "charset/EncodingConvert.h"
#include "charset/HashConvert.h"
#include "charset/UnicodeLookup.h"
#include "charset/tests/CodePageReference.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

using namespace codepage_test;
using unicode_test::hex;

namespace {

// Copies the page numbers that tablePages reports, using the count it fills in, so that the
// parameterised suites and the count test all work from the same list.
std::vector<int> allTablePages() {
    int count = 0;
    const int* pages = tablePages(&count);
    return std::vector<int>(pages, pages + count);
}

// These are the pages whose two-byte codes are checked against the golden pair tables. Single-byte
// pages are covered only by the per-byte and per-unit tests.
const std::vector<int> kMultiBytePages = {932, 936, 949, 950, 1361, 10001, 51932, 51936, 51949};

// Builds the failure label for one code. For example, page 932 with bytes {0x81, 0x40} gives "932
// code 81 40".
std::string codeName(int page, const Bytes& code) { return std::to_string(page) + " code " + hex(code); }

// The units that the byte taken alone gives, per the golden file (byte 0 gives U+0000).
Bytes expectedSingle(const Golden& golden, unsigned char byte, bool* ok) {
    // Byte 0 is settled before the golden table is read, so the expectation is U+0000 as two zero
    // bytes, whatever golden.single[0] holds.
    if (byte == 0) return unitBytes(0);
    if (golden.single[byte] == kNone) {
        *ok = false;
        // An unmapped byte adds nothing to the expected output, so it is dropped rather than
        // replaced.
        return {};
    }
    // A mapped byte expects its golden unit as two little-endian bytes.
    return unitBytes(static_cast<uint32_t>(golden.single[byte]));
}

// Both fixtures are empty and take a page number as their parameter. The two-byte suite is
// instantiated only over kMultiBytePages.
class GoldenTables : public ::testing::TestWithParam<int> {};
class GoldenMultiByteTables : public ::testing::TestWithParam<int> {};

TEST_P(GoldenTables, EveryByteDecodesAsGolden) {
    const int page = GetParam();
    const Golden golden = loadGolden(page);
    ASSERT_TRUE(golden.loaded) << goldenPath(page);
    // All 256 single bytes are tried on every table page, including each lead byte of a multi-byte
    // page taken alone.
    for (int byte = 0; byte < 256; ++byte) {
        const Bytes code = {static_cast<unsigned char>(byte)};
        bool expectedOk = true;
        const Bytes expected = expectedSingle(golden, code[0], &expectedOk);
        // This starts false, so a decode that never reports success cannot match an expected true.
        bool ok = false;
        // ASSERT stops this page at its first mismatch, so one bad byte is not repeated 255 times
        // in the output.
        ASSERT_EQ(hex(decode(page, code, &ok)), hex(expected)) << codeName(page, code);
        ASSERT_EQ(ok, expectedOk) << codeName(page, code);
    }
}

// A two-byte code that the table holds gives its unit; any other pair is its two bytes taken
// one by one, except the start of an EUC-JP three-byte code (0x8F and a byte from A1-FE), which
// is one character without a mapping and drops whole.
TEST_P(GoldenMultiByteTables, EveryTwoByteCodeDecodesAsGolden) {
    const int page = GetParam();
    const Golden golden = loadGolden(page);
    ASSERT_TRUE(golden.loaded);
    EncodingConvert convert;
    DataBuffer out;
    // All 65536 pairs are tried, high byte first. For example, code 0x8140 becomes the bytes
    // {0x81, 0x40}.
    for (int code = 0; code < 65536; ++code) {
        const Bytes bytes = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
        bool expectedOk = true;
        Bytes expected;
        if (golden.pair[code] != kNone) {
            expected = unitBytes(static_cast<uint32_t>(golden.pair[code]));
        } else if (page == 51932 && bytes[0] == 0x8F && bytes[1] >= 0xA1 && bytes[1] <= 0xFE) {
            // The expected output stays empty here: the whole pair drops and the result must be
            // false.
            expectedOk = false;
        } else {
            // Both calls share expectedOk, so the pair fails if either byte has no golden mapping.
            // The second byte's units follow the first's.
            expected = expectedSingle(golden, bytes[0], &expectedOk);
            const Bytes second = expectedSingle(golden, bytes[1], &expectedOk);
            expected.insert(expected.end(), second.begin(), second.end());
        }
        // The buffer is reused for every pair and cleared first, so each comparison sees only this
        // pair's output.
        out.clear();
        const bool ok = convert.decodeToUtf16(page, bytes.data(), 2, out);
        ASSERT_EQ(hex(unicode_test::bytesOf(out)), hex(expected)) << codeName(page, bytes);
        ASSERT_EQ(ok, expectedOk) << codeName(page, bytes);
    }
}

TEST_P(GoldenTables, EveryUnitEncodesAsGolden) {
    const int page = GetParam();
    const Golden golden = loadGolden(page);
    ASSERT_TRUE(golden.loaded);
    // Windows Arabic and ISO-8859-6 write Arabic-Indic digits as ASCII digits.
    const bool arabicDigits = page == 1256 || page == 28596;
    // One converter and one buffer serve all 65536 units of the page.
    EncodingConvert convert;
    DataBuffer out;
    // Every UTF-16 unit is tried, including the surrogate range. Each unit is passed alone as two
    // bytes.
    for (uint32_t unit = 0; unit < 65536; ++unit) {
        // U+0000 always expects a single zero byte in place of the golden entry.
        Bytes expected = unit == 0 ? Bytes{0} : golden.encode[unit];
        if (arabicDigits && unit >= 0x0660 && unit <= 0x0669)
            expected = {static_cast<unsigned char>('0' + unit - 0x0660)};
        if (arabicDigits && unit >= 0x06F0 && unit <= 0x06F9)
            expected = {static_cast<unsigned char>('0' + unit - 0x06F0)};
        const Bytes input = unitBytes(unit);
        out.clear();
        const bool ok = convert.encodeFromUtf16(page, input.data(), 2, out);
        ASSERT_EQ(hex(unicode_test::bytesOf(out)), hex(expected)) << page << " unit " << std::hex << unit;
        // Success is expected exactly when some bytes are expected. An empty expectation means the
        // unit has no code on this page.
        ASSERT_EQ(ok, !expected.empty()) << page << " unit " << std::hex << unit;
    }
}

// Names each instance after its page, for example "cp1252", so a failing page shows up in the test
// name.
std::string pageName(const ::testing::TestParamInfo<int>& info) { return "cp" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(AllPages, GoldenTables, ::testing::ValuesIn(allTablePages()), pageName);
INSTANTIATE_TEST_SUITE_P(MultiBytePages, GoldenMultiByteTables, ::testing::ValuesIn(kMultiBytePages), pageName);

// Pins the size of the table list, and checks that isTablePage agrees with it both ways.
TEST(MappingTables, ThereAreExactly103TablePages) {
    const std::vector<int> pages = allTablePages();
    EXPECT_EQ(pages.size(), 103u);
    for (int page : pages) EXPECT_TRUE(EncodingConvert::isTablePage(page)) << page;
    // These numbers, including 0 and -1, are outside the table list and must all report false.
    for (int page : {0, 1200, 1201, 65000, 65001, 65005, 65006, 50220, 50225, 54936, 12345, -1})
        EXPECT_FALSE(EncodingConvert::isTablePage(page)) << page;
}

// Each case gives a page's expected bucket counts for its built encode and decode tables.
struct BucketCase {
    int page;
    uint32_t encodeBuckets;
    uint32_t decodeBuckets;  // 0: a single-byte page, decoded through a UnicodeLookup
};

// Multi-byte pages are checked for the decode table's bucket count and a non-null index.
// Single-byte pages must decode through singleByte alone, with no multiByte table.
TEST(MappingTables, BucketCounts) {
    const BucketCase cases[] = {
        {932, 7669, 4919},   {936, 7649, 7649},   {51936, 7649, 7649}, {949, 7669, 7669}, {950, 7649, 7649},
        {51932, 4919, 4919}, {51949, 7669, 7669}, {1361, 7669, 7669},  {10001, 4919, 4919}, {1252, 269, 0},
        {37, 269, 0},
    };
    for (const BucketCase& c : cases) {
        const HashConvert* encode = EncodingConvert::getEncodeTable(c.page);
        // ASSERT stops the test here, because the next line dereferences the pointer.
        ASSERT_NE(encode, nullptr) << c.page;
        EXPECT_EQ(encode->getBucketCount(), c.encodeBuckets) << c.page;
        const DecodeTable decode = EncodingConvert::getDecodeTable(c.page);
        if (c.decodeBuckets == 0) {
            EXPECT_NE(decode.singleByte, nullptr) << c.page;
            EXPECT_EQ(decode.multiByte, nullptr) << c.page;
        } else {
            ASSERT_NE(decode.multiByte, nullptr) << c.page;
            EXPECT_EQ(decode.multiByte->getBucketCount(), c.decodeBuckets) << c.page;
            EXPECT_NE(decode.index, nullptr) << c.page;
        }
    }
    // A page outside the table list gets no encode table and an empty decode table.
    EXPECT_EQ(EncodingConvert::getEncodeTable(65001), nullptr);
    const DecodeTable none = EncodingConvert::getDecodeTable(65001);
    EXPECT_EQ(none.singleByte, nullptr);
    EXPECT_EQ(none.multiByte, nullptr);
}

// Relies on table building being tracked per page and per direction for the whole process, so it
// can only be observed on a page no earlier test has touched.
TEST(MappingTables, FirstUseBuildsOnlyTheDirectionNeeded) {
    const int page = 20880;
    if (EncodingConvert::isTableBuilt(page, EncodingConvert::Direction::Encode) ||
        EncodingConvert::isTableBuilt(page, EncodingConvert::Direction::Decode)) {
        // Under a different test order or a filter, page 20880 may already be built. The test then
        // skips rather than report a false failure.
        GTEST_SKIP() << "an earlier test in this process already used page " << page;
    }
    EncodingConvert convert;
    DataBuffer out;
    // The two little-endian units 'A' and 'B'.
    const Bytes text = {'A', 0, 'B', 0};
    // Converting from 1200 into the page must build the page's encode table and nothing else.
    EXPECT_TRUE(convert.convert(1200, page, text.data(), 4, out));
    EXPECT_TRUE(EncodingConvert::isTableBuilt(page, EncodingConvert::Direction::Encode));
    EXPECT_FALSE(EncodingConvert::isTableBuilt(page, EncodingConvert::Direction::Decode));
    DataBuffer back;
    // The reverse conversion must build the decode direction, and the round trip must give back
    // the original units.
    EXPECT_TRUE(convert.convert(page, 1200, out.getData(), out.getSize(), back));
    EXPECT_TRUE(EncodingConvert::isTableBuilt(page, EncodingConvert::Direction::Decode));
    EXPECT_EQ(hex(unicode_test::bytesOf(back)), hex(text));
}

// Many threads asking for the same tables at once all see them complete.
TEST(MappingTables, FirstUseFromManyThreadsAgrees) {
    // Mixes multi-byte and single-byte pages, so both kinds of table are built on first use.
    const int pages[] = {936, 949, 1251, 10001};
    const Bytes text = {0xB0, 0xA1, 0xC7, 0xD1, 0x41, 0xE0, 0x82, 0xA0, 0x85, 0x40};
    // One result string per thread. Each thread writes only its own slot, so the threads share no
    // writes.
    std::vector<std::string> results(16);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value so each thread keeps its own index; everything else is captured
        // by reference.
        threads.emplace_back([&, t] {
            for (int page : pages) {
                EncodingConvert convert;
                DataBuffer utf16, back;
                const bool decoded = convert.decodeToUtf16(page, text.data(), static_cast<int64_t>(text.size()), utf16);
                // The encode result is not checked. Only the bytes it writes enter the result.
                convert.encodeFromUtf16(page, utf16.getData(), utf16.getSize(), back);
                results[t] += std::to_string(decoded) + ":" + hex(unicode_test::bytesOf(utf16)) + "/" +
                              hex(unicode_test::bytesOf(back)) + ";";
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // This checks that all threads agree with thread 0, not that the output is right. The golden
    // tests cover correctness.
    for (const std::string& result : results) EXPECT_EQ(result, results[0]);
}

// ---- The pages' documented notes ----

struct DecodeNote {
    int page;
    std::string bytes;
    std::string units;  // UTF-16LE in hex; empty: nothing
    bool ok;
};

// Each note is decoded through the helper with its own ok flag. An empty units string means
// nothing is produced.
TEST(MappingTables, DocumentedDecodings) {
    const DecodeNote notes[] = {
        // 932: half-width katakana, the single-byte extras, a duplicate row left out, row FA kept.
        {932, "B1", "71 FF", true},
        {932, "A1", "61 FF", true},
        {932, "DF", "9F FF", true},
        {932, "80", "80 00", true},
        {932, "A0", "F0 F8", true},
        {932, "FF", "F3 F8", true},
        {932, "FA 40", "70 21", true},
        {932, "ED 40", "40 00", false},  // the lead byte has no code of its own; '@' stays
        {932, "87 90", "", false},       // a duplicate of 81E0, decoded only there
        {936, "80", "AC 20", true},
        {936, "FF", "F5 F8", true},
        {936, "AA A1", "00 E0", true},
        {949, "80", "80 00", true},
        {949, "FF", "F7 F8", true},
        {949, "C9 A1", "00 E0", true},
        {950, "80", "80 00", true},
        {950, "FF", "F8 F8", true},
        {950, "FA 40", "00 E0", true},
        {950, "A2 CC", "", false},
        {950, "A2 CE", "", false},
        {51932, "A0", "F0 F8", true},
        {51932, "FD", "F1 F8", true},
        {51932, "AD E2", "16 21", true},
        {51949, "80", "80 00", true},
        {51949, "FF", "F7 F8", true},
        {51949, "C9 A1", "00 E0", true},
        {1361, "80", "80 00", true},
        {1361, "83", "83 00", true},
        {1361, "D4", "EC F8", true},
        {1361, "FF", "F6 F8", true},
        {10001, "41 42", "41 00 42 00", true},
        {10001, "85 40", "60 24", true},
        {10001, "FD", "A9 00", true},
        {10001, "A0", "A0 00", true},
        {10001, "88 42", "BF 22", true},
        {10001, "87 E5", "7E 33", true},
        // Single-byte pages where the table differs from the published mapping.
        {857, "D5", "BB F8", true},
        {864, "25", "25 00", true},
        {864, "FF", "C0 F8", true},
        {869, "80", "80 00", true},
        {874, "DB", "C1 F8", true},
        {875, "DC", "", false},
        {10000, "BD", "26 21", true},
        {10004, "C0", "6D 06", true},
        {10004, "A0", "27 F8", true},
        {10004, "FD", "40 F8", true},
        {10006, "FF", "A0 F8", true},
        {10007, "FF", "A4 00", true},
        {20424, "B3", "22 20", true},
        {21866, "AE", "5E 04", true},
        {28591, "80", "AC 20", true},
        {28597, "80", "", false},
        {38598, "A1", "9C F7", true},
        {38598, "FD", "BF F7", true},
        {38598, "FF", "C1 F7", true},
        {38598, "AF", "3E 20", true},
        {20127, "80", "", false},
        {1252, "00", "00 00", true},
        {37, "00", "00 00", true},
        {37, "C1", "41 00", true},
    };
    for (const DecodeNote& note : notes) {
        bool ok = false;
        // fromHex turns a note such as "FA 40" into the two bytes 0xFA and 0x40 before decoding.
        EXPECT_EQ(hex(decode(note.page, unicode_test::fromHex(note.bytes), &ok)), note.units)
            << note.page << ": " << note.bytes;
        EXPECT_EQ(ok, note.ok) << note.page << ": " << note.bytes;
    }
}

struct EncodeNote {
    int page;
    uint32_t unit;
    std::string code;  // empty: does not encode
};

// Each note encodes one unit alone. The code column is the expected bytes in hex, and an empty
// column means the encode fails with no output.
TEST(MappingTables, DocumentedEncodings) {
    const EncodeNote notes[] = {
        {932, 0x00A0, "20"},   {932, 0x00A5, "5C"},    {932, 0x3042, "82 A0"}, {932, 0x2170, "FA 40"},
        {936, 0x00A0, "20"},   {949, 0x00A0, "20"},    {950, 0x00A0, "20"},    {1361, 0x00A0, "20"},
        {51932, 0x00A0, "20"}, {51949, 0x00A0, "20"},  {20127, 0x00A0, "20"},  {10001, 0x00A9, "FD"},
        {10001, 0x2122, "FE"}, {10001, 0x00A0, "A0"},  {10001, 0x00A5, ""},    {10001, 0x2211, ""},
        {10001, 0xF8F0, ""},   {10001, 0x2460, "85 40"}, {10001, 0x3042, "82 A0"}, {932, 0xF8F0, "A0"},
        {1252, 0x20AC, "80"},  {1252, 0x4E00, ""},     {28591, 0x20AC, "80"},  {28591, 0x0100, ""},
        {1256, 0x0661, "31"},  {28596, 0x06F9, "39"},  {1252, 0x0661, ""},
    };
    EncodingConvert convert;
    for (const EncodeNote& note : notes) {
        const Bytes input = unitBytes(note.unit);
        DataBuffer out;
        // The unit is passed as its two little-endian bytes, with a length of 2.
        const bool ok = convert.encodeFromUtf16(note.page, input.data(), 2, out);
        EXPECT_EQ(hex(unicode_test::bytesOf(out)), note.code) << note.page << " U+" << std::hex << note.unit;
        EXPECT_EQ(ok, !note.code.empty()) << note.page << " U+" << std::hex << note.unit;
    }
}

// 936 and 51936 share one blob: every code and every unit converts alike.
TEST(MappingTables, GbkPagesAreIdentical) {
    EncodingConvert convert;
    Bytes codes;
    // Every pair whose lead byte is 0x80 to 0xFF goes into one input: 32768 pairs, 65536 bytes.
    for (int code = 0x8000; code < 0x10000; ++code) {
        codes.push_back(static_cast<unsigned char>(code >> 8));
        codes.push_back(static_cast<unsigned char>(code));
    }
    DataBuffer a, b;
    // Both the return values and the decoded bytes must match between the two pages.
    EXPECT_EQ(convert.decodeToUtf16(936, codes.data(), static_cast<int64_t>(codes.size()), a),
              convert.decodeToUtf16(51936, codes.data(), static_cast<int64_t>(codes.size()), b));
    EXPECT_EQ(unicode_test::bytesOf(a), unicode_test::bytesOf(b));
    Bytes units;
    // Starts at 1, so U+0000 is left out. The remaining 65535 units form one 131070-byte input.
    for (uint32_t unit = 1; unit < 65536; ++unit) {
        const Bytes u = unitBytes(unit);
        units.insert(units.end(), u.begin(), u.end());
    }
    DataBuffer c, d;
    convert.encodeFromUtf16(936, units.data(), static_cast<int64_t>(units.size()), c);
    convert.encodeFromUtf16(51936, units.data(), static_cast<int64_t>(units.size()), d);
    EXPECT_EQ(unicode_test::bytesOf(c), unicode_test::bytesOf(d));
    // Guards against both pages producing nothing, which would also compare equal.
    EXPECT_GT(c.getSize(), 40000u);
}

// ---- The blob loader on hand-made blobs ----

std::string rawBlob(const Bytes& tableBytes) {
    // The result is 'x' followed by the Base64 text of the table bytes. Every hand-made blob in
    // these tests is passed to loadMappingBlob in this form.
    ContentCoding coding;
    StringBuffer text;
    EXPECT_TRUE(coding.encodeBase64(tableBytes.data(), static_cast<int64_t>(tableBytes.size()), text));
    return "x" + std::string(text.getString(), text.getSize());
}

// The value of `key` in the table, in hex ("" when absent).
std::string valueOf(const HashConvert& table, const Bytes& key) {
    // lookup writes the value into this buffer and returns its length. A length of 0 gives the
    // empty hex string.
    unsigned char value[255];
    const int length = table.lookup(key.data(), static_cast<int>(key.size()), value);
    return hex(Bytes(value, value + length));
}

// Sums the bucket sizes over all buckets. The loader tests use this as a measure of what the table
// holds, to see whether any record was added or removed.
uint64_t recordBytes(const HashConvert& table) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < table.getBucketCount(); ++i) total += table.bucketSize(i);
    return total;
}

// A delta body: single-byte records 0x41->U+0041 (+0x41/+0x41), 0x80->U+20AC (+0x3F/+0x206B),
// then 0x05->U+0001 where the code wraps past 0xFF; double-byte 8140->U+3000, 8141->U+3001 and
// 0001->U+2FFF where the unit wraps past 0xFFFF.
const Bytes kDeltaTable = {
    'a', 'u',
    0x41, 0x41, 0x00, 0x3F, 0x6B, 0x20, 0x85, 0x55, 0xDF, 0x00,
    0x40, 0x81, 0x00, 0x30, 0x01, 0x00, 0x01, 0x00, 0xC0, 0x7E, 0xFE, 0xFF, 0x00, 0x00,
};

// The same delta blob is loaded into an encode table and a decode table, each with 17 buckets, and
// both directions are checked against the records described above.
TEST(MappingBlobLoader, DeltaFormBothDirections) {
    const std::string blob = rawBlob(kDeltaTable);
    HashConvert encode, decode;
    encode.init(17);
    decode.init(17);
    EncodingConvert::loadMappingBlob(blob.c_str(), encode, EncodingConvert::Direction::Encode);
    EncodingConvert::loadMappingBlob(blob.c_str(), decode, EncodingConvert::Direction::Decode);
    // Loading a delta body sets the ASCII-compatible flag in both directions.
    EXPECT_TRUE(encode.isAsciiCompatible());
    EXPECT_TRUE(decode.isAsciiCompatible());
    const struct {
        std::string key;
        std::string encodeValue;  // unit key -> code
    } encodeCases[] = {{"41 00", "41"}, {"AC 20", "80"}, {"01 00", "05"}, {"00 30", "81 40"}, {"01 30", "81 41"},
                       {"FF 2F", "00 01"}};
    // Encode keys are UTF-16LE units. For example, the key "AC 20" is U+20AC and must give the
    // code 80.
    for (const auto& c : encodeCases) EXPECT_EQ(valueOf(encode, unicode_test::fromHex(c.key)), c.encodeValue) << c.key;
    const struct {
        std::string key;
        std::string decodeValue;  // code key -> unit
    } decodeCases[] = {{"41", "41 00"}, {"80", "AC 20"}, {"05", "01 00"}, {"81 40", "00 30"}, {"81 41", "01 30"},
                       {"00 01", "FF 2F"}, {"81 42", ""}};
    for (const auto& c : decodeCases) EXPECT_EQ(valueOf(decode, unicode_test::fromHex(c.key)), c.decodeValue) << c.key;
}

TEST(MappingBlobLoader, OverlayFormPatchesAnEncodeTable) {
    // Base: U+0041 -> 41, U+00A5 -> 5C, U+3000 -> 81 40, U+2211 -> 87 94.
    HashConvert table;
    // The base table is filled by direct inserts, unit key to code, before the overlay is applied.
    table.init(31);
    const struct {
        std::string unit, code;
    } base[] = {{"41 00", "41"}, {"A5 00", "5C"}, {"00 30", "81 40"}, {"11 22", "87 94"}, {"A9 00", "88 88"}};
    for (const auto& b : base) {
        const Bytes unit = unicode_test::fromHex(b.unit), code = unicode_test::fromHex(b.code);
        table.insert(unit.data(), 2, code.data(), static_cast<int>(code.size()));
    }
    const Bytes overlay = {
        'a', 'd',
        0xA5, 0x00, 0x11, 0x22, 0x00, 0x00,  // remove U+00A5 and U+2211
        0xFD, 0xA9, 0x00, 0x00,              // U+00A9 -> FD, replacing 88 88
        0x85, 0x40, 0x60, 0x24, 0x00, 0x00,  // U+2460 -> 85 40
    };
    const std::string blob = rawBlob(overlay);
    // The overlay is applied on top of the existing records rather than into an empty table.
    EncodingConvert::loadMappingBlob(blob.c_str(), table, EncodingConvert::Direction::Encode);
    // The removed units now give nothing, the replaced unit gives FD, and the added unit gives 85
    // 40. Units the overlay does not name keep their base codes.
    EXPECT_EQ(valueOf(table, {0xA5, 0x00}), "");
    EXPECT_EQ(valueOf(table, {0x11, 0x22}), "");
    EXPECT_EQ(valueOf(table, {0xA9, 0x00}), "FD");
    EXPECT_EQ(valueOf(table, {0x60, 0x24}), "85 40");
    EXPECT_EQ(valueOf(table, {0x00, 0x30}), "81 40");
    EXPECT_EQ(valueOf(table, {0x41, 0x00}), "41");
    // Applying the overlay also sets the ASCII-compatible flag on the patched table.
    EXPECT_TRUE(table.isAsciiCompatible());

    // The same overlay loaded as a decode table adds nothing.
    HashConvert decode;
    decode.init(31);
    EncodingConvert::loadMappingBlob(blob.c_str(), decode, EncodingConvert::Direction::Decode);
    // In the decode direction the overlay loads no records at all.
    EXPECT_EQ(recordBytes(decode), 0u);
    // The built-in overlay is stored in pieces, so they are joined into one string before loading.
    const std::string builtIn = [] {
        std::string text;
        const MappingBlob& blob = macJapaneseOverlayBlob();
        for (int i = 0; i < blob.pieceCount; ++i) text += blob.pieces[i];
        return text;
    }();
    EncodingConvert::loadMappingBlob(builtIn.c_str(), decode, EncodingConvert::Direction::Decode);
    // The built-in overlay must also add nothing to a decode table.
    EXPECT_EQ(recordBytes(decode), 0u);
}

// Bodies cut anywhere load what is whole and never read past their end (run under ASan).
TEST(MappingBlobLoader, TruncatedBodiesStopCleanly) {
    // Every prefix length, from empty to whole, is tried in both directions. Each prefix goes
    // through three paths: readDeltaTable on the body after the two header bytes, loadMappingBlob
    // with the header, and readOverlayTable on the whole prefix. Nothing is checked beyond not
    // crashing or over-reading.
    for (size_t cut = 0; cut <= kDeltaTable.size(); ++cut) {
        const Bytes bytes(kDeltaTable.begin(), kDeltaTable.begin() + static_cast<ptrdiff_t>(cut));
        for (auto direction : {EncodingConvert::Direction::Encode, EncodingConvert::Direction::Decode}) {
            HashConvert table;
            table.init(7);
            // The body passed to readDeltaTable starts after two bytes, so it is called only when
            // at least one body byte remains.
            if (bytes.size() > 2)
                EncodingConvert::readDeltaTable(bytes.data() + 2, uint32_t(bytes.size() - 2), table, direction);
            const std::string blob = rawBlob(bytes);
            EncodingConvert::loadMappingBlob(blob.c_str(), table, direction);
            EncodingConvert::readOverlayTable(bytes.data(), static_cast<uint32_t>(bytes.size()), table);
        }
    }
    HashConvert table;
    table.init(7);
    const Bytes oneSingle = {0x41, 0x41, 0x00};  // no list terminator at all
    EncodingConvert::readDeltaTable(oneSingle.data(), 3, table, EncodingConvert::Direction::Decode);
    // A record that is whole still loads even though no terminator follows it.
    EXPECT_EQ(valueOf(table, {0x41}), "41 00");
}

TEST(MappingBlobLoader, BlobsThatDoNotDecodeLeaveTheTable) {
    HashConvert table;
    table.init(7);
    const Bytes unit = {0x41, 0x00}, code = {0x41};
    table.insert(unit.data(), 2, code.data(), 1);
    const uint64_t before = recordBytes(table);
    // None of these strings may load a record, and the table must keep exactly the one record
    // inserted above.
    for (const char* blob : {"", "x", "c", "cAAAA", "cZm9vYmFy", "x===="}) {
        EncodingConvert::loadMappingBlob(blob, table, EncodingConvert::Direction::Encode);
        EXPECT_EQ(recordBytes(table), before) << blob;
        // The flag was never set by the direct insert, and a blob that fails to load must not set
        // it.
        EXPECT_FALSE(table.isAsciiCompatible()) << blob;
    }
    // A null blob is accepted and changes nothing.
    EncodingConvert::loadMappingBlob(nullptr, table, EncodingConvert::Direction::Encode);
    EXPECT_EQ(recordBytes(table), before);
}

TEST(MappingBlobLoader, UnicodeLookupFromADecodeTable) {
    HashConvert table;
    // These records are inserted directly, so the lookup is built from a decode table with no
    // loader involved.
    table.init(283);
    const struct {
        Bytes key, value;
    } records[] = {{{0x41}, {0xC1, 0x00}}, {{0x80}, {0xAC, 0x20}}, {{0x81}, {0x01}}, {{0x82}, {0x01, 0x02, 0x03}}};
    for (const auto& r : records)
        table.insert(r.key.data(), int(r.key.size()), r.value.data(), int(r.value.size()));
    UnicodeLookup lookup;
    // Only values of exactly two bytes become units. 0x81, with one byte, and 0x82, with three
    // bytes, both map to 0.
    buildUnicodeLookup(table, lookup);
    EXPECT_EQ(lookup.units[0], 0);
    EXPECT_EQ(lookup.units[0x41], 0x00C1);  // no ASCII flag: the record counts
    EXPECT_EQ(lookup.units[0x42], 0);
    EXPECT_EQ(lookup.units[0x80], 0x20AC);
    EXPECT_EQ(lookup.units[0x81], 0);  // a value that is not one unit maps nothing
    EXPECT_EQ(lookup.units[0x82], 0);
    // With the flag set, bytes 0x01 to 0x7F map to themselves, overriding the record for 0x41.
    // Byte 0x80 still comes from its record, and byte 0 stays 0.
    table.setAsciiCompatible(true);
    UnicodeLookup ascii;
    buildUnicodeLookup(table, ascii);
    EXPECT_EQ(ascii.units[0x41], 0x41);
    EXPECT_EQ(ascii.units[0x7F], 0x7F);
    EXPECT_EQ(ascii.units[0x80], 0x20AC);
    EXPECT_EQ(ascii.units[0], 0);
}

}  // namespace
