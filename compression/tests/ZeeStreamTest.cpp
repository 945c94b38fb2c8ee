// ZeeStreamTest.cpp: the raw deflate compressor against zlib's inflater (through Python) and
// our own, at every level, over inputs that reach its different paths (empty, text, random
// bytes, long runs, Fibonacci-like frequencies that would make codes longer than 15 bits), fed
// whole and in small or odd pieces with output room just as small. The exact outputs of the
// small cases and the stored block sizes of level 0 are checked byte by byte.
#include "compression/ZeeStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "compression/DataSink.h"
#include "compression/InflateState2.h"
#include "compression/ZeeDeflateState.h"
#include "compression/tests/CompressionTestSupport.h"

namespace {

using namespace compression_test;

struct Chunking {
    const char* name;
    uint32_t inputPiece;  // 0: the whole input at once
    uint32_t outputRoom;
};

const Chunking kChunkings[] = {{"whole", 0, 1u << 20}, {"odd", 7, 13}, {"blocks", 65536, 25000}};

// Drives a stream the way a caller with limited buffers does: pieces of input, an output area
// of a fixed size that is emptied after every call, finish with the last piece.
Bytes compress(const Bytes& input, int level, const Chunking& chunking) {
    ZeeStream stream(level);
    Bytes out;
    std::vector<uint8_t> area(chunking.outputRoom);
    size_t pos = 0;
    bool streamEnd = false;
    int calls = 0;
    while (!streamEnd) {
        if (stream.m_availIn == 0 && pos < input.size()) {
            size_t piece = chunking.inputPiece == 0 ? input.size() - pos : std::min<size_t>(chunking.inputPiece, input.size() - pos);
            stream.m_nextIn = input.data() + pos;
            stream.m_availIn = static_cast<uint32_t>(piece);
            pos += piece;
        }
        bool last = pos == input.size();
        stream.m_nextOut = area.data();
        stream.m_availOut = static_cast<uint32_t>(area.size());
        EXPECT_TRUE(stream.deflate(last, &streamEnd));
        out.insert(out.end(), area.data(), stream.m_nextOut);
        if (++calls > 50'000'000) {
            ADD_FAILURE() << "the stream does not end";
            break;
        }
    }
    EXPECT_EQ(stream.m_totalIn, input.size());
    EXPECT_EQ(stream.m_totalOut, out.size());
    return out;
}

class CollectingSink : public DataSink {
public:
    bool write(const void* data, uint32_t n) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return true;
    }
    bool room(uint32_t* out) override {
        if (out) *out = UINT32_MAX;
        return true;
    }
    Bytes bytes;
};

bool ourInflaterRestores(const Bytes& stream, const Bytes& original) {
    CollectingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    return inflater.inflate(stream.data(), static_cast<uint32_t>(stream.size())) == InflateState2::Status::Complete &&
           inflater.getInputUsed() == stream.size() && sink.bytes == original;
}

struct Input {
    std::string name;
    Bytes bytes;
};

Bytes englishText(size_t size) {
    static const char* words[] = {"the", "bookmark", "service", "posts", "a", "page", "title", "and", "its",
                                  "description", "with", "suggested", "tags", "from", "text", "of", "window", "zlib"};
    std::mt19937 random(7);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[random() % (sizeof words / sizeof *words)];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(random() % 11 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<unsigned char>(random());
    return out;
}

Bytes longRuns() {
    Bytes out(100000, 'a');
    for (int run = 0; run < 40; ++run) out.insert(out.end(), 300 + run * 97, static_cast<unsigned char>('A' + run % 26));
    Bytes tail = randomBytes(2000, 3);
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), 70000, 0);
    return out;
}

// Symbol i occurs about Fib(i) times, shuffled so that few matches hide the frequencies: an
// unrestricted Huffman code over these would need codes far longer than 15 bits.
Bytes fibonacciFrequencies() {
    Bytes out;
    uint64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 27; ++symbol) {
        out.insert(out.end(), static_cast<size_t>(a), static_cast<unsigned char>(symbol * 9));
        uint64_t next = a + b;
        a = b;
        b = next;
    }
    std::mt19937 random(11);
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {{"empty", {}},
                                           {"text", englishText(150000)},
                                           {"random", randomBytes(100000, 5)},
                                           {"runs", longRuns()},
                                           {"fibonacci", fibonacciFrequencies()}};
    return all;
}

// Every level, input and chunking: our inflater restores the input in-process, and Python's
// zlib.decompressobj(-15) restores it with eof set and nothing left over (one Python run checks
// all the streams, listed in a manifest).
TEST(ZeeStream, EveryLevelInputAndChunkingInflatesToTheInput) {
    ScratchDir dir("zeestream");
    ASSERT_FALSE(dir.path().empty());
    std::string manifest;
    int files = 0;
    for (const Input& input : inputs()) {
        std::string original = dir.write(input.name + ".in", input.bytes);
        for (int level = 0; level <= 9; ++level) {
            for (const Chunking& chunking : kChunkings) {
                SCOPED_TRACE(input.name + " level " + std::to_string(level) + " " + chunking.name);
                Bytes stream = compress(input.bytes, level, chunking);
                EXPECT_TRUE(ourInflaterRestores(stream, input.bytes));
                std::string name = input.name + "." + std::to_string(level) + "." + chunking.name;
                manifest += dir.write(name, stream) + " " + original + "\n";
                ++files;
            }
        }
    }
    dir.write("manifest", Bytes(manifest.begin(), manifest.end()));
    std::string program =
        "import sys, zlib\n"
        "good = 0\n"
        "for line in open(sys.argv[1]):\n"
        "    packed, original = line.split()\n"
        "    d = zlib.decompressobj(-15)\n"
        "    out = d.decompress(open(packed, \"rb\").read())\n"
        "    if out == open(original, \"rb\").read() and d.eof and not d.unused_data and not d.unconsumed_tail:\n"
        "        good += 1\n"
        "    else:\n"
        "        print(\"bad\", packed)\n"
        "print(good)\n";
    dir.write("check.py", Bytes(program.begin(), program.end()));
    auto result = runCommand(std::string(kPython) + " " + dir.path() + "/check.py " + dir.path() + "/manifest");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::string(result->begin(), result->end()), std::to_string(files) + "\n");
}

// Each level's stream, given a gzip header and trailer, passes gzip -t.
TEST(ZeeStream, GzipWrappedStreamsPassGzipTest) {
    ScratchDir dir("zeegzip");
    const Bytes& text = inputs()[1].bytes;
    for (int level = 0; level <= 9; ++level) {
        Bytes file = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
        Bytes stream = compress(text, level, kChunkings[0]);
        file.insert(file.end(), stream.begin(), stream.end());
        uint32_t crc = static_cast<uint32_t>(crc32(0, text.data(), static_cast<uInt>(text.size())));
        uint32_t size = static_cast<uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(crc >> (8 * i)));
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(size >> (8 * i)));
        std::string path = dir.write("level" + std::to_string(level) + ".gz", file);
        EXPECT_TRUE(runCommand("gzip -t " + path + " 2>&1").has_value()) << "level " << level;
    }
}

TEST(ZeeStream, EmptyInputGivesOneEmptyFinalBlock) {
    for (int level = 0; level <= 9; ++level) {
        Bytes expected = level == 0 ? Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF} : Bytes{0x03, 0x00};
        EXPECT_EQ(compress({}, level, kChunkings[0]), expected) << "level " << level;
    }
}

TEST(ZeeStream, LevelsOutsideTheTableCompressLikeLevelSix) {
    const Bytes& text = inputs()[1].bytes;
    Bytes six = compress(text, 6, kChunkings[0]);
    EXPECT_EQ(compress(text, 12, kChunkings[0]), six);
    EXPECT_EQ(compress(text, -1, kChunkings[0]), six);
    EXPECT_NE(compress(text, 1, kChunkings[0]), six);
}

// Level 0 cuts its stored blocks where the input pieces end (once a block holds 32,506 bytes)
// and never lets one pass 65,531 bytes.
TEST(ZeeStream, StoredBlocksFollowTheInputPieces) {
    struct Case {
        std::vector<uint32_t> pieces;
        std::vector<uint32_t> blocks;
    };
    const Case cases[] = {{{60000, 10000}, {60000, 10000}},
                          {{65536}, {65531, 5}},
                          {{40000, 40000}, {40000, 40000, 0}},  // the end closes an empty final block
                          {{100, 200}, {300}}};
    for (const Case& c : cases) {
        ZeeStream stream(0);
        Bytes data = randomBytes(200000, 9);
        Bytes out;
        std::vector<uint8_t> area(1 << 20);
        size_t pos = 0;
        bool streamEnd = false;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            stream.m_nextIn = data.data() + pos;
            stream.m_availIn = c.pieces[i];
            pos += c.pieces[i];
            bool last = i + 1 == c.pieces.size();
            while (stream.m_availIn > 0 || (last && !streamEnd)) {
                stream.m_nextOut = area.data();
                stream.m_availOut = static_cast<uint32_t>(area.size());
                ASSERT_TRUE(stream.deflate(last, &streamEnd));
                out.insert(out.end(), area.data(), stream.m_nextOut);
            }
        }
        std::vector<uint32_t> blocks;
        size_t at = 0;
        bool final = false;
        while (!final && at + 5 <= out.size()) {
            ASSERT_EQ(out[at] & 0x06, 0) << "not a stored block";
            final = (out[at] & 1) != 0;
            uint32_t length = out[at + 1] | (out[at + 2] << 8);
            ASSERT_EQ(length ^ 0xFFFFu, uint32_t(out[at + 3] | (out[at + 4] << 8)));
            EXPECT_TRUE(std::equal(out.begin() + at + 5, out.begin() + at + 5 + length,
                                   data.begin() + std::accumulate(blocks.begin(), blocks.end(), size_t(0))));
            blocks.push_back(length);
            at += 5 + length;
        }
        EXPECT_TRUE(final);
        EXPECT_EQ(at, out.size());
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST(ZeeStream, InconsistentCallsAreRefused) {
    ZeeStream stream(6);
    uint8_t area[64];
    bool end = true;
    EXPECT_FALSE(stream.deflate(true, &end));  // no output area
    EXPECT_FALSE(end);
    stream.m_nextOut = area;
    stream.m_availOut = sizeof area;
    stream.m_availIn = 5;  // a count without input
    EXPECT_FALSE(stream.deflate(false, &end));
    stream.m_availIn = 0;
    EXPECT_FALSE(stream.deflate(false, &end));  // nothing to do and no finish
    ASSERT_TRUE(stream.deflate(true, &end));
    EXPECT_TRUE(end);
    EXPECT_EQ(stream.m_status, ZeeStream::kFinishing);
    const uint8_t more[3] = {1, 2, 3};
    stream.m_nextIn = more;
    stream.m_availIn = 3;
    EXPECT_FALSE(stream.deflate(true, &end));  // input after the final block
    stream.m_availIn = 0;
    EXPECT_FALSE(stream.deflate(false, &end));  // finishing without finish
}

// Compression worth having: close to zlib at the same level on text.
TEST(ZeeStream, OutputSizeIsCloseToZlib) {
    const Bytes& text = inputs()[1].bytes;
    for (int level : {1, 6, 9}) {
        size_t ours = compress(text, level, kChunkings[0]).size();
        size_t theirs = rawDeflate(text, level).size();
        EXPECT_LE(ours, theirs + theirs / 50) << "level " << level;
    }
}

}  // namespace

namespace {

// Fibonacci frequencies are the worst case of Huffman depth: unrestricted, the code for 30
// symbols would be 29 bits deep. The limited code stays within the limit, stays complete
// (Kraft sum exactly 1), and never gives a rarer symbol a shorter code.
TEST(ZeeDeflateState, CodeLengthsStayWithinTheLimitOnFibonacciFrequencies) {
    struct Case {
        int symbols;
        int limit;
    };
    for (const Case& c : {Case{30, 15}, Case{19, 7}, Case{286, 15}, Case{2, 7}}) {
        std::vector<uint32_t> freqs(static_cast<size_t>(c.symbols));
        uint32_t a = 1, b = 1;
        for (int s = 0; s < c.symbols; ++s) {
            freqs[s] = std::min<uint32_t>(a, 10000000u);
            uint32_t next = std::min<uint32_t>(a + b, 10000000u);
            a = b;
            b = next;
        }
        std::vector<uint8_t> lengths(freqs.size());
        ZeeDeflateState::codeLengths(freqs.data(), c.symbols, c.limit, lengths.data());
        double kraft = 0;
        for (int s = 0; s < c.symbols; ++s) {
            ASSERT_GE(lengths[s], 1) << s;
            ASSERT_LE(lengths[s], c.limit) << s;
            kraft += std::ldexp(1.0, -lengths[s]);
            if (s > 0) {
                EXPECT_LE(lengths[s], lengths[s - 1]) << s;
            }
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0) << c.symbols;
    }
}

}  // namespace
