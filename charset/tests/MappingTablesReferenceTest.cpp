// MappingTablesReferenceTest.cpp: the built code-page tables against outside references.
//
// Single-byte pages against Python's codecs and ICU (uconv), with exactly the differences that
// the pages' documentation lists; the double-byte pages against glibc's iconv and Python, where
// our tables may add private-use and single-byte codes and leave out the duplicate codes that
// the Windows pages decode but never encode. A spot check of whole sentences runs the hub
// against `iconv -f WINDOWS-31J` and `uconv`.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charset/EncodingConvert.h"
#include "charset/tests/CodePageReference.h"
#include "core/DataBuffer.h"

using namespace codepage_test;
using unicode_test::hex;

namespace {

// What our tables give for a code: its unit when the code decodes as exactly one character.
int32_t ourUnit(int page, const Bytes& code) {
    // Decoded output is read as little-endian 16-bit units, so exactly two bytes means one unit: a
    // code decoding to {0xAC, 0x20} gives 0x20AC. A failed decode, an empty result or more than
    // one unit all read as kNone.
    bool ok = false;
    const Bytes units = decode(page, code, &ok);
    if (!ok || units.size() != 2) return kNone;
    return units[0] | units[1] << 8;
}

std::string codeText(const Bytes& code) { return hex(code); }
// Expectations compare these strings rather than raw ints, so a failure prints something like
// U+20AC against none instead of two bare numbers.
std::string unitText(int32_t unit) {
    if (unit == kNone) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(unit));
    return text;
}

// A run of bytes with consecutive units: `first`..`last` give `unit`, `unit` + 1, ...
struct Run {
    // Both ends are inclusive, so {0xA6, 0xA7, 0xF8BE} covers two bytes.
    int first;
    int last;
    int32_t unit;  // kNone: the bytes have no mapping; kSame: each gives the unit of its value
};
constexpr int32_t kSame = -2;

// Flattens runs to one entry per byte. A run with a unit counts up from its first byte, so {0xA6,
// 0xA7, 0xF8BE} gives 0xA6 to U+F8BE and 0xA7 to U+F8BF, while kSame and kNone are applied to each
// byte. A byte in two runs keeps the later run's value.
std::map<int, int32_t> expand(const std::vector<Run>& runs) {
    std::map<int, int32_t> bytes;
    for (const Run& run : runs) {
        for (int b = run.first; b <= run.last; ++b) {
            bytes[b] = run.unit == kSame ? b : run.unit == kNone ? kNone : run.unit + (b - run.first);
        }
    }
    return bytes;
}

// One single-byte page and its reference; differences lists only the bytes where our table departs
// from the reference.
struct SingleByteReference {
    int page;
    std::string reference;  // "python:<codec>" or "uconv:<converter>"
    std::vector<Run> differences;
};

// The differences are those that the pages' documentation names; a page without any equals the
// reference byte for byte, unmapped bytes included.
const SingleByteReference kSingleByteReferences[] = {
    {37, "python:cp037", {}},
    {437, "python:cp437", {}},
    {500, "python:cp500", {}},
    {720, "python:cp720", {}},
    {737, "python:cp737", {}},
    {775, "python:cp775", {}},
    {850, "python:cp850", {}},
    {852, "python:cp852", {}},
    {855, "python:cp855", {}},
    {857, "python:cp857", {{0xD5, 0xD5, 0xF8BB}, {0xE7, 0xE7, 0xF8BC}, {0xF2, 0xF2, 0xF8BD}}},
    {858, "python:cp858", {}},
    {860, "python:cp860", {}},
    {861, "python:cp861", {}},
    {862, "python:cp862", {}},
    {863, "python:cp863", {}},
    {864,
     "python:cp864",
     {{0x25, 0x25, 0x0025}, {0x9B, 0x9C, kSame}, {0x9F, 0x9F, kSame}, {0xA6, 0xA7, 0xF8BE}, {0xFF, 0xFF, 0xF8C0}}},
    {865, "python:cp865", {}},
    {866, "python:cp866", {}},
    {869, "python:cp869", {{0x80, 0x85, kSame}, {0x87, 0x87, kSame}, {0x93, 0x94, kSame}}},
    {874,
     "python:cp874",
     {{0x81, 0x84, kSame}, {0x86, 0x90, kSame}, {0x98, 0x9F, kSame}, {0xDB, 0xDE, 0xF8C1}, {0xFC, 0xFF, 0xF8C5}}},
    {875, "python:cp875", {{0xDC, 0xDC, kNone}, {0xE1, 0xE1, kNone}, {0xEC, 0xED, kNone}, {0xFC, 0xFD, kNone}}},
    {1026, "python:cp1026", {}},
    {1140, "python:cp1140", {}},
    {1250, "python:cp1250", {}},
    {1251, "python:cp1251", {}},
    {1252, "python:cp1252", {}},
    {1253, "python:cp1253", {}},
    {1254, "python:cp1254", {}},
    {1255, "python:cp1255", {}},
    {1256, "python:cp1256", {}},
    {1257, "python:cp1257", {}},
    {1258, "python:cp1258", {}},
    {10000, "python:mac_roman", {{0xBD, 0xBD, 0x2126}}},
    {10004,
     "python:mac_arabic",
     {{0xA0, 0xA4, 0xF827},
      {0xA6, 0xAB, 0xF82C},
      {0xAD, 0xAF, 0xF832},
      {0xBA, 0xBA, 0xF835},
      {0xBC, 0xBE, 0xF836},
      {0xDB, 0xDF, 0xF839},
      {0xFB, 0xFD, 0xF83E},
      {0xC0, 0xC0, 0x066D}}},
    {10006, "python:mac_greek", {{0x9C, 0x9C, 0x00AD}, {0xAF, 0xAF, 0x0387}, {0xFF, 0xFF, 0xF8A0}}},
    {10007, "python:mac_cyrillic", {{0xA2, 0xA2, 0x00A2}, {0xB6, 0xB6, 0x2202}, {0xFF, 0xFF, 0x00A4}}},
    {10010,
     "python:mac_romanian",
     {{0xAF, 0xAF, 0x015E}, {0xBD, 0xBD, 0x2126}, {0xBF, 0xBF, 0x015F}, {0xDB, 0xDB, 0x00A4}, {0xDE, 0xDF, 0x0162}}},
    {10029, "python:mac_latin2", {}},
    {10079, "python:mac_iceland", {{0xBD, 0xBD, 0x2126}, {0xDB, 0xDB, 0x00A4}}},
    {10081, "python:mac_turkish", {{0xBD, 0xBD, 0x2126}}},
    {10082, "python:mac_croatian", {{0xBD, 0xBD, 0x2126}, {0xDB, 0xDB, 0x00A4}}},
    {20127, "python:ascii", {}},
    {20866, "python:koi8_r", {}},
    {21866, "python:koi8_u", {{0xAE, 0xAE, 0x045E}, {0xBE, 0xBE, 0x040E}}},
    {28591, "python:latin_1", {{0x80, 0x80, 0x20AC}}},
    {28592, "python:iso8859_2", {{0x80, 0x80, 0x20AC}}},
    {28593, "python:iso8859_3", {{0x80, 0x80, 0x20AC}}},
    {28594, "python:iso8859_4", {{0x80, 0x80, 0x20AC}}},
    {28595, "python:iso8859_5", {{0x80, 0x80, 0x20AC}}},
    {28596, "python:iso8859_6", {{0x80, 0x80, 0x20AC}}},
    {28597, "python:iso8859_7", {{0x80, 0x80, kNone}}},
    {28598, "python:iso8859_8", {{0x80, 0x80, 0x20AC}}},
    {28599, "python:iso8859_9", {{0x80, 0x80, 0x20AC}}},
    {28603, "python:iso8859_13", {}},
    {28605, "python:iso8859_15", {}},
    {38598,
     "python:iso8859_8",
     {{0xA1, 0xA1, 0xF79C}, {0xBF, 0xDE, 0xF79D}, {0xFB, 0xFF, 0xF7BD}, {0xAF, 0xAF, 0x203E}}},
    // The pages whose values are the platform's own, against ICU's IBM and Mac tables.
    {870, "uconv:ibm-870", {}},
    // ICU's table has the IBM assignment of 0x15 and 0x25 (NL and LF); the platform's swaps them.
    {1047, "uconv:ibm-1047", {{0x15, 0x15, 0x000A}, {0x25, 0x25, 0x0085}}},
    {1141, "uconv:ibm-1141", {}},
    {1142, "uconv:ibm-1142", {}},
    {1143, "uconv:ibm-1143", {}},
    {1144, "uconv:ibm-1144", {}},
    {1145, "uconv:ibm-1145", {}},
    {1146, "uconv:ibm-1146", {}},
    {1147, "uconv:ibm-1147", {}},
    {1148, "uconv:ibm-1148", {}},
    {1149, "uconv:ibm-1149", {}},
    {10017, "uconv:macos-7_3-10.2", {{0xFF, 0xFF, 0x00A4}}},
    {20273, "uconv:ibm-273", {}},
    {20277, "uconv:ibm-277", {}},
    {20278, "uconv:ibm-278", {}},
    {20280, "uconv:ibm-280", {}},
    {20284, "uconv:ibm-284", {}},
    {20285, "uconv:ibm-285", {}},
    {20290, "uconv:ibm-290", {}},
    {20297, "uconv:ibm-297", {}},
    {20424, "uconv:ibm-424", {}},
    {20838, "uconv:ibm-838", {{0x51, 0x51, kNone}, {0xCA, 0xCA, kNone}, {0xE1, 0xE1, kNone}, {0xFD, 0xFE, kNone}}},
    {20871, "uconv:ibm-871", {}},
    {21025, "uconv:ibm-1025", {}},
};

// Units of bytes 1-255 by the reference.
std::vector<int32_t> referenceSingleBytes(const std::string& reference) {
    // Byte 0 is left out, so index i holds byte i + 1 and a complete answer has 255 entries. The
    // reference is split at the colon into the tool and its converter name; Python decodes each
    // code on its own, while ICU gets all 255 bytes in one run.
    std::vector<Bytes> codes;
    for (int b = 1; b < 256; ++b) codes.push_back({static_cast<unsigned char>(b)});
    const std::string kind = reference.substr(0, reference.find(':'));
    const std::string name = reference.substr(reference.find(':') + 1);
    if (kind == "python") return pythonDecode(name, codes);
    Bytes all;
    for (const Bytes& code : codes) all.push_back(code[0]);
    // ICU writes U+FFFD for a byte without a mapping, so the output stays one unit per byte.
    const std::optional<Bytes> out =
        runFilter("uconv -f " + unicode_test::quoted(name) + " -t utf-32le --from-callback substitute", all);
    std::vector<int32_t> units;
    // Any other length means uconv failed or did not keep one output character per byte; the empty
    // result then fails the caller's size assertion.
    if (!out || out->size() != 4 * codes.size()) return units;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Four little-endian bytes per unit; the top byte is widened to uint32_t before the 24-bit
        // shift so a set high bit cannot overflow a signed int.
        const uint32_t u =
            (*out)[4 * i] | (*out)[4 * i + 1] << 8 | (*out)[4 * i + 2] << 16 | uint32_t((*out)[4 * i + 3]) << 24;
        // U+FFFD is taken as ICU's mark for an unmapped byte and becomes kNone, the same value
        // ourUnit gives for a byte without a mapping.
        units.push_back(u == 0xFFFD ? kNone : static_cast<int32_t>(u));
    }
    return units;
}

class SingleBytePages : public ::testing::TestWithParam<SingleByteReference> {};

// Each byte 1-255 must decode to its listed difference where there is one, and otherwise to the
// reference's unit; unmapped bytes compare as none on both sides.
TEST_P(SingleBytePages, EveryByteMatchesTheReference) {
    const SingleByteReference& page = GetParam();
    const std::vector<int32_t> reference = referenceSingleBytes(page.reference);
    ASSERT_EQ(reference.size(), 255u) << page.reference;
    const std::map<int, int32_t> differences = expand(page.differences);
    for (int b = 1; b < 256; ++b) {
        const auto difference = differences.find(b);
        const int32_t expected = difference != differences.end() ? difference->second : reference[b - 1];
        // A listed difference that equals the reference changes nothing, so it is reported to keep
        // the lists exact.
        if (difference != differences.end()) {
            EXPECT_NE(difference->second, reference[b - 1]) << page.page << ": byte " << std::hex << b
                                                            << " is listed as a difference but matches";
        }
        EXPECT_EQ(unitText(ourUnit(page.page, {static_cast<unsigned char>(b)})), unitText(expected))
            << page.page << " (" << page.reference << "): byte " << std::hex << b;
    }
}

// Test names are cp plus the page number, so each page may appear only once in the table, since
// gtest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(References, SingleBytePages, ::testing::ValuesIn(kSingleByteReferences),
                         [](const ::testing::TestParamInfo<SingleByteReference>& info) {
                             return "cp" + std::to_string(info.param.page);
                         });

// ---- Double-byte pages ----

bool isPrivateUse(int32_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

// One double-byte page against one reference. A page may have several references, as 932 and 936
// do, so the suite is indexed by position rather than by page.
struct MultiByteReference {
    int page;
    std::string reference;          // "python:<codec>" or "iconv:<charset>"
    std::map<int, int32_t> extras;  // codes (one byte, or lead * 256 + trail) that only our table decodes
    std::set<int> duplicateLeads;   // lead bytes of the codes only the reference decodes
    size_t duplicates;              // how many such codes there are
    // Our table gives conjoining jamo (U+1100-U+11FF) where the reference gives compatibility
    // jamo (U+3131-U+318E) or nothing.
    bool conjoiningJamo;
};

// True only for pages flagged conjoiningJamo, when ours is a conjoining jamo and the reference has
// nothing or a compatibility jamo. For example, reference U+3131 against ours U+1100 passes, but
// reference U+AC00 against ours U+1100 does not.
bool isJamoDifference(const MultiByteReference& page, int32_t reference, int32_t ours) {
    return page.conjoiningJamo && ours >= 0x1100 && ours <= 0x11FF &&
           (reference == kNone || (reference >= 0x3131 && reference <= 0x318E));
}

// A function-local static is built on its first call, including the call from the suite
// instantiation below that asks for its size.
const std::vector<MultiByteReference>& multiByteReferences() {
    static const std::vector<MultiByteReference> references = {
        {932, "iconv:WINDOWS-31J", {{0x80, 0x80}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}},
         {0x87, 0xED, 0xEE, 0xFA}, 398, false},
        {932, "python:cp932", {{0x80, 0x80}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}},
         {0x87, 0xED, 0xEE, 0xFA}, 398, false},
        {936, "iconv:CP936", {{0xFF, 0xF8F5}}, {}, 0, false},
        {936, "python:gbk", {{0x80, 0x20AC}, {0xFF, 0xF8F5}}, {}, 0, false},
        {51936, "iconv:CP936", {{0xFF, 0xF8F5}}, {}, 0, false},
        {949, "iconv:CP949", {{0x80, 0x80}, {0xFF, 0xF8F7}}, {}, 0, false},
        {949, "python:cp949", {{0x80, 0x80}, {0xFF, 0xF8F7}}, {}, 0, false},
        {950, "iconv:CP950", {{0x80, 0x80}, {0xFF, 0xF8F8}}, {0xA2, 0xF9}, 10, false},
        // Python reads A4D4, the Hangul filler, as the start of a composed syllable.
        {51949, "python:euc_kr", {{0x80, 0x80}, {0xFF, 0xF8F7}, {0xA4D4, 0x3164}}, {}, 0, false},
        // Windows Johab gives the conjoining jamo where Python gives the compatibility jamo, and
        // leaves the fill code 8441 out.
        {1361, "python:johab",
         {{0x80, 0x80}, {0x81, 0x81}, {0x82, 0x82}, {0x83, 0x83}, {0xD4, 0xF8EC}, {0xD5, 0xF8ED}, {0xD6, 0xF8EE},
          {0xD7, 0xF8EF}, {0xDF, 0xF8F0}, {0xFA, 0xF8F1}, {0xFB, 0xF8F2}, {0xFC, 0xF8F3}, {0xFD, 0xF8F4},
          {0xFE, 0xF8F5}, {0xFF, 0xF8F6}},
         {0x84}, 1, true},
    };
    return references;
}

std::vector<Bytes> multiByteCodes() {
    // All single bytes 0x80-0xFF come first, then the pairs from highPairs; lower single bytes are
    // not checked by this suite.
    std::vector<Bytes> codes;
    for (int b = 0x80; b < 256; ++b) codes.push_back({static_cast<unsigned char>(b)});
    const std::vector<Bytes> pairs = highPairs();
    codes.insert(codes.end(), pairs.begin(), pairs.end());
    return codes;
}

std::vector<int32_t> referenceUnits(const std::string& reference, const std::vector<Bytes>& codes) {
    const std::string kind = reference.substr(0, reference.find(':'));
    const std::string name = reference.substr(reference.find(':') + 1);
    if (kind == "python") return pythonDecode(name, codes);
    // If iconv cannot open the charset, the test is marked failed, but every code still gets
    // kNone, so the caller's size assertion holds and each code is reported in the comparison.
    IconvDecoder iconv(name.c_str());
    EXPECT_TRUE(iconv.ok()) << name;
    std::vector<int32_t> units;
    for (const Bytes& code : codes) units.push_back(iconv.ok() ? iconv.decode(code) : kNone);
    return units;
}

class MultiBytePages : public ::testing::TestWithParam<size_t> {};

TEST_P(MultiBytePages, EveryCodeMatchesTheReference) {
    const MultiByteReference& page = multiByteReferences()[GetParam()];
    const std::vector<Bytes> codes = multiByteCodes();
    const std::vector<int32_t> reference = referenceUnits(page.reference, codes);
    ASSERT_EQ(reference.size(), codes.size());
    // Only agreements on a mapped unit count toward same. Each disagreement must be explained in
    // one of four ways, tried in order: a listed extra, whose unit ours must equal; a code only
    // the reference decodes, whose lead must be listed and which counts as a duplicate; a code
    // only ours decodes, which must be private use or a jamo difference; or two different units,
    // which only a jamo difference allows.
    size_t duplicates = 0, same = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const Bytes& code = codes[i];
        const int32_t ours = ourUnit(page.page, code);
        const int32_t theirs = reference[i];
        const std::string where = std::to_string(page.page) + " vs " + page.reference + ": " + codeText(code) +
                                  " ours " + unitText(ours) + ", reference " + unitText(theirs);
        if (ours == theirs) {
            same += ours != kNone;
            continue;
        }
        // Extras are keyed by the single byte or by lead * 256 + trail, so A4 D4 looks up 0xA4D4.
        const int key = code.size() == 1 ? code[0] : code[0] << 8 | code[1];
        if (page.extras.count(key)) {
            EXPECT_EQ(unitText(ours), unitText(page.extras.at(key))) << where;
        } else if (ours == kNone) {
            EXPECT_TRUE(page.duplicateLeads.count(code[0])) << where;
            ++duplicates;
        } else if (theirs == kNone) {
            EXPECT_TRUE(isPrivateUse(ours) || isJamoDifference(page, theirs, ours)) << where;
        } else {
            EXPECT_TRUE(isJamoDifference(page, theirs, ours)) << where;
        }
    }
    // The duplicate count must match exactly, so a reference-only code that appears or disappears
    // shows up even when its lead is listed. Requiring more than 8000 agreements stops a reference
    // that decodes almost nothing from passing.
    EXPECT_EQ(duplicates, page.duplicates) << page.page << " vs " << page.reference;
    EXPECT_GT(same, 8000u) << page.page << " vs " << page.reference;
}

INSTANTIATE_TEST_SUITE_P(References, MultiBytePages, ::testing::Range<size_t>(0, multiByteReferences().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             const MultiByteReference& page = multiByteReferences()[info.param];
                             std::string name = "cp" + std::to_string(page.page) + "_" + page.reference;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Windows EUC-JP carries the Shift_JIS repertoire in EUC form: every two-byte code decodes like
// its Shift_JIS counterpart in glibc's WINDOWS-31J, except the NEC duplicates that our tables
// decode only in one place.
TEST(MultiBytePages, EucJpMatchesShiftJisArithmetically) {
    // One decoder is reused for every code of the 94 by 94 grid.
    IconvDecoder windows31j("WINDOWS-31J");
    ASSERT_TRUE(windows31j.ok());
    size_t duplicates = 0, same = 0;
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            // EUC bytes minus 0x80 give the row and cell, 0x21-0x7E. Two rows share a Shift_JIS
            // lead: rows up to 0x5E start from lead 0x81, later rows from 0xE0. Odd rows take
            // trails from 0x40, skipping 0x7F, and even rows take trails from 0x9F. For example,
            // B0 A1 is row 0x30, cell 0x21, so s1 = 0x31 / 2 + 0x70 = 0x88 and s2 = 0x21 + 0x7E =
            // 0x9F, giving 88 9F.
            const int row = lead - 0x80, cell = trail - 0x80;
            int s1 = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
            int s2 = row % 2 ? cell + 0x1F : cell + 0x7E;
            if (row % 2 && s2 >= 0x7F) ++s2;
            const Bytes euc = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const int32_t ours = ourUnit(51932, euc);
            const int32_t theirs = windows31j.decode({static_cast<unsigned char>(s1), static_cast<unsigned char>(s2)});
            if (ours == theirs) {
                same += ours != kNone;
                continue;
            }
            // Any disagreement must be a code that only WINDOWS-31J decodes, with EUC lead 0xAD or
            // 0xFC, and there must be exactly 10 of them.
            EXPECT_EQ(ours, kNone) << codeText(euc) << " ours " << unitText(ours) << " reference " << unitText(theirs);
            EXPECT_TRUE(lead == 0xAD || lead == 0xFC) << codeText(euc);
            ++duplicates;
        }
    }
    EXPECT_EQ(duplicates, 10u);
    EXPECT_GT(same, 7000u);
    // 0x8E followed by A1-DF is half-width katakana counting up from U+FF61: 8E A1 gives U+FF61
    // and 8E DF gives U+FF9F.
    for (int katakana = 0xA1; katakana <= 0xDF; ++katakana)
        EXPECT_EQ(ourUnit(51932, {0x8E, static_cast<unsigned char>(katakana)}), 0xFF61 + katakana - 0xA1) << katakana;
}

// ---- Whole sentences through the hub ----

TEST(ConvertSpotChecks, SentencesAgainstIconvAndUconv) {
    // The texts are UTF-8 byte strings; each is used for the pages whose repertoire it is meant to
    // exercise.
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0 ABC "
                                 "\xef\xbd\xb1\xef\xbd\xb2 \xe2\x91\xa0 \xe2\x85\xb0";
    const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6 test \xe2\x82\xac";
    const std::string traditional = "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87 abc";
    const std::string korean = "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8 123";
    const std::string western = "caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac 5 \xe2\x80\x94 \xc5\x93uvre";
    const struct {
        int page;
        std::string text;
        std::string command;  // decodes the page's bytes to UTF-8
    } cases[] = {
        {932, japanese, "iconv -f WINDOWS-31J -t UTF-8"}, {932, japanese, "uconv -f windows-932 -t utf-8"},
        {936, chinese, "uconv -f windows-936 -t utf-8"},  {950, traditional, "uconv -f windows-950 -t utf-8"},
        {949, korean, "uconv -f windows-949 -t utf-8"},   {1252, western, "uconv -f windows-1252 -t utf-8"},
        {1252, western, "iconv -f WINDOWS-1252 -t UTF-8"},
    };
    // Each text goes from UTF-8 (65001) to the page. The page's bytes then go through the outside
    // tool back to UTF-8, and the same bytes are also converted back by us. Both results must
    // equal the original, and they are compared as hex so that a failure shows the bytes.
    EncodingConvert convert;
    for (const auto& c : cases) {
        const Bytes utf8 = unicode_test::bytesOf(c.text);
        DataBuffer encoded;
        ASSERT_TRUE(convert.convert(65001, c.page, utf8.data(), int64_t(utf8.size()), encoded)) << c.page;
        const std::optional<Bytes> theirs = runFilter(c.command, unicode_test::bytesOf(encoded));
        ASSERT_TRUE(theirs.has_value()) << c.command;
        EXPECT_EQ(hex(*theirs), hex(utf8)) << c.command;
        DataBuffer back;
        EXPECT_TRUE(convert.convert(c.page, 65001, encoded.getData(), encoded.getSize(), back)) << c.page;
        EXPECT_EQ(hex(unicode_test::bytesOf(back)), hex(utf8)) << c.page;
    }
}

}  // namespace
