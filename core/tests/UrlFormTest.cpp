// UrlFormTest.cpp: the form URL coding against tables and against Python's urllib.parse.
//
// Python's quote_plus(safe="") keeps "-", "_", "." and "~" as they are, which this encoder does
// not, so the reference escapes those four afterwards; for the decoder the reference is
// unquote_to_bytes after turning "+" into a space, on texts whose escapes are all well formed.
#include "core/UrlForm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

// Runs the bytes through urlEncodeForm into a StringBuffer that already holds "prefix:". The check
// that the text still starts with it catches an encoder that overwrites its output instead of
// appending to it. The 7 characters stripped off are exactly that prefix.
std::string encoded(const std::string& bytes) {
    DataBuffer data;
    data.append(bytes.data(), uint32_t(bytes.size()));
    StringBuffer out("prefix:");
    urlEncodeForm(data, out);
    std::string text = out.getString();
    EXPECT_EQ(text.rfind("prefix:", 0), 0u) << "the encoder must append";
    return text.substr(7);
}

// Same pattern for the decoder: the output DataBuffer starts with the 3 bytes "pre", which must
// still lead after decoding. The result is built from getData and getSize, so embedded NUL bytes
// survive, which a C string would cut off.
std::string decoded(const std::string& text) {
    StringBuffer in(text.c_str());
    DataBuffer out;
    out.append("pre", 3);
    urlDecodeForm(in, out);
    std::string bytes(reinterpret_cast<const char*>(out.getData()), out.getSize());
    EXPECT_EQ(bytes.rfind("pre", 0), 0u) << "the decoder must append";
    return bytes.substr(3);
}

// Lowercase hex, two digits per byte with the high nibble first; for example, byte 0x2A gives
// "2a". It labels failing inputs and carries raw bytes to Python as shell-safe text, which
// bytes.fromhex turns back into the same bytes.
std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Runs a Python expression over each hex-encoded input line (bound to `b` as bytes); the
// expression's text result comes back one line each.
std::vector<std::string> pythonLines(const std::string& expression, const std::vector<std::string>& inputs) {
    // The expression is pasted inside the single-quoted -c argument, so it must contain no single
    // quote; both callers use only double quotes.
    std::string script = "import sys, urllib.parse as p\nfor line in sys.argv[1:]:\n    b = bytes.fromhex(line)\n    print(" +
                         expression + ")";
    std::string command = "/usr/bin/python3 -c '" + script + "'";
    // An empty input would hex to nothing and vanish as a shell word, shifting every later line.
    // It is passed as '' instead, so each input keeps exactly one argv entry and one output line.
    for (auto& input : inputs) command += " " + (input.empty() ? std::string("''") : hex(input));
    std::string output;
    // A null pipe records a failure and leaves the output empty. Each caller's ASSERT on the line
    // count then stops before indexing.
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char block[4096];
    size_t got;
    while (pipe && (got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    // pclose gives the exit status, so Python raising on any input fails the test even if some
    // lines were printed.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << "python3 failed";
    std::vector<std::string> lines;
    std::istringstream stream(output);
    // getline drops each LF and yields no empty entry after the final newline, so print's output
    // maps one line to one input.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The length is uniform over 0..most inclusive, so empty strings occur. Each byte is uniform over
// 0..255, so NUL and high bytes are covered.
std::string randomBytes(std::mt19937& random, int most) {
    std::string bytes(std::uniform_int_distribution<int>(0, most)(random), '\0');
    for (char& c : bytes) c = char(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
}

}  // namespace

// The table expects letters and digits to pass through, space to become "+", and every other byte,
// "-_.~" included, to become "%" plus two uppercase hex digits.
TEST(UrlForm, EncodeTable) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {std::string("a b~\xe9"), "a+b%7E%E9"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"-_.~", "%2D%5F%2E%7E"},
        {"A&B", "A%26B"},
        {"x=1+2", "x%3D1%2B2"},
        {std::string("\0\r\n\x7f\x80\xff", 6), "%00%0D%0A%7F%80%FF"},
        {"  ", "++"},
    };
    for (auto& c : cases) EXPECT_EQ(encoded(c.bytes), c.text) << hex(c.bytes);
}

// The table expects "+" to become a space and either hex case to be accepted. A "%" with fewer
// than two characters after it yields nothing from there on: "ab%4" gives "ab", and "tail%41b%"
// gives "tailAb".
TEST(UrlForm, DecodeTable) {
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"%7e%7E+", "~~ "},
        {"ab%4", "ab"},
        {"ab%", "ab"},
        {"a%41%4a%4A", "aAJJ"},
        {"%00x", std::string("\0x", 2)},
        {"plain-text_ok.~", "plain-text_ok.~"},
        {"%2B+%20", "+  "},
        {"tail%41b%", "tailAb"},
    };
    for (auto& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(UrlForm, EncodeMatchesPythonQuotePlus) {
    std::mt19937 random(7);
    std::vector<std::string> inputs;
    // Three hundred random inputs of up to 40 bytes, plus an explicit empty one, all checked in a
    // single Python run.
    for (int i = 0; i < 300; ++i) inputs.push_back(randomBytes(random, 40));
    inputs.push_back("");
    // The order of the replace calls does not matter, since none of the inserted escapes contains
    // "-", "_", "." or "~".
    std::vector<std::string> python = pythonLines(
        "p.quote_plus(b, safe=\"\").replace(\"-\", \"%2D\").replace(\"_\", \"%5F\").replace(\".\", \"%2E\")"
        ".replace(\"~\", \"%7E\")",
        inputs);
    // ASSERT, so a short or long Python output stops the test before python[i] is read out of
    // range.
    ASSERT_EQ(python.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(encoded(inputs[i]), python[i]) << hex(inputs[i]);
}

TEST(UrlForm, DecodeMatchesPythonOnWellFormedText) {
    std::mt19937 random(11);
    // Every escape in the pieces is complete, both hex cases included, so the two decoders must
    // agree. "%2B" checks that an escaped plus stays "+" while a bare "+" becomes a space.
    const std::vector<std::string> pieces = {"a", "Z", "9", "+", "-", ".", "%41", "%e9", "%E9", "%2B", "%20", "%0d%0A", "%ff"};
    std::vector<std::string> inputs;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // Zero to fifteen pieces, so some inputs are empty; pythonLines passes those as ''.
        int count = std::uniform_int_distribution<int>(0, 15)(random);
        for (int j = 0; j < count; ++j) text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        inputs.push_back(text);
    }
    std::vector<std::string> python =
        pythonLines("p.unquote_to_bytes(b.decode().replace(\"+\", \" \")).hex()", inputs);
    ASSERT_EQ(python.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(hex(decoded(inputs[i])), python[i]) << inputs[i];
}

TEST(UrlForm, RandomBytesSurviveTheRoundTrip) {
    std::mt19937 random(3);
    for (int i = 0; i < 500; ++i) {
        std::string bytes = randomBytes(random, 64);
        std::string text = encoded(bytes);
        // The encoded text may use only letters, digits, "+" and "%", so no other byte leaks
        // through unescaped.
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%"),
                  std::string::npos);
        EXPECT_EQ(decoded(text), bytes);
    }
}
