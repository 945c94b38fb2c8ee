// ClsCryptTest.cpp: the compressed-string text of the crypt component and its narrow facade.
//
// Round trips run in every encoding mode and in single-byte, UTF-8 and double-byte charsets;
// Python's base64 and bz2 check independently that the default text is base64 of the compressed
// buffer of the text's ANSI bytes. Damaged and foreign texts must fail with an empty result,
// never pass for the empty text.
#include "compression/ClsCrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compression/RkCrypt2.h"
#include "platform/CodePages.h"
#include "testsupport/PythonReference.h"

namespace {

// The expected text for "alice" under default settings. The round trip, algorithm, unknown-mode
// and facade tests all reuse it.
const char* const kAliceVector = "4aeUswUAAABCWmgzMUFZJlNZoOXybgAAAAEAKiQgACGGgZoKG3F3JFOFCQoOXybg";

// Keeps the process ANSI page at `codePage` for one test.
class AnsiPageScope {
public:
    // Saves the current process ANSI page before switching, so the destructor can put it back even
    // when an assertion ends the test early. Under this scope the default charset reads as 1252.
    explicit AnsiPageScope(int codePage) : m_saved(platform::ansiCodePage()) { platform::setAnsiCodePage(codePage); }
    ~AnsiPageScope() { platform::setAnsiCodePage(m_saved); }

private:
    int m_saved;
};

// Returns whatever `out` holds after compressString without checking the call's own result, so a
// failed compress shows up as an empty or unchanged string.
std::string compressUtf8(ClsCrypt& crypt, const std::string& text) {
    XString in, out;
    in.setUtf8(text.c_str());
    crypt.compressString(in, out);
    return out.getUtf8();
}

// The decoded text in UTF-8, with the result in `ok`.
std::string decompressUtf8(ClsCrypt& crypt, const std::string& encoded, bool& ok) {
    XString in, out;
    in.setUtf8(encoded.c_str());
    // Seeds the output with stale text so callers can tell whether decompressString replaced it;
    // the failure cases expect it to end up empty.
    out.setUtf8("left over from before");
    ok = crypt.decompressString(in, out);
    return out.getUtf8();
}

void useCharset(ClsCrypt& crypt, int codePage) {
    Charset charset;
    charset.setByCodePage(codePage);
    // Stops the helper when the Charset does not take the code page, rather than letting the round
    // trip run in some other charset.
    ASSERT_EQ(charset.getCodePage(), codePage);
    crypt.setCharset(charset);
}

// Pins both defaults, base64 mode and the 1252 charset, before checking the exact text in both
// directions.
TEST(ClsCrypt, DefaultSettingsGiveTheKnownTextForAlice) {
    AnsiPageScope ansi(1252);
    ClsCrypt crypt;
    EXPECT_EQ(crypt.getEncodingMode(), ClsCrypt::kEncodingBase64);
    EXPECT_EQ(crypt.getCharset().getCodePage(), 1252);
    EXPECT_EQ(compressUtf8(crypt, "alice"), kAliceVector);
    bool ok = false;
    EXPECT_EQ(decompressUtf8(crypt, kAliceVector, ok), "alice");
    EXPECT_TRUE(ok);
}

struct CharsetText {
    int codePage;
    const char* utf8;
};

// Each entry pairs a code page with UTF-8 text made only of characters that page can hold, because
// the round trip must give back the same text. 65001 also carries a four-byte UTF-8 sequence, and
// 932 and 936 are double-byte pages.
const CharsetText kCharsetTexts[] = {
    {1252, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC 5 \xE2\x80\x94 na\xC3\xAFve caf\xC3\xA9"},
    {65001, "Stra\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\x96"},
    {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! \xD0\x81\xD0\xB6"},
    {932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
          "\xEF\xBD\xB1\xEF\xBD\xB2 abc"},
    {1250, "P\xC5\x99\xC3\xAD\xC5\xA1\x65rn\xC4\x9B \xC5\xBEluou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88"},
    {936, "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB9\xA6\xE7\xAD\xBE"},
};

class ClsCryptRoundTrip : public testing::TestWithParam<int> {};

TEST_P(ClsCryptRoundTrip, TextSurvivesInEveryCharset) {
    for (const CharsetText& entry : kCharsetTexts) {
        // A fresh ClsCrypt for each entry keeps one entry's charset from carrying over into the
        // next.
        ClsCrypt crypt;
        crypt.setEncodingMode(GetParam());
        useCharset(crypt, entry.codePage);
        std::string encoded = compressUtf8(crypt, entry.utf8);
        ASSERT_FALSE(encoded.empty()) << entry.codePage;
        bool ok = false;
        EXPECT_EQ(decompressUtf8(crypt, encoded, ok), entry.utf8) << "code page " << entry.codePage;
        EXPECT_TRUE(ok) << entry.codePage;
    }
}

TEST_P(ClsCryptRoundTrip, EveryByteValueOfTheAnsiPageSurvives) {
    // All 256 byte values (those 1252 defines) make a compressed buffer whose encoded form holds
    // every kind of char the encoders escape.
    AnsiPageScope ansi(1252);
    std::string ansiText;
    // Starts at 1 because the text is passed as a C string and a zero byte would end it early; the
    // five skipped values are the ones 1252 leaves undefined.
    for (int b = 1; b < 256; ++b) {
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) ansiText += static_cast<char>(b);
    }
    ClsCrypt crypt;
    crypt.setEncodingMode(GetParam());
    XString in, encoded, out;
    in.setAnsi(ansiText.c_str());
    crypt.compressString(in, encoded);
    EXPECT_TRUE(crypt.decompressString(encoded, out));
    EXPECT_STREQ(out.getAnsi(), ansiText.c_str());
}

TEST_P(ClsCryptRoundTrip, EmptyTextIsTheEmptyText) {
    ClsCrypt crypt;
    crypt.setEncodingMode(GetParam());
    XString in, out;
    // Compressing the empty text must clear the stale output rather than keep it. Decoding the
    // empty text must succeed with an empty result, unlike the damaged texts further down, which
    // fail.
    out.setUtf8("previous");
    crypt.compressString(in, out);
    EXPECT_STREQ(out.getUtf8(), "");
    bool ok = false;
    EXPECT_EQ(decompressUtf8(crypt, "", ok), "");
    EXPECT_TRUE(ok);
}

// Runs each round trip in modes 1 to 4; the failure table pairs 1 with base64, 2 with
// quoted-printable, 3 with hex and 4 with percent-escaped text. The lambda names the instances
// mode1 to mode4.
INSTANTIATE_TEST_SUITE_P(Modes, ClsCryptRoundTrip, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) { return "mode" + std::to_string(info.param); });

TEST(ClsCrypt, CharactersTheAnsiPageCannotHoldAreDropped) {
    AnsiPageScope ansi(1252);
    ClsCrypt crypt;
    // Characters 1252 holds come back; the two it lacks are dropped with no replacement character,
    // so the spaces around them stay as they were and nothing marks where they stood.
    std::string encoded = compressUtf8(crypt, "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xD0\x96! \xE2\x82\xAC");
    bool ok = false;
    EXPECT_EQ(decompressUtf8(crypt, encoded, ok), "Gr\xC3\xBC\xC3\x9F" "e ! \xE2\x82\xAC");
    EXPECT_TRUE(ok);
}

TEST(ClsCrypt, HexModeIsUpperCaseAndDecodesEitherCase) {
    ClsCrypt crypt;
    crypt.setEncodingMode(ClsCrypt::kEncodingHex);
    std::string encoded = compressUtf8(crypt, "bookmark of a page");
    // Every compressed buffer opens with the same four magic bytes the Python test checks, so hex
    // mode must start with them in upper case; the lower-cased copy then shows decoding accepts
    // either case.
    ASSERT_EQ(encoded.compare(0, 8, "E1A794B3"), 0) << encoded;
    EXPECT_EQ(encoded.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::string lower = encoded;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool ok = false;
    EXPECT_EQ(decompressUtf8(crypt, lower, ok), "bookmark of a page");
    EXPECT_TRUE(ok);
}

TEST(ClsCrypt, UnknownEncodingModesWriteNothingAndReadNothing) {
    // Modes 0 and 7 lie outside 1 to 4. Compress leaves the output untouched, and decompress gives
    // an empty text yet still reports success, which sets these apart from the failing texts
    // below.
    for (int mode : {0, 7}) {
        ClsCrypt crypt;
        crypt.setEncodingMode(mode);
        XString in, out;
        in.setUtf8("alice");
        out.setUtf8("unchanged");
        crypt.compressString(in, out);
        EXPECT_STREQ(out.getUtf8(), "unchanged") << mode;
        bool ok = false;
        EXPECT_EQ(decompressUtf8(crypt, kAliceVector, ok), "") << mode;
        EXPECT_TRUE(ok) << mode;
    }
}

TEST(ClsCrypt, SetAlgorithmNormalisesTheNameAndKeepsTheCanonicalName) {
    const struct {
        const char* name;
        int32_t code;
    } kCases[] = {
        {"Twofish", 4},  {"pki-", 1},         {"des", 2},       {"AES", 2},  {" Blow-Fish\t\r\n", 3},
        {"\xA0none ", 5}, {"NONE", 5},        {"rjindael", 2},  {"", 2},     {nullptr, 2},
        {"blowfish2", 2}, {"p-k-i", 1},       {"Rijndael", 2},
    };
    // Each case first sets none, so a result of 2 proves the new name was applied rather than left
    // over. The cases show case folding, trimming of blanks including byte 0xA0, removal of
    // hyphens, and 2 for empty, null and unrecognised names, while the reported name stays
    // rijndael throughout.
    for (const auto& c : kCases) {
        ClsCrypt crypt;
        crypt.setAlgorithm("none");
        crypt.setAlgorithm(c.name);
        EXPECT_EQ(crypt.getAlgorithmCode(), c.code) << (c.name ? c.name : "(null)");
        EXPECT_STREQ(crypt.getAlgorithmName(), "rijndael");
    }
}

TEST(ClsCrypt, AlgorithmSettingDoesNotChangeTheText) {
    ClsCrypt crypt;
    crypt.setAlgorithm("none");
    // The algorithm setting plays no part in the compressed text: with none set the output is
    // still the default vector.
    EXPECT_EQ(compressUtf8(crypt, "alice"), kAliceVector);
}

// Replaces the char at `index` with 'A', or with 'B' when it already is 'A', so the text always
// changes there while staying inside the base64 alphabet.
std::string withByteChanged(const std::string& base64Text, size_t index) {
    std::string text = base64Text;
    text[index] = text[index] == 'A' ? 'B' : 'A';
    return text;
}

TEST(ClsCrypt, TextNotMadeByTheseSettingsFailsWithAnEmptyResult) {
    const std::string vector = kAliceVector;
    const struct {
        int mode;
        std::string text;
        const char* what;
    } kCases[] = {
        {1, "4aeU$wUAAABCWmgz", "char outside the base64 alphabet"},
        {1, "YWxpY2U=", "plain base64 of the text, no header"},
        {1, "4aeUswUAAAA=", "header without a stream"},
        {1, "AAAAAAUAAABCWmgzMUFZJlNZoOXybgAAAAEAKiQgACGGgZoKG3F3JFOFCQoOXybg", "wrong magic"},
        {1, vector.substr(0, vector.size() - 12), "truncated stream"},
        {1, withByteChanged(vector, 40), "damaged stream"},
        {1, "=", "nothing but padding"},
        {1, "A", "too short for one byte"},
        {3, "E1A794B305000000", "hex header without a stream"},
        {3, "414243", "hex without the magic"},
        {4, "%E1%A7%94%B3%05%00%00%00BZh", "form text with a cut stream"},
        {2, "=E1=A7=94=B3garbage", "quoted-printable garbage"},
    };
    for (const auto& c : kCases) {
        ClsCrypt crypt;
        crypt.setEncodingMode(c.mode);
        // `ok` starts true so each case proves decompressString reports failure itself. The stale
        // seed in decompressUtf8 shows a failure also empties the result instead of keeping old
        // text or a partial decode.
        bool ok = true;
        EXPECT_EQ(decompressUtf8(crypt, c.text, ok), "") << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(ClsCrypt, BytesThatAreNotACompressedBufferGiveNoBuffer) {
    ClsCrypt crypt;
    DataBuffer in;
    ASSERT_TRUE(in.append("plain", 5));
    // Bytes without the compressed-buffer layout give null, while empty input gives a new empty
    // buffer. Every returned buffer belongs to the caller and is deleted here.
    EXPECT_EQ(crypt.decompressBytes(in), nullptr);

    DataBuffer empty;
    DataBuffer* nothing = crypt.decompressBytes(empty);
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->getSize(), 0u);
    delete nothing;

    DataBuffer* packed = crypt.compressBytes(in);
    ASSERT_NE(packed, nullptr);
    DataBuffer* unpacked = crypt.decompressBytes(*packed);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked->getData()), unpacked->getSize()), "plain");
    delete packed;
    delete unpacked;
}

TEST(ClsCrypt, DecodingAppendsToTheBuffer) {
    ClsCrypt crypt;
    XString text;
    text.setUtf8("YWxpY2U=");
    DataBuffer out;
    ASSERT_TRUE(out.append(">", 1));
    // decodeByEncodingMode appends to `out`, so the earlier '>' stays in front. Later, a char
    // outside the base64 alphabet fails the call and leaves the six bytes already there.
    EXPECT_TRUE(crypt.decodeByEncodingMode(text, out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.getData()), out.getSize()), ">alice");
    text.setUtf8("YW$x");
    EXPECT_FALSE(crypt.decodeByEncodingMode(text, out));
    EXPECT_EQ(out.getSize(), 6u);
}

// Lower-case hex lets each text travel on a space-separated line whatever bytes it holds; the
// Python side reads it back with bytes.fromhex.
std::string toHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

TEST(ClsCrypt, PythonReadsTheDefaultTextAsBase64OfTheCompressedAnsiBytes) {
    AnsiPageScope ansi(1252);
    std::string longText;
    // 3000 numbered repeats give a text of tens of kilobytes. That is long enough for any line
    // wrapping in the encoder to trip the program's newline check.
    for (int i = 0; i < 3000; ++i) longText += "Caf\xC3\xA9 bookmark " + std::to_string(i) + ", ";
    const std::vector<std::string> texts = {"alice", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D",
                                            "x", longText};
    std::string lines;
    for (const std::string& text : texts) {
        ClsCrypt crypt;
        lines += toHex(text) + " " + compressUtf8(crypt, text) + "\n";
    }
    // For each line the program turns the text into ANSI bytes by encoding it as cp1252. It then
    // requires strict base64, the four magic bytes, a little-endian length at offset 4 equal to
    // the ANSI length, a bz2 stream from offset 8 that restores those bytes, and no newline in the
    // text.
    static const char* const kProgram =
        "import sys, base64, bz2, struct\n"
        "for line in open(sys.argv[1]).read().split(\"\\n\")[:-1]:\n"
        "    text, encoded = line.split(\" \")\n"
        "    ansi = bytes.fromhex(text).decode(\"utf-8\").encode(\"cp1252\")\n"
        "    raw = base64.b64decode(encoded, validate=True)\n"
        "    good = raw[:4] == bytes.fromhex(\"e1a794b3\") and struct.unpack(\"<I\", raw[4:8])[0] == len(ansi)\n"
        "    good = good and bz2.decompress(raw[8:]) == ansi and \"\\n\" not in encoded\n"
        "    print(\"ok\" if good else \"bad \" + encoded[:40])\n";
    std::string expected;
    for (size_t i = 0; i < texts.size(); ++i) expected += "ok\n";
    // One ok line is expected per text; a failing text prints bad with its first 40 chars instead.
    EXPECT_EQ(pythonref::runOverBytes(kProgram, lines), expected);
}

TEST(RkCrypt2, FacadeRoundTripsAnsiTextAndPassesFailureOn) {
    AnsiPageScope ansi(1252);
    RkCrypt2 crypt;
    // With algorithm none the facade takes ANSI char text and gives the same default vector as
    // ClsCrypt.
    crypt.setAlgorithm("none");
    RkString encoded;
    EXPECT_TRUE(crypt.compressString("alice", encoded));
    EXPECT_STREQ(encoded.getString(), kAliceVector);

    const char* name = "J\xFCrgen \x80";  // ANSI: "Jürgen €"
    EXPECT_TRUE(crypt.compressString(name, encoded));
    RkString ansiOut;
    EXPECT_TRUE(crypt.decompressString(encoded.getString(), ansiOut));
    EXPECT_STREQ(ansiOut.getString(), name);
    RkString utf8Out;
    // With utf8 mode on, the same decoded text comes back as UTF-8 rather than as ANSI bytes.
    utf8Out.setUtf8Mode(true);
    EXPECT_TRUE(crypt.decompressString(encoded.getString(), utf8Out));
    EXPECT_STREQ(utf8Out.getString(), "J\xC3\xBCrgen \xE2\x82\xAC");

    // A failed decode returns false and clears the stale text, while decoding the empty text
    // returns true with an empty result.
    RkString failed;
    failed.setString("stale");
    EXPECT_FALSE(crypt.decompressString("not base64!", failed));
    EXPECT_STREQ(failed.getString(), "");
    EXPECT_TRUE(crypt.decompressString("", failed));
    EXPECT_STREQ(failed.getString(), "");
}

TEST(RkCrypt2, Utf8FlagReadsTheInputAsUtf8) {
    AnsiPageScope ansi(1252);
    RkCrypt2 fromAnsi, fromUtf8;
    // The same word, given as ANSI bytes and, with the flag set, as UTF-8, must compress to
    // identical text, so the flag changes only how input is read.
    fromUtf8.setUtf8(true);
    RkString a, b;
    fromAnsi.compressString("J\xFCrgen", a);
    fromUtf8.compressString("J\xC3\xBCrgen", b);
    EXPECT_STREQ(a.getString(), b.getString());
}

TEST(RkCrypt2, FollowsTheProcessAnsiPage) {
    AnsiPageScope ansi(1251);
    RkCrypt2 crypt;
    const char* name = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in 1251
    RkString encoded, decoded;
    crypt.compressString(name, encoded);
    EXPECT_TRUE(crypt.decompressString(encoded.getString(), decoded));
    EXPECT_STREQ(decoded.getString(), name);
    RkString utf8;
    utf8.setUtf8Mode(true);
    // The UTF-8 read-back shows the facade converted with page 1251 and not with a fixed page.
    EXPECT_TRUE(crypt.decompressString(encoded.getString(), utf8));
    EXPECT_STREQ(utf8.getString(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

}  // namespace
