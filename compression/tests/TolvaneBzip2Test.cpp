// TolvaneBzip2Test.cpp: the compressed buffer format against Python's bz2 and the bzip2 command.
//
// Python and bzip2 run at test time on inputs generated here with fixed seeds, so the streams we
// write are compared byte for byte with the reference library's, and streams from other writers
// (other block sizes) must decode. Damaged and hostile buffers check the failure contract: what
// is left in the output, and that the stored length never decides how much memory is taken.
#include "compression/TolvaneBzip2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compression/tests/CompressionTestSupport.h"

namespace {

using namespace compression_test;

// The path is fixed; haveReferences checks that it is executable before any test that needs it
// runs, and those tests skip otherwise.
const char* const kBzip2 = "/usr/bin/bzip2";

// Each byte is the low eight bits of one Mersenne Twister output, so the same size and seed always
// give the same bytes and the reference programs see the same input on every run.
Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& byte : out) byte = static_cast<unsigned char>(rng());
    return out;
}

// Words come from the 16-entry list, each followed by a newline about one time in eleven and a
// blank otherwise. The loop can overshoot by one word and its separator, which the reserve of size
// + 16 covers, and the resize then trims to exactly size.
Bytes wordText(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"bookmark", "tag", "the", "quill", "mark", "of", "page", "service",
                                         "title", "and", "link", "cache", "stream", "buffer", "a", "note"};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + 16);
    while (out.size() < size) {
        const char* word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(rng() % 11 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

// The clear makes the buffer hold only these bytes. The assertion stops only this helper, not the
// calling test.
void fill(DataBuffer& buffer, const Bytes& bytes) {
    buffer.clear();
    ASSERT_TRUE(buffer.appendExact(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

Bytes contents(const DataBuffer& buffer) {
    return Bytes(buffer.getData(), buffer.getData() + buffer.getSize());
}

// The four fixed bytes are followed by the length in little-endian order: 0x00012345 gives 45 23
// 01 00.
Bytes header(uint32_t length) {
    return {0xE1, 0xA7, 0x94, 0xB3, static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
}

// The first argument is taken by value, so the caller's vector is left unchanged.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Unlike streamOf, this keeps the 8-byte header in the result.
Bytes compressed(const Bytes& data) {
    DataBuffer in, out;
    fill(in, data);
    TolvaneBzip2().compress(in, out);
    return contents(out);
}

// The bzip2 stream of our compressed buffer, without the 8-byte header.
Bytes streamOf(const Bytes& data) {
    // Dropping bytes 0 to 7 leaves the bare stream, so a test can put a header of its own in front
    // of it.
    Bytes buffer = compressed(data);
    return Bytes(buffer.begin() + 8, buffer.end());
}

// The path is passed as argv[1] inside single quotes, and the command's standard output, which is
// the compressed stream, is the result.
std::optional<Bytes> pythonStream(const std::string& path, int level) {
    return runCommand(std::string(kPython) +
                      " -c 'import bz2,sys; sys.stdout.buffer.write(bz2.compress(open(sys.argv[1],\"rb\").read(), " +
                      std::to_string(level) + "))' '" + path + "'");
}

// The input is fed through standard input, and -c writes the stream to standard output, where
// runCommand collects it.
std::optional<Bytes> bzip2Stream(const std::string& path, int level) {
    return runCommand(std::string(kBzip2) + " -" + std::to_string(level) + " -c < '" + path + "'");
}

bool haveReferences() { return access(kPython, X_OK) == 0 && access(kBzip2, X_OK) == 0; }

// The input is built through a function pointer, so the megabyte inputs are only created when a
// test runs.
struct ReferenceInput {
    const char* name;
    Bytes (*make)();
};

// Text2MB is 2,097,152 bytes, so at level 3 it spans several blocks.
const ReferenceInput kReferenceInputs[] = {
    {"Abc", [] { return Bytes{'a', 'b', 'c'}; }},
    {"Random1MB", [] { return randomBytes(1 << 20, 1081); }},
    {"Text2MB", [] { return wordText(2 << 20, 3108); }},  // several 300,000-byte blocks
};

// gtest prints the parameter by its name instead of dumping its bytes.
void PrintTo(const ReferenceInput& input, std::ostream* os) { *os << input.name; }

class TolvaneBzip2Reference : public testing::TestWithParam<ReferenceInput> {};

// The writer must match both references at level 3 byte for byte, and its output must decode back
// to the input.
TEST_P(TolvaneBzip2Reference, CompressMatchesPythonAndBzip2AndRoundTrips) {
    if (!haveReferences()) GTEST_SKIP() << "python3 or bzip2 missing";
    const Bytes data = GetParam().make();
    ScratchDir dir("bzip2test");
    const std::string path = dir.write("input", data);
    const Bytes ours = compressed(data);

    const std::optional<Bytes> python = pythonStream(path, 3);
    const std::optional<Bytes> command = bzip2Stream(path, 3);
    ASSERT_TRUE(python && command);
    // The header stores the uncompressed size ahead of the reference stream.
    EXPECT_EQ(ours, concat(header(static_cast<uint32_t>(data.size())), *python));
    EXPECT_EQ(ours, concat(header(static_cast<uint32_t>(data.size())), *command));

    DataBuffer in, out;
    fill(in, ours);
    ASSERT_TRUE(TolvaneBzip2().decompress(in, out));
    EXPECT_EQ(contents(out), data);
}

// Streams of another block size, from another writer, decode just as well.
TEST_P(TolvaneBzip2Reference, DecompressesOtherWritersStreams) {
    if (!haveReferences()) GTEST_SKIP() << "python3 or bzip2 missing";
    const Bytes data = GetParam().make();
    ScratchDir dir("bzip2test");
    const std::string path = dir.write("input", data);
    // Level 1 and level 9 use block sizes different from the level 3 that our writer matches.
    for (const auto& stream : {pythonStream(path, 1), bzip2Stream(path, 9)}) {
        ASSERT_TRUE(stream);
        DataBuffer in, out;
        fill(in, concat(header(static_cast<uint32_t>(data.size())), *stream));
        ASSERT_TRUE(TolvaneBzip2().decompress(in, out));
        EXPECT_EQ(contents(out), data);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, TolvaneBzip2Reference, testing::ValuesIn(kReferenceInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Compress must empty out, replacing the three bytes put there first. Decompressing empty input
// succeeds and also gives empty output.
TEST(TolvaneBzip2, EmptyDataIsAnEmptyBuffer) {
    DataBuffer in, out;
    fill(out, {1, 2, 3});
    TolvaneBzip2().compress(in, out);
    EXPECT_EQ(out.getSize(), 0u);

    fill(out, {1, 2, 3});
    EXPECT_TRUE(TolvaneBzip2().decompress(in, out));
    EXPECT_EQ(out.getSize(), 0u);
}

// Input that is not a compressed buffer at all: false, and the output keeps what it held.
TEST(TolvaneBzip2, RejectsShortInputAndWrongMagicLeavingOutputUntouched) {
    const Bytes valid = compressed({'a', 'b', 'c'});
    std::vector<std::pair<std::string, Bytes>> cases;
    // Prefixes of 1 to 7 bytes are all shorter than the 8-byte header.
    for (size_t length = 1; length < 8; ++length) {
        cases.emplace_back("first " + std::to_string(length) + " bytes", Bytes(valid.begin(), valid.begin() + length));
    }
    // Only the low bit of one magic byte is flipped per case.
    for (size_t position = 0; position < 4; ++position) {
        Bytes damaged = valid;
        damaged[position] ^= 0x01;
        cases.emplace_back("magic byte " + std::to_string(position) + " changed", damaged);
    }
    // These failures must leave the output as it was. The damaged-stream failures below empty it
    // instead.
    const Bytes sentinel = {'k', 'e', 'e', 'p'};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DataBuffer in, out;
        fill(in, bytes);
        fill(out, sentinel);
        EXPECT_FALSE(TolvaneBzip2().decompress(in, out));
        EXPECT_EQ(contents(out), sentinel);
    }
}

// The stored length caps the output at stored + 20 bytes; it is not compared with what the
// stream yields otherwise.
TEST(TolvaneBzip2, StoredLengthBoundsTheOutput) {
    const Bytes data = wordText(100000, 7);
    const Bytes stream = streamOf(data);
    const uint32_t real = static_cast<uint32_t>(data.size());
    struct Case {
        const char* name;
        uint32_t stored;
        bool decodes;
    };
    // The cap is stored + 20. With real - 20 the cap is exactly the real size, so decoding
    // succeeds. With real - 21 the cap is real - 1, and with zero it is 20, and both fail. A
    // larger value decodes because it is only a cap, and the largest value also still decodes.
    const Case cases[] = {
        {"exact", real, true},
        {"larger", real + 1000, true},
        {"smaller by 20: fits exactly", real - 20, true},
        {"smaller by 21", real - 21, false},
        {"smaller by 30", real - 30, false},
        {"zero", 0, false},
        {"0xFFFFFFFF", 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataBuffer in, out;
        fill(in, concat(header(c.stored), stream));
        fill(out, {'o', 'l', 'd'});
        EXPECT_EQ(TolvaneBzip2().decompress(in, out), c.decodes);
        // On failure the output is emptied, not restored to "old".
        EXPECT_EQ(contents(out), c.decodes ? data : Bytes{});
    }
}

TEST(TolvaneBzip2, DamagedStreamFailsWithEmptyOutput) {
    // At 300,000-byte blocks, 700,000 bytes gives blocks of 300,000, 300,000 and 100,000.
    const Bytes data = wordText(700000, 11);  // three blocks
    const Bytes good = compressed(data);
    Bytes corrupt = good;
    corrupt[good.size() / 2] ^= 0x40;
    Bytes badCrc = good;
    // The offset counts past the 8-byte header, the 4-byte stream header and the 6-byte block
    // magic, so byte 18 is the first byte of the block CRC.
    badCrc[8 + 10] ^= 0x01;  // the first block's CRC
    const std::pair<const char*, Bytes> cases[] = {
        {"header alone", header(3)},
        {"cut after the stream header", Bytes(good.begin(), good.begin() + 12)},
        {"cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"last byte missing", Bytes(good.begin(), good.end() - 1)},
        {"byte flipped in a block", corrupt},
        {"block CRC changed", badCrc},
        {"not a bzip2 stream", concat(header(3), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})},
    };
    // Every case must return false with an empty output, even though out held "old" before.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DataBuffer in, out;
        fill(in, bytes);
        fill(out, {'o', 'l', 'd'});
        EXPECT_FALSE(TolvaneBzip2().decompress(in, out));
        EXPECT_EQ(out.getSize(), 0u);
    }
}

// Decoding ends at the first end of stream, whatever follows it.
TEST(TolvaneBzip2, StopsAtTheFirstEndOfStream) {
    const Bytes first = wordText(5000, 21);
    const Bytes second = wordText(5000, 22);
    const Bytes buffer = compressed(first);
    const Bytes secondStream = streamOf(second);
    // The input is either random bytes or a complete second stream after the first, and only the
    // first text may come out.
    const std::pair<const char*, Bytes> cases[] = {
        {"garbage after", concat(buffer, randomBytes(1000, 5))},
        {"second stream after", concat(buffer, secondStream)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DataBuffer in, out;
        fill(in, bytes);
        ASSERT_TRUE(TolvaneBzip2().decompress(in, out));
        EXPECT_EQ(contents(out), first);
    }
}

// A hostile header must not make us reserve what the stream does not deliver, and a stream that
// expands enormously stops at the cap instead of filling memory.
TEST(TolvaneBzip2, MemoryFollowsTheRealOutput) {
    {
        // A maximal stored length with three real bytes must not leave a megabyte-sized capacity
        // behind.
        DataBuffer in, out;
        fill(in, concat(header(0xFFFFFFFFu), streamOf({'a', 'b', 'c'})));
        ASSERT_TRUE(TolvaneBzip2().decompress(in, out));
        EXPECT_EQ(contents(out), (Bytes{'a', 'b', 'c'}));
        EXPECT_LT(out.getCapacity(), 1u << 20);
    }
    // 16 MiB of zeros compresses to under 64 KiB, so a small input can demand a large output.
    const Bytes zeros(16 << 20, 0);
    const Bytes bomb = streamOf(zeros);
    ASSERT_LT(bomb.size(), 64u * 1024);
    {
        DataBuffer in, out;
        // A stored length of 100 caps the output at 120, so the decode fails and the capacity
        // stays within that cap.
        fill(in, concat(header(100), bomb));
        EXPECT_FALSE(TolvaneBzip2().decompress(in, out));
        EXPECT_LE(out.getCapacity(), 120u);
    }
    {
        DataBuffer in, out;
        // With the largest stored length the whole 16 MiB decodes, and the capacity stays within
        // twice the real output.
        fill(in, concat(header(0xFFFFFFFFu), bomb));
        ASSERT_TRUE(TolvaneBzip2().decompress(in, out));
        EXPECT_EQ(out.getSize(), zeros.size());
        EXPECT_LE(out.getCapacity(), 2 * zeros.size());
    }
}

// Passing one buffer as both input and output must give the same bytes as separate buffers, both
// ways.
TEST(TolvaneBzip2, SameBufferAsInputAndOutput) {
    const Bytes data = wordText(50000, 31);
    DataBuffer buffer;
    fill(buffer, data);
    TolvaneBzip2().compress(buffer, buffer);
    EXPECT_EQ(contents(buffer), compressed(data));
    ASSERT_TRUE(TolvaneBzip2().decompress(buffer, buffer));
    EXPECT_EQ(contents(buffer), data);
}

}  // namespace
