// EncodingConvertTest.cpp: the conversion hub: byte-order marks and odd lengths, the special
// pages around the pivot, Mac Arabic reordering, the by-name and ANSI entry points, and random
// text through the Unicode forms against Python's codecs.
#include "charset/EncodingConvert.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "charset/tests/UnicodeCodecsReference.h"
#include "core/DataBuffer.h"
#include "platform/CodePages.h"

using namespace unicode_test;

namespace {

// One conversion expectation: the source and target code pages, the input and the expected output
// as space-separated hex bytes, the expected return value, and a note that is printed when a check
// fails.
struct HubCase {
    int source;
    int target;
    std::string input;
    // The output is checked even when ok is false, so each case also pins what a failing
    // conversion leaves in the buffer; an empty string means nothing was written.
    std::string output;
    bool ok;
    const char* note;
};

// Each case gets a new EncodingConvert and an empty DataBuffer, so nothing from an earlier case
// carries over.
void expectCase(const HubCase& c) {
    EncodingConvert convert;
    const Bytes input = fromHex(c.input);
    DataBuffer out;
    // The byte count is passed as int64_t to match the converter's signature; convert appends to
    // out, which is empty here.
    const bool ok = convert.convert(c.source, c.target, input.data(), int64_t(input.size()), out);
    // Bytes and flag are checked separately, so a case that writes the right bytes but returns the
    // wrong flag still fails, and the reverse.
    EXPECT_EQ(hex(bytesOf(out)), c.output)
        << c.source << " -> " << c.target << ": " << c.input << " (" << c.note << ")";
    EXPECT_EQ(ok, c.ok) << c.source << " -> " << c.target << ": " << c.input << " (" << c.note << ")";
}

// Byte-order marks are only removed when the pages differ: 65001 to 65001 keeps EF BB BF. For a
// UTF-16 source, a mark sets the byte order for the rest of the input on either page, so 1201 with
// FF FE 41 00 reads U+0041 little-endian. An odd last byte is dropped from whole units, and the
// table shows per leg whether that makes the result false (1200 to 65001 versus 1200 to 1252 with
// 41 00 42). The UTF-32 pages have no mark handling, so FF FE 00 00 travels as U+FEFF and is
// written as EF BB BF.
TEST(ConvertHub, ByteOrderMarksAndOddLengths) {
    const HubCase cases[] = {
        {65001, 65001, "EF BB BF 41", "EF BB BF 41", true, "same page: the mark stays"},
        {65001, 1200, "EF BB BF 41", "41 00", true, "the UTF-8 mark is dropped"},
        {65001, 1200, "EF BB BF", "", true, "only a mark"},
        {65001, 1252, "EF BB BF C3 A9", "E9", true, "mark dropped before two legs"},
        {1200, 65001, "FE FF 00 41", "41", true, "FE FF switches to big-endian"},
        {1200, 65001, "FF FE 41 00", "41", true, "FF FE keeps little-endian"},
        {1201, 65001, "00 41", "41", true, "big-endian without a mark"},
        {1201, 65001, "FF FE 41 00", "41", true, "FF FE switches 1201 to little-endian"},
        {1201, 65001, "FE FF 00 41", "41", true, "FE FF on 1201"},
        {1200, 65001, "FF FE", "", true, "only a mark"},
        {1200, 1252, "41", "", false, "one byte of UTF-16LE"},
        {1200, 65001, "41", "", false, "one byte of UTF-16LE"},
        {1201, 1252, "41", "", true, "one byte of UTF-16BE"},
        {1201, 65001, "00", "", true, "one byte of UTF-16BE"},
        {1200, 1201, "41 00 42 00", "00 41 00 42", true, "swapped"},
        {1200, 1201, "41 00 42 00 43", "00 41 00 42", true, "an odd last byte is dropped"},
        {1201, 1200, "00 41 00 42 00", "41 00 42 00", true, "an odd last byte is dropped"},
        {1200, 1201, "FE FF 00 41", "00 41", true, "a big-endian marked text stays big-endian"},
        {1200, 1200, "FE FF 00 41", "FE FF 00 41", true, "same page: unchanged"},
        {1201, 1200, "FF FE 41 00 42", "41 00", true, "little-endian after the mark, whole units"},
        {1200, 65001, "41 00 42", "41", false, "the encode leg reports the odd byte"},
        {1200, 1252, "41 00 42", "41", true, "the table leg ignores an odd last byte"},
        {65005, 65001, "FF FE 00 00 41 00 00 00", "EF BB BF 41", true, "UTF-32 has no mark handling"},
        {65006, 65001, "00 00 00 41 00", "41", true, "trailing bytes of UTF-32BE are dropped"},
        {65006, 65001, "00 00 41", "", true, "fewer than four bytes of UTF-32BE"},
        {65005, 65001, "41 00", "", false, "fewer than four bytes of UTF-32LE"},
        {65005, 65001, "41 00 00 00 42", "41", true, "trailing bytes of UTF-32LE are ignored"},
    };
    // EXPECT rather than ASSERT inside expectCase, so every case runs and reports its own note.
    for (const HubCase& c : cases) expectCase(c);
}

// Worked UTF-7 case: U+00E9 is the bits 00000000 11101001, split into six-bit groups 000000 001110
// 1001(00), which gives A O k, hence +AOk-. Undecodable input (1252 byte 0x81 to UTF-7) and an
// unencodable character (U+0100 to 28591) both write nothing and return false. A 932 target keeps
// 82 A0 for U+3042 and returns false for U+1F600. Same-page 1252 copies 81 8D and returns true.
TEST(ConvertHub, DocumentedCases) {
    const HubCase cases[] = {
        {65001, 65005, "E2 82 AC", "AC 20 00 00", true, "UTF-32LE"},
        {65001, 65006, "E2 82 AC", "00 00 20 AC", true, "UTF-32BE"},
        {1252, 65000, "41 81", "", false, "an undecodable byte: nothing written"},
        {1200, 65000, "E9 00", "2B 41 4F 6B 2D", true, "+AOk-"},
        {65001, 28591, "C4 80", "", false, "U+0100 has no 28591 code"},
        {65001, 28591, "E2 82 AC", "80", true, "the euro at 0x80"},
        {1252, 12345, "41", "", false, "unknown target"},
        {1252, 1252, "81 8D", "81 8D", true, "same page: copied"},
        {932, 65001, "82 A0 41", "E3 81 82 41", true, "Shift_JIS"},
        {65001, 932, "E3 81 82 F0 9F 98 80", "82 A0", false, "no code for a character above U+FFFF"},
        {949, 1361, "B0 A1", "88 61", true, "two table legs"},
        {1252, 65001, "", "", true, "no input"},
    };
    for (const HubCase& c : cases) expectCase(c);
}

// A step that drops a character makes the conversion false, whichever leg it was in.
TEST(ConvertHub, DroppedCharactersAlwaysReportFalse) {
    // In each row the output shows which characters survived and the flag shows whether a drop was
    // reported. Byte 0x98 is skipped while decoding 1251, yet the result is still false. UTF-7
    // +AOl- gives A O l, bits 000000 001110 100101: the first sixteen are 0x00E9, written as C3
    // A9, but the two leftover bits 01 are not zero, so the result is false. A lone high surrogate
    // becomes U+FFFD (FD FF 00 00) and the result stays true, as it does when UTF-8 skips FF.
    const HubCase cases[] = {
        {1251, 1252, "41 98 42", "41 42", false, "0x98 has no 1251 mapping; the decode leg counts"},
        {1251, 1252, "41 42", "41 42", true, "nothing dropped"},
        {1252, 1201, "41 81 42", "00 41 00 42", false, "the UTF-16BE target reports the decode leg"},
        {12345, 1252, "41", "", false, "an unknown source page"},
        {12345, 65001, "41", "", false, "an unknown source page"},
        {12345, 1200, "41", "", false, "an unknown source page, one leg"},
        {1252, 50220, "41 81", "41", false, "the ISO-2022-JP target reports the decode leg"},
        {65000, 65001, "2B 41 4F 6C 2D", "C3 A9", false, "UTF-7 with non-zero pad bits breaks a rule"},
        {65005, 65001, "00 F6 01 00", "F0 9F 98 80", true, "U+1F600 survives from UTF-32"},
        {65006, 1200, "00 01 F6 00", "3D D8 00 DE", true, "U+1F600 as a surrogate pair"},
        {65001, 65006, "F0 9F 98 80", "00 01 F6 00", true, "U+1F600 to UTF-32BE"},
        {1200, 65005, "3D D8 00 DE", "00 F6 01 00", true, "a pair to UTF-32"},
        {1200, 65005, "3D D8 41 00", "FD FF 00 00 41 00 00 00", true, "a lone surrogate becomes U+FFFD"},
        {65001, 65001, "C3", "C3", true, "same page: copied as it is"},
        {65001, 1200, "41 FF 42", "41 00 42 00", true, "UTF-8 decoding skips and stays true"},
    };
    // Unknown source pages fail on every target, including the one-leg 1200 case, and write
    // nothing.
    for (const HubCase& c : cases) expectCase(c);
}

// Code page 10004 is checked through its UTF-16LE output. B1 and B2 decode to the ASCII digits 1
// and 2, and a run of them is written reversed (32 00 31 00). A run ends at a control such as 0A,
// at a left-to-right byte such as 41, or at the end of the input. A single byte is not reordered,
// and C7 C8 and the space are not joined into the digit run.
TEST(ConvertHub, MacArabicReordering) {
    EncodingConvert convert;
    DataBuffer a0;
    const unsigned char byteA0 = 0xA0;
    // The expected unit for 0x81 is taken from decoding 0xA0 here rather than written out, so the
    // case only asserts that both bytes decode to the same unit; ASSERT stops the test before any
    // case is built on an empty string.
    ASSERT_TRUE(convert.decodeToUtf16(10004, &byteA0, 1, a0));
    const std::string unitOfA0 = hex(bytesOf(a0));
    const HubCase cases[] = {
        {10004, 1200, "B1 B2", "32 00 31 00", true, "digits mapped to ASCII, the run of two reversed"},
        {10004, 1200, "81", unitOfA0, true, "0x81 is read as 0xA0"},
        {10004, 1200, "41 B1 42", "41 00 31 00 42 00", true, "a single right-to-left byte stays"},
        {10004, 1200, "C7 C8 20 B1 B2", "27 06 28 06 20 00 32 00 31 00", true, "only set bytes form runs"},
        {10004, 1200, "B1 B2 B3 0A B4 B5", "33 00 32 00 31 00 0A 00 35 00 34 00", true, "a control ends a run"},
        {10004, 1200, "B1 B2 41", "32 00 31 00 41 00", true, "run closed by a left-to-right byte"},
        {10004, 10004, "B1 B2", "B1 B2", true, "same page: untouched"},
    };
    for (const HubCase& c : cases) expectCase(c);
}

// By-name entry points: known names convert like their page numbers. Both "ISO-8859-1" and
// "iso-8859-1" are accepted. Every failing lookup must leave its buffer empty.
TEST(ConvertHub, NamesAndTheAnsiPage) {
    EncodingConvert convert;
    const Bytes text = {'c', 'a', 'f', 0xE9};
    const std::string utf8 = "63 61 66 C3 A9";
    DataBuffer out;
    EXPECT_TRUE(convert.convertByNames("windows-1252", "utf-8", text.data(), 4, out));
    EXPECT_EQ(hex(bytesOf(out)), utf8);
    // A null name, an unknown name on either side and a one-letter name each return false before
    // anything is appended; the null case prints as "null".
    for (auto [source, target] : std::vector<std::pair<const char*, const char*>>{
             {"no-such-charset", "utf-8"}, {"windows-1252", "no-such-charset"}, {nullptr, "utf-8"}, {"x", "utf-8"}}) {
        DataBuffer none;
        EXPECT_FALSE(convert.convertByNames(source, target, text.data(), 4, none)) << (source ? source : "null");
        EXPECT_EQ(none.getSize(), 0u);
    }
    DataBuffer from, to;
    EXPECT_TRUE(convert.convertFromCharsetName("ISO-8859-1", 65001, text.data(), 4, from));
    EXPECT_EQ(hex(bytesOf(from)), utf8);
    const Bytes utf8Bytes = fromHex(utf8);
    EXPECT_TRUE(convert.convertToCharsetName(65001, "iso-8859-1", utf8Bytes.data(), 5, to));
    EXPECT_EQ(hex(bytesOf(to)), "63 61 66 E9");
    DataBuffer unknownFrom, unknownTo;
    EXPECT_FALSE(convert.convertFromCharsetName("bogus", 65001, text.data(), 4, unknownFrom));
    EXPECT_FALSE(convert.convertToCharsetName(65001, "bogus", utf8Bytes.data(), 5, unknownTo));
    // The sum is zero only if neither failed call appended anything.
    EXPECT_EQ(unknownFrom.getSize() + unknownTo.getSize(), 0u);

    // The ANSI page is global platform state. It is saved here and restored after the loop, so
    // later tests see the original page.
    const int saved = platform::ansiCodePage();
    // The UTF-8 "café" is converted into each ANSI page. 1252 and 1250 both hold é as E9. 1251 has
    // no é, so it is dropped and convertToAnsi returns false, while the trip back from the
    // remaining "caf" returns true.
    for (auto [ansi, expected] : std::vector<std::pair<int, std::string>>{{1252, "63 61 66 E9"}, {1250, "63 61 66 E9"},
                                                                          {1251, "63 61 66"}}) {
        platform::setAnsiCodePage(ansi);
        DataBuffer ansiText, back;
        EXPECT_EQ(convert.convertToAnsi(65001, utf8Bytes.data(), 5, ansiText), ansi != 1251) << ansi;
        EXPECT_EQ(hex(bytesOf(ansiText)), expected) << ansi;
        // convertFromAnsi reads with the ANSI page set for this round, so it reverses the
        // conversion just made.
        EXPECT_TRUE(convert.convertFromAnsi(65001, ansiText.getData(), ansiText.getSize(), back)) << ansi;
        EXPECT_EQ(hex(bytesOf(back)), ansi == 1251 ? "63 61 66" : utf8) << ansi;
    }
    platform::setAnsiCodePage(saved);
}

// convert appends to whatever the buffer already holds, so "ab" stays in front of C3 A9. A
// negative count returns false on both convert and convertViaUtf16. A null pointer with a positive
// count returns true. The final hex check shows that none of these three calls appended anything.
TEST(ConvertHub, AppendsAndRefusesNegativeCounts) {
    EncodingConvert convert;
    DataBuffer out;
    ASSERT_TRUE(out.append("ab", 2));
    const Bytes text = {0xE9};
    EXPECT_TRUE(convert.convert(1252, 65001, text.data(), 1, out));
    EXPECT_EQ(hex(bytesOf(out)), "61 62 C3 A9");
    EXPECT_FALSE(convert.convert(1252, 65001, text.data(), -1, out));
    EXPECT_FALSE(convert.convertViaUtf16(1252, 65001, text.data(), -1, out));
    EXPECT_TRUE(convert.convert(1252, 65001, nullptr, 10, out));
    EXPECT_EQ(hex(bytesOf(out)), "61 62 C3 A9");
}

// ---- Random text through the Unicode forms, against Python ----

struct UnicodePage {
    // The page number handed to EncodingConvert.
    int page;
    // The name of the Python codec that writes the same form, used to build the expected bytes.
    const char* codec;
};

// Six Unicode forms; the random test converts each into each, 36 pairs, including the six
// same-page copies.
const UnicodePage kUnicodePages[] = {{65001, "utf-8"},     {1200, "utf-16-le"},  {1201, "utf-16-be"},
                                     {65005, "utf-32-le"}, {65006, "utf-32-be"}, {65000, "utf-7"}};

TEST(ConvertHub, RandomTextThroughUnicodeFormsMatchesPython) {
    // A fixed seed, so a failing text can be reproduced.
    std::mt19937 rng(65001);
    std::vector<uint32_t> text = {'A'};  // no leading U+FEFF, which would read as a mark
    // 3000 code points drawn from ranges that cover every UTF-8 length, a block inside the
    // supplementary planes, and the controls tab to CR.
    const std::vector<uint32_t> more = randomText(
        rng, 3000, {{0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xFFFD}, {0x10000, 0x10FFFF}, {0x1F300, 0x1F6FF}, {9, 13}});
    text.insert(text.end(), more.begin(), more.end());
    const Bytes utf32 = utf32le(text);
    std::map<int, Bytes> forms;
    // Python transcodes the one UTF-32LE text into every form, so all the expected forms hold the
    // same characters.
    for (const UnicodePage& p : kUnicodePages) forms[p.page] = pythonTranscode("utf-32-le", p.codec, utf32);

    EncodingConvert convert;
    for (const UnicodePage& source : kUnicodePages) {
        for (const UnicodePage& target : kUnicodePages) {
            const Bytes& input = forms[source.page];
            DataBuffer out;
            const bool ok = convert.convert(source.page, target.page, input.data(), int64_t(input.size()), out);
            EXPECT_TRUE(ok) << source.codec << " -> " << target.codec;
            // From another page into UTF-7, the output is read back by Python and compared with
            // the original UTF-32LE text. UTF-7 to UTF-7 is a same-page copy and falls to the
            // exact comparison.
            if (target.page == 65000 && source.page != 65000) {
                // UTF-7 leaves some choices to the encoder: compare what Python reads back.
                EXPECT_TRUE(pythonTranscode("utf-7", "utf-32-le", bytesOf(out)) == utf32)
                    << source.codec << " -> utf-7";
            } else {
                EXPECT_TRUE(bytesOf(out) == forms[target.page]) << source.codec << " -> " << target.codec;
            }
        }
    }
}

// ---- ISO-2022 around the pivot, against Python ----

TEST(ConvertHub, Iso2022AgainstPython) {
    // The sample texts are held as UTF-8 bytes, with ASCII and a CR LF between the runs, so each
    // ISO-2022 form has to switch character sets and back.
    const std::string japanese =
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e ABC \xe3\x81\x8b\xe3\x81\xaa\r\n\xe3\x82\xab\xe3\x83\x8a";
    const std::string korean = "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 ABC \xea\xb0\x80\r\n\xeb\x82\x98";
    const struct {
        int page;
        const char* codec;
        std::string utf8;
    } cases[] = {{50220, "iso2022_jp", japanese}, {50221, "iso2022_jp", japanese}, {50222, "iso2022_jp", japanese},
                 {50225, "iso2022_kr", korean}};
    EncodingConvert convert;
    for (const auto& c : cases) {
        const Bytes utf8 = bytesOf(c.utf8);
        DataBuffer encoded;
        EXPECT_TRUE(convert.convert(65001, c.page, utf8.data(), int64_t(utf8.size()), encoded)) << c.page;
        // Encoding is judged by what Python reads back. Decoding, below, takes Python's own
        // encoding and must return the original UTF-8 byte for byte.
        EXPECT_TRUE(pythonTranscode(c.codec, "utf-8", bytesOf(encoded)) == utf8)
            << c.page << ": " << hex(bytesOf(encoded));
        const Bytes theirs = pythonTranscode("utf-8", c.codec, utf8);
        DataBuffer decoded;
        EXPECT_TRUE(convert.convert(c.page, 65001, theirs.data(), int64_t(theirs.size()), decoded)) << c.page;
        EXPECT_TRUE(bytesOf(decoded) == utf8) << c.page << ": " << hex(bytesOf(decoded));
    }
    // ISO-2022 input that yields nothing converts to nothing.
    const Bytes escapeOnly = {0x1B, 0x24, 0x42};
    DataBuffer none;
    // ESC $ B alone selects a set but carries no character, so the result is true and nothing is
    // written.
    EXPECT_TRUE(convert.convert(50220, 65001, escapeOnly.data(), 3, none));
    EXPECT_EQ(none.getSize(), 0u);
}

// Characters that the seven-bit forms cannot carry, and pairs that their input cuts or holds in a
// set without a table page, are dropped, and the conversion says so; escape sequences and shifts
// are not text. Python, converting strictly, refuses exactly the cases that report false.
TEST(ConvertHub, Iso2022DropsReportFalse) {
    // 1B 24 29 43 is the KS C 5601 designator, written ahead of any text even when the only
    // character after it is dropped. Shifts 0E and 0F surround each pair, so U+AC00 travels as 0E
    // 30 21 0F. Cut or JIS X 0212 pairs on input keep the characters around them and make the
    // result false.
    const HubCase cases[] = {
        {65001, 50225, "EA B0 82", "1B 24 29 43", false, "U+AC02 lies outside KS C 5601"},
        {65001, 50225, "41 EA B0 82 42", "1B 24 29 43 41 42", false, "a dropped character between ASCII"},
        {65001, 50225, "41 EA B0 80 42", "1B 24 29 43 41 0E 30 21 0F 42", true, "U+AC00 is in KS C 5601"},
        {65001, 50220, "E2 85 B0", "", false, "U+2170 is an IBM extension of code page 932"},
        {65001, 50220, "EE 80 80", "", false, "U+E000 is a user-defined character of code page 932"},
        {65001, 50221, "41 E2 85 B0 42", "41 42", false, "50221 drops alike"},
        {65001, 50222, "EE 80 80 41", "41", false, "50222 drops alike"},
        {65001, 50220, "41 E3 81 82 42", "41 1B 24 42 24 22 1B 28 42 42", true, "JIS X 0208 travels"},
        {50220, 65001, "41 1B 24 28 44 30 21 1B 28 42 42", "41 42", false, "a JIS X 0212 pair is skipped"},
        {50221, 65001, "1B 24 28 44 30 21 1B 24 42 24 22", "E3 81 82", false, "JIS X 0212, then JIS X 0208"},
        {50220, 65001, "1B 24 42 24 22 24", "E3 81 82", false, "a pair cut by the end"},
        {50222, 65001, "1B 24 42 24", "", false, "only half a pair"},
        {50220, 65001, "1B 24 42 24 22 1B 28 42 41", "E3 81 82 41", true, "a whole pair"},
        {50220, 65001, "1B 24 42 1B 28 42", "", true, "escape sequences only"},
        {50225, 65001, "1B 24 29 43 0E 30 21 30", "EA B0 80", false, "a shifted pair cut by the end"},
        {50225, 65001, "1B 24 29 43 0E 30 21 0F 41", "EA B0 80 41", true, "a whole shifted pair"},
        {50225, 65001, "1B 24 29 43 0E 0F", "", true, "designator and shifts only"},
        {50225, 50220, "1B 24 29 43 0E 30 21 0F", "", false, "hangul has no ISO-2022-JP form"},
    };
    // 50220 to 50222 all map to iso2022_jp, so Python judges every Japanese page the same way.
    const std::map<int, std::string> codecs = {
        {65001, "utf-8"}, {50220, "iso2022_jp"}, {50221, "iso2022_jp"}, {50222, "iso2022_jp"}, {50225, "iso2022_kr"}};
    for (const HubCase& c : cases) {
        expectCase(c);
        bool converted = false;
        // converted records whether Python's strict conversion succeeded; it must agree with the
        // expected flag in every case, true or false.
        const Bytes theirs = pythonTranscode(codecs.at(c.source), codecs.at(c.target), fromHex(c.input), &converted);
        EXPECT_EQ(converted, c.ok) << "Python on " << c.input << " (" << c.note << ")";
        // Python places the ISO-2022-KR designator differently, so ISO-2022 output is compared
        // by what Python reads back.
        if (c.ok && c.target == 65001) {
            // For a UTF-8 target, Python's own output must equal the expected bytes exactly.
            EXPECT_EQ(hex(theirs), c.output) << c.note;
        }
        if (c.ok && c.target != 65001) {
            // For an ISO-2022 target, Python reads the expected output back to UTF-8, which must
            // give the input.
            EXPECT_EQ(hex(pythonTranscode(codecs.at(c.target), "utf-8", fromHex(c.output))), c.input) << c.note;
        }
    }
}

// EUC-JP's three-byte codes (0x8F and two bytes from A1-FE, JIS X 0212) have no table here. Each
// is one character without a mapping: dropped whole, with the conversion false, never read as the
// JIS X 0208 character its last two bytes would make. Every way out of the page is checked: to
// UTF-8, to UTF-16 and through the pivot to another table page.
TEST(ConvertHub, EucJpThreeByteCodesAreDroppedWhole) {
    // The expected text is written once, in UTF-8; the loop derives the UTF-16 and Shift_JIS
    // expectations from it.
    struct EucCase {
        std::string input;
        // In 8F 8E B1, the 8E B1 after 0x8F is kept as half-width katakana, written as EF BD B1.
        std::string text;  // the UTF-8 text that remains
        bool ok;
        const char* note;
    };
    const EucCase cases[] = {
        {"A4 A2 8F B0 A1 A4 A4", "E3 81 82 E3 81 84", false, "U+4E02 between two kana"},
        {"A4 A2 8F B0 A1", "E3 81 82", false, "a three-byte code at the end"},
        {"A4 A2 8F B0", "E3 81 82", false, "cut short: 0x8F and one byte"},
        {"A4 A2 8F", "E3 81 82", false, "cut short: 0x8F alone"},
        {"8F B0 41 A4 A2", "41 E3 81 82", false, "a code broken by ASCII keeps the ASCII"},
        {"8F 8E B1", "EF BD B1", false, "0x8F before a half-width katakana keeps it"},
        {"A4 A2 8E B1 A4 A4", "E3 81 82 EF BD B1 E3 81 84", true, "two-byte codes are untouched"},
    };
    // Converts the remaining UTF-8 text to UTF-16LE with a new converter; its flag is not used,
    // only the bytes.
    auto utf16Of = [](const std::string& utf8) {
        const Bytes bytes = fromHex(utf8);
        DataBuffer out;
        EncodingConvert().convert(65001, 1200, bytes.data(), int64_t(bytes.size()), out);
        return hex(bytesOf(out));
    };
    // The same for Shift_JIS, so the 932 expectation passes through the converter's own 932
    // encoder.
    auto shiftJisOf = [](const std::string& utf8) {
        const Bytes bytes = fromHex(utf8);
        DataBuffer out;
        EncodingConvert().convert(65001, 932, bytes.data(), int64_t(bytes.size()), out);
        return hex(bytesOf(out));
    };
    for (const EucCase& c : cases) {
        // Each case is checked on three ways out of 51932, and all three must report the same
        // flag.
        expectCase({51932, 65001, c.input, c.text, c.ok, c.note});
        expectCase({51932, 1200, c.input, utf16Of(c.text), c.ok, c.note});
        expectCase({51932, 932, c.input, shiftJisOf(c.text), c.ok, c.note});
    }
}

// The same code across the boundary of the pieces that a long text is converted in.
TEST(ConvertHub, EucJpThreeByteCodeAcrossAPieceBoundary) {
    // With 16381 to 16384 'a' bytes first, 0x8F sits at offsets 16381 to 16384, so the three-byte
    // code falls on each side of offset 16384 in turn.
    for (size_t before : {16381u, 16382u, 16383u, 16384u}) {
        Bytes input(before, 'a');
        // 8F B0 A1 is the three-byte code; A4 A2 after it is a kana that must survive.
        for (unsigned char b : {0x8F, 0xB0, 0xA1, 0xA4, 0xA2}) input.push_back(b);
        for (int target : {65001, 1200, 932}) {
            DataBuffer out;
            EXPECT_FALSE(EncodingConvert().convert(51932, target, input.data(), int64_t(input.size()), out));
            DataBuffer expected;
            // The expected output is the same text converted without the code, so it holds for
            // every target without writing it out.
            Bytes kept(before, 'a');
            kept.push_back(0xA4);
            kept.push_back(0xA2);
            EncodingConvert().convert(51932, target, kept.data(), int64_t(kept.size()), expected);
            EXPECT_EQ(hex(bytesOf(out)), hex(bytesOf(expected))) << before << " -> " << target;
        }
    }
}

}  // namespace
