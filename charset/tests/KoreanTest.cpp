// KoreanTest.cpp: the ISO-2022-KR converters against hand-made cases, Python's codecs and
// glibc's iconv.
#include "charset/Korean.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "charset/tests/ConverterTestSupport.h"
#include "core/DataBuffer.h"

namespace {

using namespace converter_test;

// Control bytes of ISO-2022-KR: SO switches the following bytes to two-byte KS X 1001 codes
// written with the high bit clear, and SI switches back to ASCII.
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char SO = 0x0E;
constexpr unsigned char SI = 0x0F;
constexpr unsigned char LF = 0x0A;

// `whole`, when given, receives the converter's result: false when it dropped a character.
Bytes toEucKr(const Bytes& input, bool* whole = nullptr) {
    // Each call builds its own Korean converter and a fresh buffer, so nothing a converter keeps
    // can carry from one case to the next; the buffer's bytes are copied out so cases compare as
    // plain byte vectors.
    DataBuffer out;
    const bool result = Korean().iso2022ToEucKr(input.data(), static_cast<uint32_t>(input.size()), out);
    if (whole != nullptr) *whole = result;
    return Bytes(out.getData(), out.getData() + out.getSize());
}

// Mirror of toEucKr for the other direction, with the same fresh converter and buffer per call.
Bytes toIso2022(const Bytes& input, bool* whole = nullptr) {
    DataBuffer out;
    const bool result = Korean().eucKrToIso2022(input.data(), static_cast<uint32_t>(input.size()), out);
    if (whole != nullptr) *whole = result;
    return Bytes(out.getData(), out.getData() + out.getSize());
}

// The encoder's output in every case below starts with the designator ESC $ ) C, even for
// ASCII-only input, so expected bodies get it prepended here: withHeader({0x41}) is {ESC, '$',
// ')', 'C', 0x41}.
Bytes withHeader(Bytes body) {
    body.insert(body.begin(), {ESC, '$', ')', 'C'});
    return body;
}

// Random lines of ASCII and KS X 1001 characters: their EUC-KR form, then Python's ISO-2022-KR.
const char* const kRandomLines = R"(
import random
rng = random.Random(50225)
wide = []
for lead in range(0xA1, 0xFF):
    for trail in range(0xA1, 0xFF):
        try:
            wide.append(bytes([lead, trail]).decode('euc_kr'))
        except UnicodeDecodeError:
            pass
ascii = [chr(c) for c in range(0x20, 0x7F)]
for round in range(40):
    pools = (ascii, wide)
    lines = [''.join(rng.choice(rng.choice(pools)) for _ in range(rng.randrange(1, 60))) for _ in range(3)]
    text = '\n'.join(lines) + rng.choice(('', '\n'))
    print(text.encode('euc_kr').hex(), text.encode('iso2022_kr').hex())
)";

// One converter case; whole is compared with the converter's boolean result, and the default true
// covers every case that loses nothing.
struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
    bool whole = true;  // false: a character was dropped, and the converter says so
};

}  // namespace

TEST(KoreanTest, DecodesShiftsAndDesignator) {
    // Shifted bytes gain the high bit, so 0x30 0x21 becomes 0xB0 0xA1. A designator is removed
    // wherever it appears, without touching the shift state. Any other ESC sequence loses only the
    // ESC, and its remaining bytes come out as text. A half pair left at the end is dropped and
    // reported.
    const Case cases[] = {
        {"designator, shifted pair", {ESC, '$', ')', 'C', 0x41, SO, 0x30, 0x21, SI, 0x42}, {0x41, 0xB0, 0xA1, 0x42}},
        {"without designator", {SO, 0x30, 0x21, 0x31, 0x32, SI, 0x42}, {0xB0, 0xA1, 0xB1, 0xB2, 0x42}},
        {"designator inside the text", {0x41, ESC, '$', ')', 'C', 0x42}, {0x41, 0x42}},
        {"designator keeps the shift", {SO, ESC, '$', ')', 'C', 0x30, 0x21}, {0xB0, 0xA1}},
        {"other escape: ESC alone dropped", {ESC, '(', 'B', 0x41}, {'(', 'B', 0x41}},
        {"cut designator", {0x41, ESC, '$', ')'}, {0x41, '$', ')'}},
        {"ESC at the end", {0x41, ESC}, {0x41}},
        {"lone shifted byte at the end", {SO, 0x30, 0x21, 0x30}, {0xB0, 0xA1}, false},
        {"shifts alone", {SO, SI, SO, SI}, {}},
    };
    for (const Case& c : cases) {
        // Starts opposite to the expectation, so the check can only pass on the value the
        // converter returned.
        bool whole = !c.whole;
        EXPECT_EQ(toEucKr(c.input, &whole), c.expected) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
    }
}

TEST(KoreanTest, EncodesShiftsAndDesignator) {
    // The designator is written once at the start, SO opens each run of pairs, and SI closes it
    // before ASCII or at the end of input. 0x80 and 0xFF are dropped alone without taking the next
    // byte, an extension pair such as 0x81 0x41 or 0xC6 0x52 is dropped whole, and a lead followed
    // by a byte that is no trail, like 0x20, loses only the lead.
    const Case cases[] = {
        {"ASCII around a pair", {0x41, 0xB0, 0xA1, 0x42}, withHeader({0x41, SO, 0x30, 0x21, SI, 0x42})},
        {"text ends shifted", {0xB0, 0xA1}, withHeader({SO, 0x30, 0x21, SI})},
        {"one SO per run", {0xB0, 0xA1, 0xB1, 0xB2, LF}, withHeader({SO, 0x30, 0x21, 0x31, 0x32, SI, LF})},
        {"lone lead at the end", {0x41, 0xB0}, withHeader({0x41}), false},
        {"lone lead after a pair", {0xB0, 0xA1, 0xB0}, withHeader({SO, 0x30, 0x21, SI}), false},
        {"ASCII only", {0x41, LF}, withHeader({0x41, LF})},
        // Found by the fuzzer: 0xFF was taken for a lead and swallowed the 'a' after it into an
        // 8-bit pair.
        {"single bytes 0x80 and 0xFF dropped", {0xFF, 0x61, 0x80, 0x62}, withHeader({0x61, 0x62}), false},
        {"extension pair dropped", {0x81, 0x41, 0xB0, 0xA1, 0xC6, 0x52, 0x42}, withHeader({SO, 0x30, 0x21, SI, 0x42}),
         false},
        {"lead before a byte that is no trail", {0xB0, 0x20, 0x42}, withHeader({0x20, 0x42}), false},
    };
    for (const Case& c : cases) {
        bool whole = !c.whole;
        EXPECT_EQ(toIso2022(c.input, &whole), c.expected) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
    }
}

// A null pointer with a nonzero length and a zero length are both taken as empty input: each call
// returns true, and the 'x' written first must remain the buffer's only byte.
TEST(KoreanTest, NullOrEmptyInputAppendsNothing) {
    const unsigned char byte = 0x41;
    DataBuffer out;
    out.appendByte('x');
    Korean korean;
    EXPECT_TRUE(korean.iso2022ToEucKr(nullptr, 5, out));
    EXPECT_TRUE(korean.iso2022ToEucKr(&byte, 0, out));
    EXPECT_TRUE(korean.eucKrToIso2022(nullptr, 5, out));
    EXPECT_TRUE(korean.eucKrToIso2022(&byte, 0, out));
    EXPECT_EQ(out.getSize(), 1u);
}

TEST(KoreanTest, MatchesPythonAndIconv) {
    // The script's 40 rounds give one record each, and each record holds the EUC-KR hex and then
    // Python's ISO-2022-KR hex.
    const auto records = pythonRecords(kRandomLines);
    ASSERT_EQ(records.size(), 40u);
    for (const auto& record : records) {
        ASSERT_EQ(record.size(), 2u);
        const Bytes& eucKr = record[0];
        const Bytes& iso2022 = record[1];
        bool whole = false;
        // Python's encoding must decode through ours to exactly the EUC-KR bytes.
        EXPECT_EQ(toEucKr(iso2022, &whole), eucKr) << "Python's " << hex(iso2022);
        EXPECT_TRUE(whole) << "Python's " << hex(iso2022);

        // Our encoding is checked by decoding it with glibc rather than compared byte for byte
        // with Python's, so it only has to be ISO-2022-KR that decodes back to the same EUC-KR.
        const Bytes ours = toIso2022(eucKr, &whole);
        EXPECT_TRUE(whole) << hex(eucKr);
        const auto decoded = glibcConvert(ours, "ISO-2022-KR", "EUC-KR");
        ASSERT_TRUE(decoded.has_value()) << "iconv refused " << hex(ours);
        EXPECT_EQ(*decoded, eucKr);

        // glibc's own encoding must also decode through ours back to the same EUC-KR.
        const auto theirs = glibcConvert(eucKr, "EUC-KR", "ISO-2022-KR");
        ASSERT_TRUE(theirs.has_value()) << "iconv refused " << hex(eucKr);
        EXPECT_EQ(toEucKr(*theirs), eucKr) << "iconv's " << hex(*theirs);
    }
}
