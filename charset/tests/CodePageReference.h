// CodePageReference.h: test helpers for the code-page conversions: the golden files that the
// table generator writes, and the outside references (Python's codecs through
// codepage_reference.py, glibc's iconv(3), ICU's uconv command) asked about single codes.
#pragma once
#include <gtest/gtest.h>
#include <iconv.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "charset/EncodingConvert.h"
#include "charset/tests/UnicodeCodecsReference.h"
#include "core/DataBuffer.h"

namespace codepage_test {

using unicode_test::Bytes;

constexpr int32_t kNone = -1;

// The pairs of one page's golden file: "D <code> <unit>" for every code that decodes and
// "E <unit> <code>" for every unit that encodes, in hex.
struct Golden {
    bool loaded = false;
    std::array<int32_t, 256> single;          // unit of the byte taken alone, or kNone
    std::vector<int32_t> pair;                // unit of the two-byte code lead*256+trail, or kNone
    std::vector<Bytes> encode;                // code of each unit, empty when it does not encode

    Golden() : pair(65536, kNone), encode(65536) { single.fill(kNone); }
};

inline std::string goldenPath(int codePage) {
    const char* root = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
    return std::string(root ? root : ".") + "/charset/tests/golden/" + std::to_string(codePage) + ".txt.gz";
}

inline Golden loadGolden(int codePage) {
    Golden golden;
    gzFile file = gzopen(goldenPath(codePage).c_str(), "rb");
    if (file == nullptr) return golden;
    char line[256];
    while (gzgets(file, line, sizeof line) != nullptr) {
        char kind = 0;
        char first[32] = {}, second[32] = {};
        if (std::sscanf(line, "%c %31s %31s", &kind, first, second) != 3) continue;
        const unsigned long a = std::strtoul(first, nullptr, 16);
        const unsigned long b = std::strtoul(second, nullptr, 16);
        if (kind == 'D') {
            if (std::strlen(first) == 2)
                golden.single[a] = static_cast<int32_t>(b);
            else
                golden.pair[a] = static_cast<int32_t>(b);
        } else if (kind == 'E') {
            golden.encode[a] = unicode_test::fromHex(second);
        }
    }
    golden.loaded = gzeof(file) != 0;
    gzclose(file);
    return golden;
}

// Our conversion of `bytes`, with the result in *ok.
inline Bytes decode(int codePage, const Bytes& bytes, bool* ok) {
    EncodingConvert convert;
    DataBuffer out;
    *ok = convert.decodeToUtf16(codePage, bytes.data(), static_cast<int64_t>(bytes.size()), out);
    return unicode_test::bytesOf(out);
}

inline Bytes unitBytes(uint32_t unit) {
    return {static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8)};
}

// Python's decoding of each code with `codec` (strict): the code point, or kNone.
inline std::vector<int32_t> pythonDecode(const std::string& codec, const std::vector<Bytes>& codes) {
    Bytes records;
    for (const Bytes& code : codes) {
        records.push_back(static_cast<unsigned char>(code.size()));
        records.insert(records.end(), code.begin(), code.end());
    }
    unicode_test::TempDir dir;
    EXPECT_TRUE(dir.ok());
    EXPECT_TRUE(unicode_test::writeFile(dir.file("in"), records));
    const char* root = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
    std::string command =
        "/usr/bin/python3 " +
        unicode_test::quoted(std::string(root ? root : ".") + "/charset/tests/codepage_reference.py") + " decode " +
        unicode_test::quoted(codec) + " " + unicode_test::quoted(dir.file("in")) + " " +
        unicode_test::quoted(dir.file("out")) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string messages;
    if (pipe) {
        char chunk[512];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) messages.append(chunk, got);
        EXPECT_EQ(pclose(pipe), 0) << messages;
    }
    const Bytes raw = unicode_test::readFile(dir.file("out"));
    std::vector<int32_t> values(raw.size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int32_t>(raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 |
                                         uint32_t(raw[4 * i + 3]) << 24);
    }
    EXPECT_EQ(values.size(), codes.size()) << messages;
    values.resize(codes.size(), kNone);
    return values;
}

// glibc's decoding of single codes with one iconv descriptor.
class IconvDecoder {
public:
    explicit IconvDecoder(const char* charset) : m_cd(iconv_open("UTF-32LE", charset)) {}
    ~IconvDecoder() {
        if (ok()) iconv_close(m_cd);
    }
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The code point of `code` when it is exactly one character, else kNone.
    int32_t decode(const Bytes& code) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        Bytes copy = code;
        char* in = reinterpret_cast<char*>(copy.data());
        size_t inLeft = copy.size();
        unsigned char out[32];
        char* to = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        if (iconv(m_cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return kNone;
        if (sizeof out - outLeft != 4) return kNone;
        return static_cast<int32_t>(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
    }

private:
    iconv_t m_cd;
};

// Runs `command` with `input` on its standard input (through a file) and returns its output;
// nullopt when it failed.
inline std::optional<Bytes> runFilter(const std::string& command, const Bytes& input) {
    unicode_test::TempDir dir;
    if (!dir.ok() || !unicode_test::writeFile(dir.file("in"), input)) return std::nullopt;
    const std::string full = command + " < " + unicode_test::quoted(dir.file("in")) + " > " +
                             unicode_test::quoted(dir.file("out")) + " 2>/dev/null";
    if (std::system(full.c_str()) != 0) return std::nullopt;
    return unicode_test::readFile(dir.file("out"));
}

// Every two-byte code with a lead byte from 0x80 up, the range where the double-byte pages
// have their codes.
inline std::vector<Bytes> highPairs() {
    std::vector<Bytes> codes;
    for (int lead = 0x80; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail)
            codes.push_back({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)});
    }
    return codes;
}

}  // namespace codepage_test
