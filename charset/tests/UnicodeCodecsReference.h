// UnicodeCodecsReference.h: test helpers shared by the Unicode codec tests: byte vectors to and
// from DataBuffer, random text, and Python's codecs as the outside reference
// (unicode_codecs_reference.py beside this file, run by /usr/bin/python3 at test time).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/DataBuffer.h"

namespace unicode_test {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const DataBuffer& buffer) {
    if (buffer.getData() == nullptr) return {};
    return Bytes(buffer.getData(), buffer.getData() + buffer.getSize());
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void fill(DataBuffer& buffer, const Bytes& bytes) {
    ASSERT_TRUE(buffer.append(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

inline Bytes utf32le(const std::vector<uint32_t>& codePoints) {
    Bytes bytes;
    for (uint32_t c : codePoints) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(c >> shift));
    }
    return bytes;
}

inline Bytes utf16le(const std::vector<uint32_t>& codePoints) {
    Bytes bytes;
    auto unit = [&bytes](uint32_t u) {
        bytes.push_back(static_cast<unsigned char>(u));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    };
    for (uint32_t c : codePoints) {
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

// A code point from [low, high], never a surrogate.
inline uint32_t pick(std::mt19937& rng, uint32_t low, uint32_t high) {
    for (;;) {
        uint32_t c = std::uniform_int_distribution<uint32_t>(low, high)(rng);
        if (c < 0xD800 || c > 0xDFFF) return c;
    }
}

struct Range {
    uint32_t low;
    uint32_t high;
};

// `count` code points, each from one of `ranges` chosen with equal chance.
inline std::vector<uint32_t> randomText(std::mt19937& rng, size_t count, const std::vector<Range>& ranges) {
    std::vector<uint32_t> text;
    std::uniform_int_distribution<size_t> which(0, ranges.size() - 1);
    for (size_t i = 0; i < count; ++i) {
        const Range& range = ranges[which(rng)];
        text.push_back(pick(rng, range.low, range.high));
    }
    return text;
}

// A private temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/unicode-codecs-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    bool ok() const { return !m_path.empty(); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the reference script with `arguments`; returns its exit status (-1 when it did not run)
// and leaves what it printed in `messages`.
inline int runReference(const std::vector<std::string>& arguments, std::string& messages) {
    const char* root = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
    if (root == nullptr) {
        messages = "QUILLMARK_TEST_SOURCE_DIR is not set";
        return -1;
    }
    std::string command = "/usr/bin/python3 " + quoted(std::string(root) + "/charset/tests/unicode_codecs_reference.py");
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[512];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) messages.append(chunk, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Python's conversion of `input` from codec `source` to codec `target`, decoding with the
// error handler `decodeErrors` when one is given. Fails the test when Python could not run;
// `converted` is false when Python rejected the input or could not represent it in `target`.
inline Bytes pythonTranscode(const std::string& source, const std::string& target, const Bytes& input,
                             bool* converted = nullptr, const std::string& decodeErrors = "") {
    TempDir dir;
    EXPECT_TRUE(dir.ok());
    EXPECT_TRUE(writeFile(dir.file("in"), input));
    std::string messages;
    std::vector<std::string> arguments = {"transcode", source, target, dir.file("in"), dir.file("out")};
    if (!decodeErrors.empty()) arguments.push_back(decodeErrors);
    const int status = runReference(arguments, messages);
    if (converted) *converted = status == 0;
    if ((status == 3 || status == 4) && converted) return {};
    EXPECT_EQ(status, 0) << "python3 failed: " << messages;
    return readFile(dir.file("out"));
}

// For each sequence, the code point Python decodes it to, or -1 when it is not exactly one
// UTF-8 character (surrogates allowed).
inline std::vector<int32_t> pythonUtf8Values(const std::vector<Bytes>& sequences) {
    Bytes records;
    for (const Bytes& sequence : sequences) {
        records.push_back(static_cast<unsigned char>(sequence.size()));
        records.insert(records.end(), sequence.begin(), sequence.end());
    }
    TempDir dir;
    EXPECT_TRUE(dir.ok());
    EXPECT_TRUE(writeFile(dir.file("in"), records));
    std::string messages;
    EXPECT_EQ(runReference({"utf8-sequences", dir.file("in"), dir.file("out")}, messages), 0)
        << "python3 failed: " << messages;
    Bytes raw = readFile(dir.file("out"));
    std::vector<int32_t> values(raw.size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int32_t>(raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 |
                                         uint32_t(raw[4 * i + 3]) << 24);
    }
    EXPECT_EQ(values.size(), sequences.size());
    return values;
}

// Length of the sequence that a lead byte announces, as the UTF-8 lead-byte classes count it.
inline size_t announcedLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
}

// Single sequences, each as long as its lead byte announces: every lead, every second byte,
// and later bytes from both sides of the continuation range.
inline std::vector<Bytes> utf8Candidates() {
    const unsigned char later[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    std::vector<Bytes> sequences;
    for (int lead = 0; lead < 256; ++lead) {
        const size_t length = announcedLength(static_cast<unsigned char>(lead));
        if (length == 1) {
            sequences.push_back({static_cast<unsigned char>(lead)});
            continue;
        }
        for (int second = 0; second < 256; ++second) {
            Bytes sequence = {static_cast<unsigned char>(lead), static_cast<unsigned char>(second)};
            if (length == 2) {
                sequences.push_back(sequence);
                continue;
            }
            for (unsigned char third : later) {
                if (length == 3) {
                    sequences.push_back({sequence[0], sequence[1], third});
                    continue;
                }
                for (unsigned char fourth : {0x41, 0x80, 0xBF, 0xC0}) {
                    Bytes longer = {sequence[0], sequence[1], third, static_cast<unsigned char>(fourth)};
                    longer.resize(length, 0x80);
                    sequences.push_back(longer);
                }
            }
        }
    }
    return sequences;
}

inline std::string hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

inline Bytes fromHex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

}  // namespace unicode_test
