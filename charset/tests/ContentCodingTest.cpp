// ContentCodingTest.cpp: base64 and quoted-printable against outside references.
//
// Base64 output must match coreutils `base64 -w0` byte for byte, and quoted-printable must round
// trip through Python's quopri in both directions; the tables below pin the cases where this
// library's codings differ from a plain RFC reading (leading '.' and "From ", stray characters in
// lenient base64, the nine-character escape, CR LF line ends in decoded text).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "charset/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

using Bytes = std::string;  // binary-safe byte strings keep the tables readable

// Keeps the low 8 bits of each generator draw, so the same seed always gives the same bytes and a
// failing length can be reproduced.
Bytes randomBytes(std::mt19937& rng, size_t count) {
    Bytes bytes(count, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    return bytes;
}

// Reads the data pointer only when the buffer holds bytes; an empty buffer gives an empty string.
Bytes contents(const DataBuffer& data) {
    return data.getSize() ? Bytes(reinterpret_cast<const char*>(data.getData()), data.getSize()) : Bytes();
}

// Takes the length from getSize, so NUL bytes inside the text are kept rather than ending the
// copy.
Bytes contents(const StringBuffer& text) { return Bytes(text.getString(), static_cast<size_t>(text.getSize())); }

// A fresh ContentCoding each time, so every case runs with the default settings; the call is
// expected to succeed.
Bytes encodeBase64(const Bytes& input) {
    StringBuffer out;
    EXPECT_TRUE(ContentCoding().encodeBase64(input.data(), static_cast<int64_t>(input.size()), out));
    return contents(out);
}

Bytes encodeQp(const Bytes& input) {
    StringBuffer out;
    EXPECT_TRUE(ContentCoding().encodeQuotedPrintable(input.data(), static_cast<int64_t>(input.size()), out));
    return contents(out);
}

// A private directory for the files handed to the outside programs, removed afterwards.
class ScratchDirectory {
public:
    // Uses TMPDIR when it is set and not empty. mkdtemp fills in the XXXXXX in place; when it
    // fails m_path stays empty and ok() reports false.
    ScratchDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/contentcoding-XXXXXX";
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    bool ok() const { return !m_path.empty(); }

    // Binary mode, so the bytes reach the file unchanged; the path is returned for the command
    // line, and a failed write is not reported here.
    std::string write(const std::string& name, const Bytes& bytes) const {
        std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string m_path;
};

// Runs a shell command and returns its standard output; `ok` is false unless it exits with 0.
Bytes runCommand(const std::string& command, bool& ok) {
    // Reads every block of output before pclose, whose result is the command's exit status; the
    // output is returned even when ok ends up false.
    Bytes output;
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe) return output;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    ok = pclose(pipe) == 0;
    return output;
}

// quopri.encodestring or quopri.decodestring of a file's bytes, by /usr/bin/python3.
Bytes pythonQuopri(const ScratchDirectory& dir, const char* function, const Bytes& input) {
    // Python reads the file as bytes and writes through sys.stdout.buffer, so no text decoding
    // happens on either side. Each call rewrites the same input file.
    std::string path = dir.write("quopri-input", input);
    bool ok;
    Bytes output = runCommand(std::string("/usr/bin/python3 -c 'import quopri, sys; sys.stdout.buffer.write(quopri.") +
                                  function + "(open(sys.argv[1], \"rb\").read()))' " + path,
                              ok);
    EXPECT_TRUE(ok) << "python3 quopri." << function << " failed";
    return output;
}

// ---- Base64 ----

TEST(ContentCodingBase64, Rfc4648VectorsBothWays) {
    // Each pair is checked both ways: the encoding must match exactly and its decoding must give
    // the plain bytes back.
    const struct {
        Bytes plain, encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
                 {"a", "YQ=="},   {"ab", "YWI="}};
    for (const auto& c : cases) {
        EXPECT_EQ(encodeBase64(c.plain), c.encoded) << c.plain;
        DataBuffer decoded;
        EXPECT_TRUE(ContentCoding().decodeBase64(c.encoded.data(), static_cast<int64_t>(c.encoded.size()), decoded));
        EXPECT_EQ(contents(decoded), c.plain) << c.encoded;
    }
}

// Lengths 0 to 100 cover every remainder modulo 3 many times. 12287, 12288 and 12289 sit just
// below, on and just above a multiple of 3, and the largest input spans many read blocks.
TEST(ContentCodingBase64, MatchesCoreutilsOnRandomBuffers) {
    ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(20240611);
    std::vector<Bytes> inputs;
    for (size_t n = 0; n <= 100; ++n) inputs.push_back(randomBytes(rng, n));
    for (size_t n : {1023u, 4096u, 12287u, 12288u, 12289u, 65537u, 1000003u}) inputs.push_back(randomBytes(rng, n));
    // One shell for all files: each gives its unwrapped text, then its text wrapped at 76 with
    // LF, each followed by a line holding '#', which base64 never writes.
    std::string script;
    // Each input adds two texts to the output, the unwrapped one and the one wrapped with LF, each
    // closed by a "#" line. '#' is not a base64 character, so the first "#\n" after the cursor
    // always ends the current text.
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string path = dir.write("plain" + std::to_string(i), inputs[i]);
        script += "base64 -w0 " + path + "; echo '#'; base64 " + path + "; echo '#'; ";
    }
    bool ok;
    Bytes output = runCommand(script, ok);
    ASSERT_TRUE(ok) << "base64 failed";
    size_t cursor = 0;
    // Returns the text up to the next separator and moves past it. With no separator left it
    // returns empty and jumps to the end, so a short output fails the comparisons instead of
    // reading past the string.
    auto nextText = [&] {
        size_t end = output.find("#\n", cursor);
        Bytes text = end == Bytes::npos ? Bytes() : output.substr(cursor, end - cursor);
        cursor = end == Bytes::npos ? output.size() : end + 2;
        return text;
    };
    for (const Bytes& input : inputs) {
        const size_t n = input.size();
        Bytes expected = nextText();
        Bytes wrapped = nextText();
        ASSERT_EQ(encodeBase64(input), expected) << "length " << n;

        // The block form returns its own allocation, freed with std::free, with the length through
        // the pointer and a NUL after the text. It must give the same characters as encodeBase64.
        int64_t blockLength = -1;
        char* block = ContentCoding().encodeBase64Block(input.data(), static_cast<int64_t>(n), &blockLength);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Bytes(block, static_cast<size_t>(blockLength)), expected);
        EXPECT_EQ(block[blockLength], '\0');
        std::free(block);

        // The same buffer is decoded into twice. The second, wrapped decode must replace the first
        // result, and the LF breaks must be skipped.
        DataBuffer decoded;
        ASSERT_TRUE(ContentCoding().decodeBase64(expected.data(), static_cast<int64_t>(expected.size()), decoded));
        ASSERT_EQ(contents(decoded), input) << "length " << n;
        ASSERT_TRUE(ContentCoding().decodeBase64(wrapped.data(), static_cast<int64_t>(wrapped.size()), decoded));
        ASSERT_EQ(contents(decoded), input) << "wrapped, length " << n;
    }
}

// 200 bytes make 67 groups of 4, so 268 characters, well past the 76 of a mail line, yet no break
// is written.
TEST(ContentCodingBase64, LongInputHasNoLineBreaks) {
    Bytes input(200, 'x');
    Bytes text = encodeBase64(input);
    EXPECT_EQ(text.size(), 268u);
    EXPECT_EQ(text.find_first_of("\r\n"), Bytes::npos);
}

// A null pointer and a zero count both succeed and add nothing. A negative count fails. Output is
// appended after the "head:" already in the buffer.
TEST(ContentCodingBase64, EncodeAppendsAndIgnoresEmptyInput) {
    StringBuffer out("head:");
    ContentCoding coding;
    EXPECT_TRUE(coding.encodeBase64(nullptr, 5, out));
    EXPECT_TRUE(coding.encodeBase64("abc", 0, out));
    EXPECT_TRUE(coding.encodeBase64("abc", 3, out));
    EXPECT_FALSE(coding.encodeBase64("abc", -1, out));
    EXPECT_EQ(contents(out), "head:YWJj");
}

// Source and destination are the same buffer. 26 bytes are 8 full groups and 2 left over, so 36
// characters ending in one '='.
TEST(ContentCodingBase64, EncodesTextHeldByTheOutputBuffer) {
    // Small capacity, so that the encoder must grow the block it reads from.
    StringBuffer text("abcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(ContentCoding().encodeBase64(text.getString(), text.getSize(), text));
    EXPECT_EQ(contents(text), "abcdefghijklmnopqrstuvwxyz" "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo=");
}

// Before each character, blanks are added while a draw is divisible by 7. Runs of several blanks
// therefore appear at random places, over 20 different layouts.
TEST(ContentCodingBase64, BlanksAnywhereAreSkipped) {
    std::mt19937 rng(7);
    const Bytes input = randomBytes(rng, 5000);
    const Bytes encoded = encodeBase64(input);
    const char blanks[] = {' ', '\t', '\r', '\n'};
    for (int round = 0; round < 20; ++round) {
        Bytes noisy;
        for (char c : encoded) {
            while (rng() % 7 == 0) noisy += blanks[rng() % 4];
            noisy += c;
        }
        DataBuffer decoded;
        ASSERT_TRUE(ContentCoding().decodeBase64(noisy.data(), static_cast<int64_t>(noisy.size()), decoded));
        ASSERT_EQ(contents(decoded), input) << "round " << round;
    }
}

// Each case starts with "previous" in the buffer. Success replaces it with the decoded bytes,
// while failure leaves it untouched. "YWJjZ" carries 30 bits: three bytes and 6 bits too few for a
// fourth. A vertical tab is not among the skipped blanks.
TEST(ContentCodingBase64, StrictDecoderCases) {
    const struct {
        Bytes text;
        bool ok;
        Bytes decoded;
    } cases[] = {
        {"YW\r\nJj", true, "abc"},
        {" Y W J j ", true, "abc"},
        {"YQ==", true, "a"},
        {"YQ==YWJj", true, "a"},          // '=' ends the text; what follows is not read
        {"YQ=garbage*-", true, "a"},      // nor checked
        {Bytes("YWJj\0YWJj", 9), true, "abc"},  // NUL ends it too
        {"YQ", true, "a"},                // padding is optional
        {"YWJjZ", true, "abc"},           // six bits left over: dropped
        {"Y", true, ""},
        {"=", true, ""},
        {"YW-j", false, ""},
        {"YW*j", false, ""},
        {"YWJj!", false, ""},
        {"YW.j", false, ""},
        {"YW~j", false, ""},
        {"YW\x80j", false, ""},
        {"YWJjYWJjYWJjYW_j", false, ""},  // in the fast path's reach
        {"\v", false, ""},
    };
    for (const auto& c : cases) {
        DataBuffer out;
        out.append("previous", 8);
        bool ok = ContentCoding().decodeBase64(c.text.data(), static_cast<int64_t>(c.text.size()), out);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(contents(out), c.ok ? c.decoded : Bytes("previous")) << c.text;
    }
}

// Empty text and a null pointer both succeed and empty the buffer. A negative count fails and
// keeps the old contents.
TEST(ContentCodingBase64, StrictDecoderEmptyAndInvalidArguments) {
    DataBuffer out;
    out.append("previous", 8);
    EXPECT_TRUE(ContentCoding().decodeBase64("", 0, out));
    EXPECT_EQ(out.getSize(), 0u);
    out.append("previous", 8);
    EXPECT_TRUE(ContentCoding().decodeBase64(nullptr, 4, out));
    EXPECT_EQ(out.getSize(), 0u);
    out.append("previous", 8);
    EXPECT_FALSE(ContentCoding().decodeBase64("YWJj", -4, out));
    EXPECT_EQ(contents(out), "previous");
}

// Decoding in place: 4000 characters become 3000 bytes, written into the block the text is read
// from.
TEST(ContentCodingBase64, DecodesTextHeldByTheOutputBuffer) {
    Bytes encoded = encodeBase64(Bytes(3000, 'q'));
    DataBuffer buffer;
    buffer.append(encoded.data(), static_cast<uint32_t>(encoded.size()));
    ASSERT_TRUE(ContentCoding().decodeBase64(reinterpret_cast<const char*>(buffer.getData()),
                                             buffer.getSize(), buffer));
    EXPECT_EQ(contents(buffer), Bytes(3000, 'q'));
    // Cleared, the buffer still holds the text in its block; the decoder must not write over it.
    buffer.clear();
    buffer.append(encoded.data(), static_cast<uint32_t>(encoded.size()));
    uint32_t size = buffer.getSize();
    buffer.clear();
    ASSERT_TRUE(ContentCoding().decodeBase64(reinterpret_cast<const char*>(buffer.getData()), size, buffer));
    EXPECT_EQ(contents(buffer), Bytes(3000, 'q'));
}

// 'Q' is 16, so "QQQQ" is the bits 010000 four times, the bytes 0x41 0x04 0x10. That makes 4000
// Q's give 1000 copies of "A\x04\x10". A failed decode into a cleared buffer leaves it empty.
TEST(ContentCodingBase64, ReusesAnEmptyOutputBuffer) {
    Bytes manyA;
    for (int i = 0; i < 1000; ++i) manyA += "A\x04\x10";
    const struct {
        Bytes text, decoded;
    } cases[] = {{"YWJj", "abc"}, {Bytes(4000, 'Q'), manyA}, {"YQ==", "a"}};
    DataBuffer out;
    ContentCoding coding;
    for (const auto& c : cases) {
        out.clear();
        ASSERT_TRUE(coding.decodeBase64(c.text.data(), static_cast<int64_t>(c.text.size()), out));
        EXPECT_EQ(contents(out), c.decoded);
    }
    out.clear();
    EXPECT_FALSE(coding.decodeBase64("QUFB*", 5, out));
    EXPECT_EQ(out.getSize(), 0u);
}

// The lenient decoder reads a character outside the alphabet as '+', as the first four cases show
// with '-', '*', 0xFF and '+' itself. Blanks are skipped and '=' still ends the text. The caller
// frees the block.
TEST(ContentCodingBase64, LenientDecoderCases) {
    const struct {
        Bytes text, decoded;
    } cases[] = {
        {"Y W - j", "ao\xA3"},          // as if "YW+j"
        {"YW*j", "ao\xA3"},
        {"YW\xFFj", "ao\xA3"},
        {"YW+j", "ao\xA3"},
        {"YWJjYWJjYWJjYW!j", "abcabcabcao\xA3"},
        {"YQ==YWJj", "a"},
        {"YWJj\r\n", "abc"},
        {"=", ""},
    };
    for (const auto& c : cases) {
        uint32_t length = 99;
        unsigned char* block =
            ContentCoding().decodeBase64Lenient(c.text.data(), static_cast<int64_t>(c.text.size()), &length);
        ASSERT_NE(block, nullptr) << c.text;
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(block), length), c.decoded) << c.text;
        std::free(block);
    }
    // Null or empty text gives no block and sets the length to 0. By contrast, "=" above gives a
    // block of length 0.
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        uint32_t length = 99;
        EXPECT_EQ(ContentCoding().decodeBase64Lenient(empty, empty ? 0 : 4, &length), nullptr);
        EXPECT_EQ(length, 0u);
    }
}

// The estimate must cover 4 characters per 3 input bytes, rounded up, plus one. At INT64_MAX it
// must stay a large positive value instead of wrapping, and a line length of 0 must still yield a
// positive size.
TEST(ContentCodingBase64, EstimateCoversTheTextWithoutOverflow) {
    ContentCoding coding;
    EXPECT_EQ(coding.estimateEncodedSize(0), 6);      // a = 3
    EXPECT_EQ(coding.estimateEncodedSize(300), 519);  // a = 503, 1006 / 72 = 13
    for (int64_t n : {int64_t(1), int64_t(2), int64_t(3), int64_t(1) << 20, int64_t(3) << 31})
        EXPECT_GE(coding.estimateEncodedSize(n), (n + 2) / 3 * 4 + 1) << n;
    EXPECT_GT(coding.estimateEncodedSize(INT64_MAX), int64_t(1) << 60);
    coding.lineLength = 0;
    EXPECT_GT(coding.estimateEncodedSize(100), 0);
}

// ---- Quoted-printable ----

TEST(ContentCodingQuotedPrintable, EncoderCases) {
    // A '.' or "From " at a line start is escaped, and so is a blank before CR LF or the end. A
    // lone CR or LF is always escaped. Soft breaks are added as "=\r\n" once a line reaches 72
    // characters.
    const Bytes letters100(100, 'x');
    const struct {
        Bytes input, encoded;
    } cases[] = {
        {".start", "=2Estart"},
        {"a\r\n.b", "a\r\n=2Eb"},
        {"a.b", "a.b"},
        {"From here", "=46rom here"},
        {"a\r\nFrom x", "a\r\n=46rom x"},
        {"From", "From"},        // "rom " must lie inside the input
        {"Fromage", "Fromage"},
        {"a From x", "a From x"},
        {"end ", "end=20"},
        {"end\t", "end=09"},
        {"a \r\nb", "a=20\r\nb"},
        {"a\t\r\nb", "a=09\r\nb"},
        {"a b\tc", "a b\tc"},
        {"a\nb", "a=0Ab"},
        {"a\rb", "a=0Db"},
        {"a\r", "a=0D"},
        {"\xE9", "=E9"},
        {"=", "=3D"},
        {Bytes("\0\x7F", 2), "=00=7F"},
        {"~!<>", "~!<>"},
        {letters100, Bytes(72, 'x') + "=\r\n" + Bytes(28, 'x')},
        {Bytes(72, 'x') + "\r\nab", Bytes(72, 'x') + "\r\nab"},  // no soft break right before CR LF
        {Bytes(71, 'x') + "\xE9z", Bytes(71, 'x') + "=E9=\r\nz"},
        // Found by the fuzzer: "=FFFFFF82" read back as the one byte 0x82.
        {"\xFF" "FFFF82", "=FF=46FFF82"},
        {"\xFF" "fF", "=FFfF"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeQp(c.input), c.encoded) << c.input;
}

// With lineLength 10 the break comes after "abcdefghij". The "x" already in the buffer does not
// count toward the line. Null input succeeds and adds nothing, while a negative count fails.
TEST(ContentCodingQuotedPrintable, EncoderAppendsAndHonoursLineLength) {
    StringBuffer out("x");
    ContentCoding coding;
    coding.lineLength = 10;
    EXPECT_TRUE(coding.encodeQuotedPrintable("abcdefghijkl", 12, out));
    EXPECT_TRUE(coding.encodeQuotedPrintable(nullptr, 3, out));
    EXPECT_FALSE(coding.encodeQuotedPrintable("abc", -1, out));
    EXPECT_EQ(contents(out), "xabcdefghij=\r\nkl");
}

// Encoding in place: "caf\xE9=" becomes "caf=E9=3D", appended after the original text in the same
// buffer.
TEST(ContentCodingQuotedPrintable, EncodesTextHeldByTheOutputBuffer) {
    StringBuffer text("caf\xE9=");
    ASSERT_TRUE(ContentCoding().encodeQuotedPrintable(text.getString(), text.getSize(), text));
    EXPECT_EQ(contents(text), "caf\xE9=" "caf=E9=3D");
}

// Every line, the last one included, is at most 75 characters before its CR LF. That counts the
// soft break's '='.
TEST(ContentCodingQuotedPrintable, OutputLinesStayShort) {
    std::mt19937 rng(99);
    Bytes input = randomBytes(rng, 20000);
    Bytes encoded = encodeQp(input);
    size_t start = 0;
    for (size_t end; (end = encoded.find("\r\n", start)) != Bytes::npos; start = end + 2)
        EXPECT_LE(end - start, 75u) << "line at " << start;
    EXPECT_LE(encoded.size() - start, 75u);
}

// Output replaces "previous". Hex digits may be either case, and a character that is not a hex
// digit counts as 0, as "=G1" and "=1G" show. A bare LF becomes CR LF while a bare CR is kept.
// Blanks before a line end are dropped, and a NUL ends the text.
TEST(ContentCodingQuotedPrintable, DecoderCases) {
    const struct {
        Bytes text, decoded;
    } cases[] = {
        {"a=\r\nb", "ab"},
        {"a=\nb", "ab"},
        {"a=  \r\nb", "ab"},          // blanks after the soft break's '=' go first
        {"a  \r\nb", "a\r\nb"},
        {"a b\r\n", "a b\r\n"},
        {"a\nb", "a\r\nb"},
        {"abc", "abc"},
        {"abc  ", "abc"},
        {"=e9", "\xE9"},
        {"=E9=3d", "\xE9="},
        {"=FFFFFFE9", "\xE9"},
        {"=ffFFFFe9x", "\xE9x"},
        {"=FFffffE9", "\xFF" "ffffE9"},  // the last four F's must be upper case
        {"=FFFFFFE", "\xFF" "FFFFE"},     // too short for the long form
        {"=G1", "\x01"},
        {"=1G", "\x10"},
        {"\xE9", "\xE9"},                 // 8-bit literals are kept
        {"a\xA0\r\nb", "a\xA0\r\nb"},     // and are not taken for blanks
        {"a\rb", "a\rb"},
        {"a=", "a"},
        {"=", ""},
        {"a=4", "a\x40"},                 // a digit missing at the end counts as 0
        {"a=4\r\nb", "a\x40\r\nb"},       // the escape does not reach into the next line
        {"a==", Bytes("a\0", 2)},
        {Bytes("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        DataBuffer out;
        out.append("previous", 8);
        EXPECT_TRUE(ContentCoding().decodeQuotedPrintable(c.text.data(), static_cast<int64_t>(c.text.size()), out))
            << c.text;
        EXPECT_EQ(contents(out), c.decoded) << c.text;
    }
}

// Null, empty, a text whose first byte is NUL, and a negative count all fail and leave the buffer
// as it was.
TEST(ContentCodingQuotedPrintable, DecoderRejectsEmptyText) {
    const struct {
        const char* text;
        int64_t count;
    } cases[] = {{nullptr, 4}, {"", 0}, {"\0abc", 4}, {"abc", -1}};
    for (const auto& c : cases) {
        DataBuffer out;
        out.append("previous", 8);
        EXPECT_FALSE(ContentCoding().decodeQuotedPrintable(c.text, c.count, out));
        EXPECT_EQ(contents(out), "previous");
    }
}

// In place again: the LF grows to CR LF, but the escapes and the soft break shrink the text, 18
// bytes down to 12.
TEST(ContentCodingQuotedPrintable, DecodesTextHeldByTheOutputBuffer) {
    DataBuffer buffer;
    Bytes text = "caf=E9\nna=EFve=\r\n!";
    buffer.append(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_TRUE(ContentCoding().decodeQuotedPrintable(reinterpret_cast<const char*>(buffer.getData()),
                                                      buffer.getSize(), buffer));
    EXPECT_EQ(contents(buffer), "caf\xE9\r\nna\xEFve!");
}

// Text with CR LF line ends built from the given characters, lines of random length.
Bytes randomLines(std::mt19937& rng, size_t count, const Bytes& alphabet, const char* lineEnd) {
    // Line lengths of 0 to 159 put lines on both sides of the encoder's 72-character break. The
    // loop stops only after a whole line, so the text can pass count by up to one line.
    Bytes text;
    while (text.size() < count) {
        size_t lineLength = rng() % 160;
        for (size_t i = 0; i < lineLength; ++i) text += alphabet[rng() % alphabet.size()];
        text += lineEnd;
    }
    return text;
}

TEST(ContentCodingQuotedPrintable, OurEncodingDecodesWithPythonQuopri) {
    ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(31337);
    Bytes all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // The inputs mix leading dots and "From ", trailing blanks, lone CR and LF, a line one past
    // 72, a run of '=', every byte value, and random text.
    std::vector<Bytes> inputs = {
        "", ".", "From here\r\nFrom there", "trailing space \r\nand tab\t", "lone\nLF and lone\rCR\r",
        Bytes(73, 'x'), Bytes(72, 'x') + " \r\n" + Bytes(80, '='), all,
        randomBytes(rng, 5000), randomLines(rng, 8000, "ab .\t=F\xE9\r\n", "\r\n"),
        randomLines(rng, 8000, "From .,;:\t ", "\r\n"),
    };
    // Python must give back exactly the original bytes, so every escape, soft break and line end
    // the encoder writes has to be read the standard way.
    for (const Bytes& input : inputs) {
        Bytes encoded = encodeQp(input);
        EXPECT_EQ(pythonQuopri(dir, "decodestring", encoded), input) << encoded.substr(0, 200);
    }
}

TEST(ContentCodingQuotedPrintable, PythonQuopriEncodingDecodesWithOurs) {
    ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(4242);
    Bytes printable;
    for (int c = 0x20; c < 0x7F; ++c) printable += static_cast<char>(c);
    Bytes eightBit = printable + "\t\xA0\xE9\xFF\x80\x01";
    // quopri keeps the text's line breaks; ours end every decoded line in CR LF, so inputs with
    // LF line ends come back with CR LF.
    const struct {
        Bytes input, expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"caf\xE9 =\r\nnext line \r\n", "caf\xE9 =\r\nnext line \r\n"},
        {Bytes(200, 'y'), Bytes(200, 'y')},
        {"one\ntwo \nthree\t\n", "one\r\ntwo \r\nthree\t\r\n"},
    };
    // quopri keeps the text's own line breaks. This decoder writes CR LF for each one, so the
    // expected text uses CR LF wherever the input had LF.
    for (const auto& c : cases) {
        Bytes encoded = pythonQuopri(dir, "encodestring", c.input);
        DataBuffer decoded;
        ASSERT_TRUE(ContentCoding().decodeQuotedPrintable(encoded.data(), static_cast<int64_t>(encoded.size()), decoded));
        EXPECT_EQ(contents(decoded), c.expected) << encoded;
    }
    // Odd rounds add tab, NBSP and other 8-bit bytes to the printable alphabet. All rounds use CR
    // LF, so the decoded text must match the input exactly.
    for (int round = 0; round < 4; ++round) {
        Bytes input = randomLines(rng, 20000, round % 2 ? eightBit : printable, "\r\n");
        Bytes encoded = pythonQuopri(dir, "encodestring", input);
        DataBuffer decoded;
        ASSERT_TRUE(ContentCoding().decodeQuotedPrintable(encoded.data(), static_cast<int64_t>(encoded.size()), decoded));
        EXPECT_EQ(contents(decoded), input) << "round " << round;
    }
}

}  // namespace
