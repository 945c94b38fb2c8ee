// JapaneseTest.cpp: the ISO-2022-JP converters against hand-made cases, Python's codecs and
// glibc's iconv, and the katakana widening table against Unicode's compatibility mapping.
#include "charset/Japanese.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "charset/tests/ConverterTestSupport.h"
#include "core/DataBuffer.h"

namespace {

using namespace converter_test;

// Named control bytes make the cases read as ISO-2022-JP streams: ESC begins every designation,
// and CR and LF matter because a line end leaves two-byte and katakana modes.
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;

// `whole`, when given, receives the converter's result: false when it dropped a character.
Bytes toShiftJis(const Bytes& input, bool* whole = nullptr) {
    DataBuffer out;
    // A new Japanese object per call keeps the cases apart.
    const bool result = Japanese().iso2022ToShiftJis(input.data(), static_cast<uint32_t>(input.size()), out);
    if (whole != nullptr) *whole = result;
    // The appended bytes are copied into a Bytes so results compare directly with the expected
    // vectors.
    return Bytes(out.getData(), out.getData() + out.getSize());
}

Bytes toIso2022(const Bytes& input, bool* whole = nullptr) {
    DataBuffer out;
    // Reverse direction: Shift_JIS in, seven-bit ISO-2022-JP out, with the same whole flag.
    const bool result = Japanese().shiftJisToIso2022(input.data(), static_cast<uint32_t>(input.size()), out);
    if (whole != nullptr) *whole = result;
    return Bytes(out.getData(), out.getData() + out.getSize());
}

// Every two-byte code of JIS X 0208, the same text in Shift_JIS and in ISO-2022-JP.
const char* const kAllJis0208 = R"(
codes = []
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)):
    for trail in range(0x40, 0xFD):
        try:
            if len(bytes([lead, trail]).decode('shift_jis')) == 1:
                codes.append(bytes([lead, trail]))
        except UnicodeDecodeError:
            pass
text = b''.join(codes).decode('shift_jis')
print(text.encode('shift_jis').hex(), text.encode('iso2022_jp').hex())
)";

// One hand-made case, used by both the decode and encode tables.
struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
    bool whole = true;  // false: a character was dropped, and the converter says so
};

}  // namespace

TEST(JapaneseTest, DecodesEscapesAndModes) {
    const Case cases[] = {
        {"kanji then ASCII", {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B', 0x41}, {0x82, 0xA0, 0x41}},
        {"ESC $ @ is JIS X 0208", {ESC, '$', '@', 0x24, 0x22, ESC, '(', 'B', 0x41}, {0x82, 0xA0, 0x41}},
        {"ESC ( J is one-byte", {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'J', 0x41}, {0x82, 0xA0, 0x41}},
        {"long form ESC $ ( B", {ESC, '$', '(', 'B', 0x24, 0x22}, {0x82, 0xA0}},
        {"long form ESC $ ( @", {ESC, '$', '(', '@', 0x24, 0x22}, {0x82, 0xA0}},
        {"CR LF ends two-byte mode", {ESC, '$', 'B', 0x24, 0x22, CR, LF, 0x41, 0x42}, {0x82, 0xA0, CR, LF, 0x41, 0x42}},
        {"LF alone ends two-byte mode", {ESC, '$', 'B', 0x24, 0x22, LF, 0x41}, {0x82, 0xA0, LF, 0x41}},
        {"half-width katakana", {ESC, '(', 'I', 0x21, 0x31, 0x5F, ESC, '(', 'B', 0x31}, {0xA1, 0xB1, 0xDF, 0x31}},
        {"katakana mode copies other bytes", {ESC, '(', 'I', 0x20, 0x60, 0x7E}, {0x20, 0x60, 0x7E}},
        {"LF ends katakana mode", {ESC, '(', 'I', 0x31, LF, 0x31}, {0xB1, LF, 0x31}},
        {"JIS X 0212 pairs skipped", {0x41, ESC, '$', '(', 'D', 0x30, 0x21, 0x22, 0x2F, ESC, '(', 'B', 0x42}, {0x41, 0x42},
         false},
        {"JIS X 0212 then JIS X 0208", {ESC, '$', '(', 'D', 0x30, 0x21, ESC, '$', 'B', 0x24, 0x22}, {0x82, 0xA0},
         false},
        {"unknown two-byte escape dropped", {ESC, 'N', 0x41}, {0x41}},
        {"unknown designation skipped", {ESC, '$', 'A', 0x41, ESC, '(', 'Z', 0x42}, {0x41, 0x42}},
        {"unknown long designation skipped", {ESC, '$', '(', 'Q', 0x41}, {0x41}},
        {"ESC at the end", {0x41, ESC}, {0x41}},
        {"ESC $ at the end", {0x41, ESC, '$'}, {0x41}},
        {"ESC ( at the end", {0x41, ESC, '('}, {0x41}},
        {"ESC $ ( at the end", {0x41, ESC, '$', '('}, {0x41}},
        {"lone first byte of a pair", {ESC, '$', 'B', 0x24, 0x22, 0x24}, {0x82, 0xA0}, false},
        {"lone first byte of a JIS X 0212 pair", {ESC, '$', '(', 'D', 0x30}, {}, false},
        {"8-bit bytes copied", {0x41, 0x80, 0xFF}, {0x41, 0x80, 0xFF}},
    };
    for (const Case& c : cases) {
        // Starting whole at the opposite of the expected value makes the check fail if the
        // converter never sets the flag.
        bool whole = !c.whole;
        EXPECT_EQ(toShiftJis(c.input, &whole), c.expected) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
    }
}

// One ESC $ B opens each run of kanji, and ESC ( B is written before the next ASCII byte or CR LF,
// or at the end of the text. Half-width katakana are widened to JIS X 0208, and a following voiced
// or semi-voiced mark is folded in when a composed form exists (B6 DE becomes 25 2C). B1 DE has
// none, so the mark becomes its own character, 21 2B. When a lead's next byte cannot be a trail,
// the lead is dropped and that byte is handled alone: 3F stays as ASCII, while FD is dropped too.
// Dropped bytes make the result false without leaving kanji mode.
TEST(JapaneseTest, EncodesEscapesAndModes) {
    const Case cases[] = {
        {"kanji then ASCII", {0x82, 0xA0, 0x41}, {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B', 0x41}},
        {"text ends in kanji", {0x82, 0xA0}, {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B'}},
        {"line ends in kanji", {0x82, 0xA0, CR, LF}, {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B', CR, LF}},
        {"one escape per kanji run", {0x82, 0xA0, 0x82, 0xA2}, {ESC, '$', 'B', 0x24, 0x22, 0x24, 0x24, ESC, '(', 'B'}},
        {"ka with voiced mark", {0xB6, 0xDE}, {ESC, '$', 'B', 0x25, 0x2C, ESC, '(', 'B'}},
        {"ha with semi-voiced mark", {0xCA, 0xDF}, {ESC, '$', 'B', 0x25, 0x51, ESC, '(', 'B'}},
        {"u with voiced mark", {0xB3, 0xDE}, {ESC, '$', 'B', 0x25, 0x74, ESC, '(', 'B'}},
        {"a with voiced mark", {0xB1, 0xDE}, {ESC, '$', 'B', 0x25, 0x22, 0x21, 0x2B, ESC, '(', 'B'}},
        {"katakana last", {0x41, 0xB1}, {0x41, ESC, '$', 'B', 0x25, 0x22, ESC, '(', 'B'}},
        {"lone lead at the end", {0x41, 0x82}, {0x41}, false},
        {"lone lead after kanji", {0x82, 0xA0, 0x82}, {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B'}, false},
        {"lead with bad trail", {0x82, 0x3F}, {0x3F}, false},
        {"bad trail in kanji mode", {0x82, 0xA0, 0x82, 0x3F}, {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B', 0x3F}, false},
        {"bad trail LF", {0x82, 0xA0, 0x82, LF}, {ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B', LF}, false},
        {"bad trail 0xFD", {0x41, 0xE0, 0xFD, 0x42}, {0x41, 0x42}, false},
        {"bytes without a JIS form", {0x41, 0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x42}, {0x41, 0x42}, false},
        {"dropped byte keeps kanji mode", {0x82, 0xA0, 0x80, 0x82, 0xA2},
         {ESC, '$', 'B', 0x24, 0x22, 0x24, 0x24, ESC, '(', 'B'}, false},
        {"user-defined character dropped", {0x41, 0xF0, 0x40, 0x42}, {0x41, 0x42}, false},
        {"IBM extension dropped", {0x41, 0xFA, 0x9F, 0x42}, {0x41, 0x42}, false},
        {"user-defined lead at the end", {0x41, 0xF5}, {0x41}, false},
    };
    for (const Case& c : cases) {
        bool whole = !c.whole;
        EXPECT_EQ(toIso2022(c.input, &whole), c.expected) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
    }
}

// A null pointer with a count of 5 and a real byte with a count of zero both return true in each
// direction; the buffer keeps only its one byte 'x'.
TEST(JapaneseTest, NullOrEmptyInputAppendsNothing) {
    const unsigned char byte = 0x41;
    DataBuffer out;
    out.appendByte('x');
    Japanese japanese;
    EXPECT_TRUE(japanese.iso2022ToShiftJis(nullptr, 5, out));
    EXPECT_TRUE(japanese.iso2022ToShiftJis(&byte, 0, out));
    EXPECT_TRUE(japanese.shiftJisToIso2022(nullptr, 5, out));
    EXPECT_TRUE(japanese.shiftJisToIso2022(&byte, 0, out));
    EXPECT_EQ(out.getSize(), 1u);
}

TEST(JapaneseTest, AllOfJis0208MatchesPython) {
    // The script prints one line with two hex fields: all the codes in Shift_JIS, then the same
    // text in ISO-2022-JP.
    const auto records = pythonRecords(kAllJis0208);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 2u);
    const Bytes& shiftJis = records[0][0];
    const Bytes& iso2022 = records[0][1];
    // 6879 two-byte codes decode to one character each, so the Shift_JIS text is twice that many
    // bytes.
    EXPECT_EQ(shiftJis.size(), 2u * 6879);
    bool decodedWhole = false;
    bool encodedWhole = false;
    EXPECT_EQ(toShiftJis(iso2022, &decodedWhole), shiftJis);
    EXPECT_EQ(toIso2022(shiftJis, &encodedWhole), iso2022);
    // Both directions must reproduce Python's bytes exactly with nothing dropped.
    EXPECT_TRUE(decodedWhole);
    EXPECT_TRUE(encodedWhole);
}

// Random lines of ASCII, kana and kanji, with half-width katakana (ESC ( I) and JIS X 0212
// characters; the expected Shift_JIS has no JIS X 0212 characters, since they have no form there,
// and the third field says whether the text kept all of its characters (01) or not (00).
TEST(JapaneseTest, DecodesPythonEncodedText) {
    // Forty rounds over three codecs. The supplement set holds the JIS X 0212 characters that
    // Shift_JIS cannot encode. plain is the text with those removed, which is what the converter
    // should return.
    const auto records = pythonRecords(R"(
import random
rng = random.Random(2105)
kanji = []
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)):
    for trail in range(0x40, 0xFD):
        try:
            kanji.append(bytes([lead, trail]).decode('shift_jis'))
        except UnicodeDecodeError:
            pass
kana = [chr(c) for c in range(0xFF61, 0xFFA0)]
supplement = set()
for row in range(0x21, 0x7F):
    for cell in range(0x21, 0x7F):
        try:
            c = (b'\x1b$(D' + bytes([row, cell])).decode('iso2022_jp_1')
        except UnicodeDecodeError:
            continue
        try:
            c.encode('shift_jis')
        except UnicodeEncodeError:
            supplement.add(c)
ascii = [chr(c) for c in range(0x20, 0x7F)] + ['\r\n', '\n']
for round in range(40):
    for codec, extra in (('iso2022_jp', []), ('iso2022_jp_ext', kana), ('iso2022_jp_1', sorted(supplement))):
        pools = [ascii, kanji] + ([extra] if extra else [])
        chars = [rng.choice(rng.choice(pools)) for _ in range(rng.randrange(1, 80))]
        text = ''.join(chars)
        plain = ''.join(c for c in chars if c not in supplement)
        print(text.encode(codec).hex(), plain.encode('shift_jis').hex() or '-', '01' if plain == text else '00')
)");
    // 40 rounds times three codecs gives 120 lines.
    ASSERT_EQ(records.size(), 120u);
    int partial = 0;
    for (const auto& record : records) {
        ASSERT_EQ(record.size(), 3u);
        bool whole = false;
        EXPECT_EQ(toShiftJis(record[0], &whole), record[1]) << "input " << hex(record[0]);
        // The third field is one byte, 01 when no character was removed and 00 otherwise.
        EXPECT_EQ(whole, record[2] == Bytes{1}) << "input " << hex(record[0]);
        partial += record[2] == Bytes{0};
    }
    // At least one random line must have held a JIS X 0212 character, so the false path is
    // exercised.
    EXPECT_GT(partial, 0);
}

TEST(JapaneseTest, EncodedTextDecodesWithIconv) {
    // Only pairs that decode to one character under both cp932 and shift_jis are drawn, so every
    // code has a standard JIS form and no drop is expected.
    const auto records = pythonRecords(R"(
import random
rng = random.Random(50220)
codes = []
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)):
    for trail in range(0x40, 0xFD):
        try:
            if len(bytes([lead, trail]).decode('cp932')) == 1:
                bytes([lead, trail]).decode('shift_jis')
                codes.append(bytes([lead, trail]))
        except UnicodeDecodeError:
            pass
ascii = [bytes([c]) for c in range(0x20, 0x7F)] + [b'\r\n', b'\n']
for round in range(30):
    pieces = [rng.choice(rng.choice((ascii, codes))) for _ in range(rng.randrange(1, 400))]
    print(b''.join(pieces).hex())
)");
    ASSERT_EQ(records.size(), 30u);
    for (const auto& record : records) {
        ASSERT_EQ(record.size(), 1u);
        const Bytes& shiftJis = record[0];
        bool whole = false;
        // glibcConvert returns no value when iconv refuses the input, which the ASSERT below
        // reports.
        const auto decoded = glibcConvert(toIso2022(shiftJis, &whole), "ISO-2022-JP", "SHIFT_JIS");
        EXPECT_TRUE(whole) << hex(shiftJis);
        ASSERT_TRUE(decoded.has_value()) << "iconv refused the encoding of " << hex(shiftJis);
        EXPECT_EQ(*decoded, shiftJis);
    }
}

TEST(JapaneseTest, EncoderWritesOnlySevenBitBytes) {
    std::mt19937 rng(932);
    for (int round = 0; round < 200; ++round) {
        // Up to 299 random bytes per round, mostly invalid Shift_JIS. Whatever is dropped, no
        // output byte may have its high bit set.
        Bytes input(rng() % 300);
        for (auto& byte : input) byte = static_cast<unsigned char>(rng());
        for (unsigned char byte : toIso2022(input)) ASSERT_LT(byte, 0x80) << "input " << hex(input);
    }
}

// Python gives each half-width katakana's compatibility form, and the composed form of a kana
// followed by a mark when one exists; code page 932 must hold the result for us to produce it.
TEST(JapaneseTest, WidenKatakanaMatchesUnicodeCompatibilityForms) {
    // For each half-width byte A1 to DF, the script prints the cp932 code of the widened form and
    // of the composed forms with a voiced and with a semi-voiced mark, or - when the form is not
    // one character cp932 holds. The marks DE and DF themselves map to the spacing U+309B and
    // U+309C instead of their NFKC form.
    const auto records = pythonRecords(R"(
import unicodedata
def code(text):
    try:
        return text.encode('cp932').hex() if len(text) == 1 else '-'
    except UnicodeEncodeError:
        return '-'
spacing = {0xDE: '\u309b', 0xDF: '\u309c'}
for byte in range(0xA1, 0xE0):
    kana = bytes([byte]).decode('cp932')
    plain = spacing.get(byte, unicodedata.normalize('NFKC', kana))
    voiced = unicodedata.normalize('NFKC', kana + '\uff9e')
    semi = unicodedata.normalize('NFKC', kana + '\uff9f')
    print(code(plain), code(voiced), code(semi))
)");
    // One line per half-width katakana byte, 63 in all.
    ASSERT_EQ(records.size(), 0xDFu - 0xA1u + 1);
    Japanese japanese;
    for (unsigned kana = 0xA1; kana <= 0xDF; ++kana) {
        const auto& record = records[kana - 0xA1];
        ASSERT_EQ(record.size(), 3u);
        // The plain widened form must always be a two-byte cp932 code.
        ASSERT_EQ(record[0].size(), 2u);
        const struct {
            unsigned char mark;
            Bytes composed;
        } marks[] = {{0x41, {}}, {0xDE, record[1]}, {0xDF, record[2]}};
        for (const auto& [mark, composed] : marks) {
            unsigned char lead = static_cast<unsigned char>(kana);
            unsigned char trail = 0;
            // widenKatakana gets the following bytes and their count, rewrites lead and trail in
            // place, and returns how many following bytes it consumed.
            const int used = japanese.widenKatakana(&mark, 1, &lead, &trail);
            const Bytes& expected = composed.empty() ? record[0] : composed;
            EXPECT_EQ(used, composed.empty() ? 0 : 1) << std::hex << kana << " + " << int(mark);
            EXPECT_EQ((Bytes{lead, trail}), expected) << std::hex << kana << " + " << int(mark);
        }
    }
}

TEST(JapaneseTest, WidenKatakanaLooksOnlyAtWhatItIsGiven) {
    Japanese japanese;
    const unsigned char voiced = 0xDE;
    unsigned char lead = 0xB6;
    unsigned char trail = 0;
    // A count of zero keeps the mark from being read: B6 still widens alone to 83 4A, and 0 is
    // returned.
    EXPECT_EQ(japanese.widenKatakana(&voiced, 0, &lead, &trail), 0);
    EXPECT_EQ((Bytes{lead, trail}), (Bytes{0x83, 0x4A}));
    lead = 0xB6;
    // A null pointer for the following bytes acts like a count of zero.
    EXPECT_EQ(japanese.widenKatakana(nullptr, 1, &lead, &trail), 0);
    EXPECT_EQ((Bytes{lead, trail}), (Bytes{0x83, 0x4A}));

    // Not a half-width katakana: nothing to widen.
    for (unsigned char other : {0x41, 0xA0, 0xE0}) {
        lead = other;
        trail = 0x55;
        // Bytes outside half-width katakana (41, A0, E0) return 0, keep their lead, and have trail
        // set to 0 rather than left at 0x55.
        EXPECT_EQ(japanese.widenKatakana(&voiced, 1, &lead, &trail), 0);
        EXPECT_EQ((Bytes{lead, trail}), (Bytes{other, 0}));
    }
    // A null lead or trail pointer returns 0.
    EXPECT_EQ(japanese.widenKatakana(&voiced, 1, nullptr, &trail), 0);
    EXPECT_EQ(japanese.widenKatakana(&voiced, 1, &lead, nullptr), 0);
}
