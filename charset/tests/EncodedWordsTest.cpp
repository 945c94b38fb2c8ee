// EncodedWordsTest.cpp: the RFC 2047 encoded words of ContentCoding, against Python's email.header.
//
// The tables pin the rules of this decoder where they are narrower or wider than RFC 2047 (only
// upper-case hex in Q text, "8bit" read as UTF-8, a broken word ending the scan, blanks kept
// unless they sit between two words). Python's decode_header and make_header are the outside
// reference twice over: the RFC's own examples must decode as Python decodes them, except for the
// listed cases where the two rule sets differ by design, and whatever encodeHeaderQ and
// encodeHeaderB write for random text (characters above U+FFFF included) must decode in Python
// to that text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "charset/ContentCoding.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

using Bytes = std::string;

Bytes contents(const StringBuffer& text) { return Bytes(text.getString(), static_cast<size_t>(text.getSize())); }

Bytes contents(const DataBuffer& data) {
    return data.getSize() ? Bytes(reinterpret_cast<const char*>(data.getData()), data.getSize()) : Bytes();
}

Bytes encodeQ(const Bytes& text, const char* charset) {
    StringBuffer out;
    EXPECT_TRUE(ContentCoding().encodeHeaderQ(text.data(), static_cast<int64_t>(text.size()), charset, out));
    return contents(out);
}

Bytes encodeB(const Bytes& text, const char* charset) {
    StringBuffer out;
    EXPECT_TRUE(ContentCoding().encodeHeaderB(text.data(), static_cast<int64_t>(text.size()), charset, out));
    return contents(out);
}

Bytes decodeWords(const Bytes& header) {
    StringBuffer text(header.data(), static_cast<int>(header.size()), 0);
    EXPECT_TRUE(ContentCoding().decodeEncodedWords(text));
    return contents(text);
}

Bytes decodeQ(const Bytes& text) {
    DataBuffer out;
    EXPECT_TRUE(ContentCoding().decodeQText(text.data(), static_cast<int64_t>(text.size()), out));
    return contents(out);
}

Bytes hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    Bytes text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

Bytes unhex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// The UTF-8 form of a code point.
Bytes utf8(char32_t c) {
    Bytes out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The words of an encoder's output, split at the CR LF TAB between them.
std::vector<Bytes> wordsOf(const Bytes& header) {
    std::vector<Bytes> words;
    size_t start = 0;
    for (size_t at; (at = header.find("\r\n\t", start)) != Bytes::npos; start = at + 3)
        words.push_back(header.substr(start, at - start));
    words.push_back(header.substr(start));
    return words;
}

// str(make_header(decode_header(h))).encode('utf-8') for every header, by /usr/bin/python3 in one
// run. Headers travel as hex lines through a private file; an empty result marks a failure there.
std::vector<Bytes> pythonDecodeHeaders(const std::vector<Bytes>& headers) {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/encodedwords-XXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    close(fd);
    {
        std::ofstream file(path, std::ios::binary);
        for (const Bytes& h : headers) file << hex(h) << '\n';
    }
    const std::string command =
        "/usr/bin/python3 -c '\n"
        "import sys\n"
        "from email.header import decode_header, make_header\n"
        "for line in open(sys.argv[1]):\n"
        "    text = bytes.fromhex(line.strip()).decode(\"latin-1\")\n"
        "    try:\n"
        "        print(str(make_header(decode_header(text))).encode(\"utf-8\").hex())\n"
        "    except Exception as error:\n"
        "        print(\"error\")\n"
        "' " + path;
    std::vector<Bytes> results;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe) {
        std::string output;
        char block[65536];
        for (size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) output.append(block, n);
        EXPECT_EQ(pclose(pipe), 0) << "python3 email.header failed";
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            results.push_back(line == "error" ? Bytes("<python error>") : unhex(line));
    }
    std::remove(path.c_str());
    EXPECT_EQ(results.size(), headers.size());
    results.resize(headers.size());
    return results;
}

// ---- Q text ----

struct Case {
    Bytes input;
    Bytes expected;
};

TEST(EncodedWordQText, DecodesByItsRules) {
    const Case cases[] = {
        {"a_b", "a b"},
        {"=41=42", "AB"},
        {"=3D=3F=5F", "=?_"},
        {"==41", "=A"},        // the first '=' has no digits after it
        {"=4", "=4"},          // too short at the end
        {"=", "="},
        {"a=", "a="},
        {"=G1", "=G1"},
        {"=4g", "=4g"},
        {"=e9", "=e9"},        // lower-case hex is not an escape
        {"=00", Bytes(1, '\0')},
        {"=FF", "\xFF"},
        {"a?b", "ab"},
        {"a b\t\r\nc", "abc"},
        {Bytes("\x00x", 2), "x"},
        {"\x7F\x80\x9F", ""},
        {"\xA0\xE9\xFF", "\xA0\xE9\xFF"},
        {"!~<>@^`{|}", "!~<>@^`{|}"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(decodeQ(c.input)), hex(c.expected)) << c.input;
}

TEST(EncodedWordQText, EncodesEveryByteByItsRules) {
    for (int b = 0; b < 256; ++b) {
        const Bytes input(1, static_cast<char>(b));
        StringBuffer out;
        ASSERT_TRUE(ContentCoding().encodeQText(input.data(), 1, out));
        const Bytes encoded = contents(out);
        const bool plain = b > 0x20 && b < 0x7F && b != '=' && b != '?' && b != '_';
        if (b == ' ')
            EXPECT_EQ(encoded, "_");
        else if (plain)
            EXPECT_EQ(encoded, input) << b;
        else
            EXPECT_EQ(encoded, "=" + hex(input)) << b;
        EXPECT_EQ(decodeQ(encoded), input) << b;
    }
}

TEST(EncodedWordQText, RoundTripsRandomBytes) {
    std::mt19937 rng(2047);
    for (int round = 0; round < 200; ++round) {
        Bytes input(rng() % 300, '\0');
        for (auto& c : input) c = static_cast<char>(rng());
        StringBuffer out;
        ASSERT_TRUE(ContentCoding().encodeQText(input.data(), static_cast<int64_t>(input.size()), out));
        EXPECT_EQ(hex(decodeQ(contents(out))), hex(input));
    }
}

// ---- Encoding headers ----

TEST(EncodedWordEncode, FollowsTheSizeAndSplitRules) {
    const Bytes letters34 = "abcdefghijklmnopqrstuvwxyz01234567";
    Bytes latin35;
    for (int i = 0; i < 7; ++i) latin35 += "caf\xE9 ";
    struct EncodeCase {
        const char* name;
        bool bWords;
        Bytes text;
        const char* charset;
        Bytes expected;
    };
    const EncodeCase cases[] = {
        {"34 bytes are one Q word", false, letters34, "utf-8", "=?utf-8?Q?" + letters34 + "?="},
        {"35 bytes are pieces of 17, 17 and 1 units", false, letters34 + "8", "utf-8",
         "=?utf-8?Q?abcdefghijklmnopq?=\r\n\t=?utf-8?Q?rstuvwxyz01234567?=\r\n\t=?utf-8?Q?8?="},
        {"space and question mark", false, "a b?c=d_e", "UTF-8", "=?UTF-8?Q?a_b=3Fc=3Dd=5Fe?="},
        {"8-bit bytes of a short text", false, "caf\xC3\xA9", "utf-8", "=?utf-8?Q?caf=C3=A9?="},
        {"pieces go back to the charset", false, latin35, "ISO-8859-1",
         "=?ISO-8859-1?Q?caf=E9_caf=E9_caf=E9_ca?=\r\n\t=?ISO-8859-1?Q?f=E9_caf=E9_caf=E9_caf=E9?=\r\n\t"
         "=?ISO-8859-1?Q?_?="},
        {"unknown charset is split as UTF-8, named as given", false,
         letters34 + "\xC3\xA9", "x-mine",
         "=?x-mine?Q?abcdefghijklmnopq?=\r\n\t=?x-mine?Q?rstuvwxyz01234567?=\r\n\t=?x-mine?Q?=C3=A9?="},
        {"23 bytes are one B word", true, "abcdefghijklmnopqrstuvw", "utf-8",
         "=?utf-8?B?YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnc=?="},
        {"24 bytes are pieces of 12 units", true, "abcdefghijklmnopqrstuvwx", "utf-8",
         "=?utf-8?B?YWJjZGVmZ2hpamts?=\r\n\t=?utf-8?B?bW5vcHFyc3R1dnd4?="},
        {"empty text", false, "", "utf-8", ""},
        {"null charset", false, "abc", nullptr, ""},
        {"null charset, B", true, "abc", nullptr, ""},
    };
    for (const EncodeCase& c : cases) {
        const Bytes encoded = c.bWords ? encodeB(c.text, c.charset) : encodeQ(c.text, c.charset);
        EXPECT_EQ(encoded, c.expected) << c.name;
    }
}

TEST(EncodedWordEncode, AppendsToWhatIsThere) {
    StringBuffer out("Subject: ");
    ASSERT_TRUE(ContentCoding().encodeHeaderQ("a b", 3, "utf-8", out));
    EXPECT_EQ(contents(out), "Subject: =?utf-8?Q?a_b?=");
    ASSERT_TRUE(ContentCoding().encodeHeaderQ(nullptr, 5, "utf-8", out));
    EXPECT_FALSE(ContentCoding().encodeHeaderQ("abc", -1, "utf-8", out));
    EXPECT_EQ(contents(out), "Subject: =?utf-8?Q?a_b?=");
}

TEST(EncodedWordEncode, InputInsideTheOutput) {
    StringBuffer out("0123456789012345678901234567890123456789");  // 40 bytes
    const Bytes text = contents(out);
    ASSERT_TRUE(ContentCoding().encodeHeaderQ(out.getString(), out.getSize(), "utf-8", out));
    EXPECT_EQ(contents(out), text + "=?utf-8?Q?01234567890123456?=\r\n\t=?utf-8?Q?78901234567890123?=\r\n\t"
                                    "=?utf-8?Q?456789?=");
    StringBuffer small("abc");
    ASSERT_TRUE(ContentCoding().encodeHeaderB(small.getString(), small.getSize(), "utf-8", small));
    EXPECT_EQ(contents(small), "abc=?utf-8?B?YWJj?=");
}

// A piece that would end between the halves of a surrogate pair ends before the pair.
TEST(EncodedWordEncode, NeverSplitsASurrogatePair) {
    const Bytes smile = utf8(0x1F600);  // F0 9F 98 80: units D83D DE00
    struct PairCase {
        const char* name;
        bool bWords;
        Bytes text;
        std::vector<Bytes> words;
    };
    const PairCase cases[] = {
        {"Q: pair at units 16 and 17", false, Bytes(16, 'a') + smile + Bytes(15, 'b'),
         {"=?utf-8?Q?aaaaaaaaaaaaaaaa?=", "=?utf-8?Q?=F0=9F=98=80bbbbbbbbbbbbbbb?="}},
        {"Q: only pairs", false, smile + smile + smile + smile + smile + smile + smile + smile + smile + smile,
         {"=?utf-8?Q?" + Bytes("=F0=9F=98=80") + "=F0=9F=98=80=F0=9F=98=80=F0=9F=98=80=F0=9F=98=80=F0=9F=98=80"
                                                 "=F0=9F=98=80=F0=9F=98=80?=",
          "=?utf-8?Q?=F0=9F=98=80=F0=9F=98=80?="}},
        {"B: pair at units 11 and 12", true, Bytes(11, 'a') + smile + Bytes(10, 'b'),
         {"=?utf-8?B?YWFhYWFhYWFhYWE=?=", "=?utf-8?B?8J+YgGJiYmJiYmJiYmI=?="}},
    };
    for (const PairCase& c : cases) {
        const Bytes encoded = c.bWords ? encodeB(c.text, "utf-8") : encodeQ(c.text, "utf-8");
        const std::vector<Bytes> words = wordsOf(encoded);
        EXPECT_EQ(words, c.words) << c.name;
        // Every word stands alone: no replacement character from half a pair.
        for (const Bytes& word : words) EXPECT_EQ(decodeWords(word).find("\xEF\xBF\xBD"), Bytes::npos) << c.name;
        EXPECT_EQ(hex(decodeWords(encoded)), hex(c.text)) << c.name;
    }
}

// U+FEFF and U+FFFE look like byte-order marks in UTF-16; at the start of a piece they are still
// characters of the text.
TEST(EncodedWordEncode, KeepsMarkLikeCharactersAtThePieceStart) {
    for (char32_t mark : {U'\uFEFF', U'\uFFFE'}) {
        const Bytes text = Bytes(17, 'a') + utf8(mark) + Bytes(17, 'b');
        const std::vector<Bytes> words = wordsOf(encodeQ(text, "utf-8"));
        ASSERT_EQ(words.size(), 3u);
        EXPECT_EQ(words[1], "=?utf-8?Q?=" + hex(utf8(mark).substr(0, 1)) + "=" + hex(utf8(mark).substr(1, 1)) + "=" +
                                hex(utf8(mark).substr(2, 1)) + "bbbbbbbbbbbbbbbb?=");
        EXPECT_EQ(hex(decodeWords(encodeQ(text, "utf-8"))), hex(text));
        EXPECT_EQ(hex(decodeWords(encodeB(text, "utf-8"))), hex(text));
    }
}

// ---- Decoding headers ----

TEST(EncodedWordDecode, FollowsTheRules) {
    const Case cases[] = {
        {"=?ISO-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"=?ISO-8859-1?Q?caf\xE9?=", "caf\xC3\xA9"},       // 8-bit bytes stand for themselves
        {"=?UTF-8?B?w6k=?=", "\xC3\xA9"},
        {"=?ISO-8859-1?b?6Q==?=", "\xC3\xA9"},
        {"=?iso-8859-2?Q?=B1?=", "\xC4\x85"},
        {"=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=", "ab"},
        {"=?utf-8?q?a?= \t\r\n =?utf-8?q?b?=", "ab"},
        {"=?a?q?x?==?a?q?y?=", "xy"},
        {"a =?x", "a =?x"},                                  // never completes
        {"=?x-unknown?Q?caf=E9?=", "caf\xE9"},                // unknown charset: bytes as they are
        {"=?8BIT?Q?caf=C3=A9?=", "caf\xC3\xA9"},
        {"=?8bit?Q?caf=E9?=", "caf\xE9"},                     // 8bit is UTF-8, so no conversion
        {"=?utf-8?x?a_b?=", "a b"},                           // any letter but B is Q
        {"=?utf-8?B?w6-p?=", "\xC3\xAF\xA9"},               // lenient base64: '-' counts as '+'
        {"=?iso-8859-1?q?=e9?=", "=e9"},
        {"=?utf-8?q?a=00b?=", Bytes("a\0b", 3)},
        {"x =?utf-8?q?a?=", "x a"},                           // not between two words: kept
        {"=?utf-8?q?a?= b", "a b"},
        {"=?utf-8?q?a?= x =?utf-8?q?b?=", "a x b"},
        {"=?utf-8?q?a?= =?utf-8?q?b?= c =?utf-8?q?d?=", "ab c d"},
        {"=?utf-8?q?a?= =?broken", "a =?broken"},             // the blanks precede no word
        {"x=?utf-8?q?\?=y", "xy"},                             // empty encoded text
        {"=?utf-8?b?\?=", ""},
        // Each missing part keeps the rest of the text from the "=?" on.
        {"=?", "=?"},
        {"=?utf-8", "=?utf-8"},
        {"=?utf-8?", "=?utf-8?"},
        {"=?utf-8?q", "=?utf-8?q"},
        {"=?utf-8?qx?=", "=?utf-8?qx?="},
        {"=?utf-8?q?a", "=?utf-8?q?a"},
        {"=?utf-8?q?a?", "=?utf-8?q?a?"},
        {"=?cs?Q?=", "=?cs?Q?="},                             // the "?=" must follow the third '?'
        {"=?utf-8?q?a?= =?bad =?utf-8?q?b?=", "a =?bad =?utf-8?q?b?="},
        {"no words at all", "no words at all"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(decodeWords(c.input)), hex(c.expected)) << c.input;
}

// Text made only of almost-words must cost one pass and come back as it was. A scan that
// restarted after every failed "=?" would not finish on these sizes.
TEST(EncodedWordDecode, HostileTextIsKept) {
    const Bytes patterns[] = {"=?a", "=? ", "=?x?q?a ", "=?x?q", "=?x?qq"};
    for (const Bytes& pattern : patterns) {
        Bytes text;
        while (text.size() < (4u << 20)) text += pattern;
        EXPECT_TRUE(decodeWords(text) == text) << pattern;
    }
    // Many real words are decoded one after the other.
    Bytes words;
    for (int i = 0; i < 200000; ++i) words += "=?utf-8?q?a?= ";
    EXPECT_EQ(decodeWords(words), Bytes(200000, 'a') + " ");
}

// ---- Python's email.header as the reference ----

TEST(EncodedWordPython, TheRfc2047ExamplesDecodeAsPythonDecodesThem) {
    const std::vector<Bytes> examples = {
        "=?ISO-8859-1?Q?a?=",
        "=?ISO-8859-1?Q?a?= b",
        "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=",
        "=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=",
        "=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=",
        "=?ISO-8859-1?Q?a_b?=",
        "=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=",
        "=?US-ASCII?Q?Keith_Moore?=",
        "=?ISO-8859-1?Q?Andr=E9?= Pirard",
        "(=?ISO-8859-1?Q?a?=)",
        "(=?ISO-8859-1?Q?a?= b)",
        "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a_b?=)",
        "(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)",
        "=?ISO-8859-1?Q?Olle_J=E4rnefors?=",
        "=?ISO-8859-1?Q?Patrik_F=E4ltstr=F6m?= <paf@nada.kth.se>",
        "Nathaniel Borenstein <nsb@thumper.bellcore.com> (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
        "=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
        "a =?ISO-8859-1?Q?b?=",
        "=?ISO-8859-1?Q?a?= =?bad",
    };
    const std::vector<Bytes> theirs = pythonDecodeHeaders(examples);
    for (size_t i = 0; i < examples.size(); ++i) EXPECT_EQ(hex(decodeWords(examples[i])), hex(theirs[i])) << examples[i];
}

// Where the two rule sets differ by design, our result is pinned here:
// - Python puts a space between an encoded word and plain text that touches it, or that starts
//   with something other than a blank; the text between is kept as it is here.
// - Python strips the blanks at the start of each line; they are kept here.
// - Python takes lower-case hex in Q text; only upper case is an escape here.
// - Python looks for a word again after a "=?" that opens none; here such a "=?" ends decoding.
TEST(EncodedWordPython, DifferencesByDesign) {
    const Case cases[] = {
        {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
        {"a=?ISO-8859-1?Q?b?=c", "abc"},
        {" =?ISO-8859-1?Q?a?=", " a"},
        {"=?ISO-8859-1?Q?caf=e9?=", "caf=e9"},
        {"=?bad =?ISO-8859-1?Q?b?=", "=?bad =?ISO-8859-1?Q?b?="},
    };
    std::vector<Bytes> inputs;
    for (const Case& c : cases) inputs.push_back(c.input);
    const std::vector<Bytes> theirs = pythonDecodeHeaders(inputs);
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(hex(decodeWords(cases[i].input)), hex(cases[i].expected)) << cases[i].input;
        EXPECT_NE(theirs[i], cases[i].expected) << "Python now agrees on " << cases[i].input;
    }
}

// Random text in several charsets, written by both encoders, decodes in Python to that text.
TEST(EncodedWordPython, EncodedHeadersDecodeInPythonToTheText) {
    // Code points per charset; the UTF-8 pool reaches above U+FFFF and holds the mark-like U+FEFF.
    const std::vector<char32_t> ascii = {U'a', U'Z', U'0', U' ', U'?', U'=', U'_', U'"', U'(', U')', U',',
                                         U'.', U':', U'<', U'@', U'\t', U'~', U'\\'};
    std::vector<char32_t> latin1 = ascii;
    for (char32_t c : {0xA0, 0xC0, 0xE9, 0xF6, 0xFF, 0xDF, 0xB5}) latin1.push_back(c);
    std::vector<char32_t> unicode = latin1;
    for (char32_t c : {0x0100, 0x03A9, 0x0416, 0x05D0, 0x20AC, 0x3042, 0x4E2D, 0xAC00, 0xFEFF, 0xFFFD, 0x10000,
                       0x1F600, 0x1F4A9, 0x20000, 0x10FFFF})
        unicode.push_back(c);
    // Shift_JIS: kana and common kanji, and no '\\' or '~', whose mapping differs between the
    // Shift_JIS variants.
    std::vector<char32_t> japanese = {U'a', U'Z', U'0', U' ', U'?', U'=', U'_'};
    for (char32_t c : {0x3042, 0x3093, 0x30A2, 0x30F3, 0x65E5, 0x672C, 0x8A9E, 0x3001, 0x3002}) japanese.push_back(c);

    struct Pool {
        const char* charset;
        const std::vector<char32_t>* chars;
    };
    const Pool pools[] = {{"utf-8", &unicode}, {"ISO-8859-1", &latin1}, {"shift_jis", &japanese}};

    std::mt19937 rng(1342);
    std::vector<Bytes> headers;
    std::vector<Bytes> expected;
    for (const Pool& pool : pools) {
        for (int round = 0; round < 120; ++round) {
            std::vector<char32_t> chars(1 + rng() % 60);
            for (auto& c : chars) c = (*pool.chars)[rng() % pool.chars->size()];
            if (chars[0] == 0xFEFF) chars[0] = U'x';  // a leading U+FEFF is taken for a byte-order mark
            Bytes textUtf8;
            for (char32_t c : chars) textUtf8 += utf8(c);
            // The encoders take the text in the charset it is sent in.
            Bytes text = textUtf8;
            if (std::string(pool.charset) != "utf-8") {
                DataBuffer converted;
                ASSERT_TRUE(EncodingConvert().convertByNames("utf-8", pool.charset,
                                                             reinterpret_cast<const unsigned char*>(textUtf8.data()),
                                                             static_cast<int64_t>(textUtf8.size()), converted));
                text = contents(converted);
            }
            headers.push_back(encodeQ(text, pool.charset));
            headers.push_back(encodeB(text, pool.charset));
            expected.push_back(textUtf8);
            expected.push_back(textUtf8);
        }
    }
    const std::vector<Bytes> theirs = pythonDecodeHeaders(headers);
    for (size_t i = 0; i < headers.size(); ++i) EXPECT_EQ(hex(theirs[i]), hex(expected[i])) << headers[i];
}

}  // namespace
