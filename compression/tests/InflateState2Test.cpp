// InflateState2Test.cpp: the raw deflate decoder against zlib and Python's zlib.
//
// zlib's deflate makes the streams (every level and strategy, on text and on binary data with
// long-distance repeats), and each is fed to the decoder whole and cut into pieces of many
// sizes: the output must be the original. Hand-built streams (a bit writer below, with codes
// made from their lengths) reach what a compressor never writes: invalid symbols and codes,
// long codes in sub-tables, distances before the start. zlib's inflate decides what a valid
// stream decodes to; random damage with a fixed seed checks that the decoder never faults and
// agrees with zlib whenever zlib accepts, and that the cut into pieces never changes the result.
#include "compression/InflateState2.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "compression/DataSink.h"
#include "compression/tests/CompressionTestSupport.h"

namespace {

using namespace compression_test;
using Status = InflateState2::Status;

// Records every write; its room and its write result can be set to refuse.
class RecordingSink : public DataSink {
public:
    bool write(const void* data, uint32_t n) override {
        if (refuseWrites) return false;
        writes.push_back(n);
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        noteBytesWritten(n);
        return true;
    }
    bool room(uint32_t* out) override {
        if (out) *out = roomReported;
        return true;
    }

    Bytes bytes;
    std::vector<uint32_t> writes;
    uint32_t roomReported = UINT32_MAX;
    bool refuseWrites = false;
};

struct Decoded {
    Status status;
    Bytes bytes;
    std::vector<uint32_t> writes;
    uint64_t inputUsed;
};

// Feeds the stream in pieces whose sizes `nextSize` picks.
Decoded inflatePieces(const Bytes& stream, const std::function<size_t()>& nextSize) {
    RecordingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    Status status = Status::Truncated;
    for (size_t pos = 0; pos < stream.size();) {
        size_t size = std::min(nextSize(), stream.size() - pos);
        status = inflater.inflate(stream.data() + pos, static_cast<uint32_t>(size));
        pos += size;
    }
    return {status, sink.bytes, sink.writes, inflater.getInputUsed()};
}

Decoded inflateWhole(const Bytes& stream) {
    return inflatePieces(stream, [&] { return stream.size(); });
}

Decoded inflateRandomPieces(const Bytes& stream, uint32_t seed, size_t maxPiece) {
    std::mt19937 rng(seed);
    return inflatePieces(stream, [&] { return 1 + rng() % maxPiece; });
}

// zlib's verdict on a raw stream: its output when the stream ends properly, else nothing.
std::optional<Bytes> zlibInflate(const Bytes& stream, size_t* used = nullptr) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes out;
    int result;
    do {
        unsigned char chunk[16384];
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (result == Z_OK);
    if (used) *used = z.total_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

Bytes wordText(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"<div class=\"tag\">", "bookmark", "</div>", "the", "quill", "<a href=\"",
                                         "page", "\">", "</a>", "and", "link", "cache", "&amp;", "title", "\n"};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(rng() % 7 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

// Random stretches, runs, short repeats and copies from up to 32 KB back, so that matches of
// every distance cross the points where the window slides.
Bytes mixedBinary(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        switch (rng() % 4) {
            case 0:
                for (int i = rng() % 300; i > 0; --i) out.push_back(static_cast<unsigned char>(rng()));
                break;
            case 1: out.insert(out.end(), 3 + rng() % 400, static_cast<unsigned char>(rng())); break;
            case 2:
                for (int i = rng() % 200; i > 0; --i) out.push_back(static_cast<unsigned char>(rng() % 4));
                break;
            default:
                if (out.size() > 10) {
                    size_t distance = 1 + rng() % std::min<size_t>(out.size(), 32768);
                    size_t length = 3 + rng() % 600;
                    for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
                }
        }
    }
    out.resize(size);
    return out;
}

// Writes a deflate stream bit by bit: header fields least significant bit first, Huffman codes
// most significant bit first, as RFC 1951 section 3.1.1 packs them.
class BitWriter {
public:
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bit((code >> i) & 1);
    }
    Bytes finish() const { return m_bytes; }

private:
    void bit(uint32_t value) {
        if (m_count % 8 == 0) m_bytes.push_back(0);
        m_bytes.back() |= static_cast<unsigned char>(value << (m_count % 8));
        ++m_count;
    }
    Bytes m_bytes;
    int m_count = 0;
};

// A canonical code from its lengths (RFC 1951 section 3.2.2).
struct Code {
    explicit Code(std::vector<uint8_t> lengthsIn) : lengths(std::move(lengthsIn)), codes(lengths.size()) {
        int count[16] = {};
        for (uint8_t length : lengths) ++count[length];
        count[0] = 0;
        uint32_t next[16] = {};
        for (int bits = 1, code = 0; bits < 16; ++bits) {
            code = (code + count[bits - 1]) << 1;
            next[bits] = code;
        }
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s]) codes[s] = next[lengths[s]]++;
    }
    void put(BitWriter& w, int symbol) const { w.code(codes[symbol], lengths[symbol]); }

    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
};

Code fixedLitLen() {
    std::vector<uint8_t> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    return Code(lengths);
}

Code fixedDistance() { return Code(std::vector<uint8_t>(32, 5)); }

constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A code-length code that can say every length and every repeat: 0-12 in 4 bits, 13-18 in 5.
Code fullCodeLengthCode() {
    std::vector<uint8_t> lengths(19, 4);
    std::fill(lengths.begin() + 13, lengths.end(), 5);
    return Code(lengths);
}

struct LengthSymbol {
    int symbol;
    uint32_t extra;
};

// A dynamic block header: counts, the code-length code, then the code-length symbols as given.
void dynamicHeader(BitWriter& w, bool final, int literalCodes, int distanceCodes, const Code& codeLengthCode,
                   const std::vector<LengthSymbol>& symbols) {
    w.bits(final, 1);
    w.bits(2, 2);
    w.bits(literalCodes - 257, 5);
    w.bits(distanceCodes - 1, 5);
    w.bits(19 - 4, 4);
    for (int symbol : kCodeLengthOrder) w.bits(codeLengthCode.lengths[symbol], 3);
    for (const LengthSymbol& s : symbols) {
        codeLengthCode.put(w, s.symbol);
        if (s.symbol == 16) w.bits(s.extra, 2);
        if (s.symbol == 17) w.bits(s.extra, 3);
        if (s.symbol == 18) w.bits(s.extra, 7);
    }
}

// The header of a block with the two codes, each length sent as itself.
void dynamicHeader(BitWriter& w, bool final, const Code& litLen, const Code& distance) {
    std::vector<LengthSymbol> symbols;
    for (uint8_t length : litLen.lengths) symbols.push_back({length, 0});
    for (uint8_t length : distance.lengths) symbols.push_back({length, 0});
    dynamicHeader(w, final, int(litLen.lengths.size()), int(distance.lengths.size()), fullCodeLengthCode(), symbols);
}

// --- streams from zlib, every level and strategy ---------------------------------------------

struct Strategy {
    int value;
    const char* name;
};
void PrintTo(const Strategy& strategy, std::ostream* out) { *out << strategy.name; }

const Strategy kStrategies[] = {{Z_DEFAULT_STRATEGY, "default"},
                                {Z_FILTERED, "filtered"},
                                {Z_HUFFMAN_ONLY, "huffman_only"},
                                {Z_RLE, "rle"},
                                {Z_FIXED, "fixed"}};

class InflateZlibStreams : public testing::TestWithParam<std::tuple<int, Strategy>> {};

TEST_P(InflateZlibStreams, DecodesEveryPieceSizeToTheInput) {
    const auto [level, strategy] = GetParam();
    for (const Bytes& data : {wordText(100000, 7), mixedBinary(100000, 8)}) {
        const Bytes stream = rawDeflate(data, level, strategy.value);
        Decoded whole = inflateWhole(stream);
        ASSERT_EQ(whole.status, Status::Complete);
        ASSERT_EQ(whole.bytes, data);
        EXPECT_EQ(whole.inputUsed, stream.size());
        for (size_t piece : {size_t(3), size_t(7), size_t(64), size_t(1000), size_t(40000)}) {
            Decoded pieces = inflatePieces(stream, [&] { return piece; });
            ASSERT_EQ(pieces.status, Status::Complete) << "pieces of " << piece;
            ASSERT_EQ(pieces.bytes, data) << "pieces of " << piece;
        }
        Decoded random = inflateRandomPieces(stream, level * 10 + strategy.value, 3000);
        ASSERT_EQ(random.status, Status::Complete);
        ASSERT_EQ(random.bytes, data);
    }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndStrategies, InflateZlibStreams,
                         testing::Combine(testing::Range(0, 10), testing::ValuesIn(kStrategies)),
                         [](const auto& info) {
                             return "level" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(InflateState2, DecodesOneByteAtATime) {
    const Bytes data = mixedBinary(70000, 11);
    for (int level : {1, 9}) {
        const Bytes stream = rawDeflate(data, level, Z_DEFAULT_STRATEGY);
        Decoded decoded = inflatePieces(stream, [] { return size_t(1); });
        ASSERT_EQ(decoded.status, Status::Complete);
        ASSERT_EQ(decoded.bytes, data);
        EXPECT_EQ(decoded.inputUsed, stream.size());
    }
}

Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(InflateState2, DecodesPythonZlibRawStreams) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << "python3 missing";
    ScratchDir dir("inflatetest");
    ASSERT_FALSE(dir.path().empty());
    // Python makes its own input (text with long and short repeats) and compresses it at every
    // level with every strategy, as raw deflate (wbits -15).
    const std::string script =
        "import zlib,random,sys\n"
        "d=sys.argv[1]\n"
        "r=random.Random(5)\n"
        "words=[b'<p>',b'</p>',b'quill',b'mark ',b'tag',b'&nbsp;',b'\\n',bytes(range(256))]\n"
        "data=b''.join(r.choice(words) for _ in range(5000))\n"
        "open(d+'/data','wb').write(data)\n"
        "for level in range(10):\n"
        "  for s in (zlib.Z_DEFAULT_STRATEGY,zlib.Z_FILTERED,zlib.Z_HUFFMAN_ONLY,zlib.Z_RLE,zlib.Z_FIXED):\n"
        "    c=zlib.compressobj(level,zlib.DEFLATED,-15,8,s)\n"
        "    open('%s/%d_%d'%(d,level,s),'wb').write(c.compress(data)+c.flush())\n";
    std::ofstream(dir.path() + "/make.py") << script;
    ASSERT_EQ(std::system((std::string(kPython) + " " + dir.path() + "/make.py " + dir.path()).c_str()), 0);
    const Bytes data = readFile(dir.path() + "/data");
    ASSERT_GT(data.size(), 40000u);
    for (int level = 0; level < 10; ++level) {
        for (const Strategy& strategy : kStrategies) {
            const Bytes stream = readFile(dir.path() + "/" + std::to_string(level) + "_" + std::to_string(strategy.value));
            ASSERT_FALSE(stream.empty());
            EXPECT_EQ(inflateWhole(stream).bytes, data) << level << " " << strategy.name;
            Decoded random = inflateRandomPieces(stream, uint32_t(level), 500);
            EXPECT_EQ(random.status, Status::Complete) << level << " " << strategy.name;
            EXPECT_EQ(random.bytes, data) << level << " " << strategy.name;
        }
    }
}

// --- delivery to the sink ----------------------------------------------------------------------

TEST(InflateState2, StoredBlockOfFiveBytesIsOneWriteAtTheEnd) {
    const Bytes stream = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
    Decoded decoded = inflateWhole(stream);
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_EQ(decoded.bytes, text("hello"));
    EXPECT_EQ(decoded.writes, std::vector<uint32_t>{5});
}

TEST(InflateState2, FixedBlockWithOnlyEndOfBlockDeliversNothing) {
    Decoded decoded = inflateWhole({0x03, 0x00});
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_TRUE(decoded.writes.empty());
    EXPECT_EQ(decoded.inputUsed, 2u);
}

TEST(InflateState2, LongOutputReachesTheSinkInWindowPieces) {
    const Bytes data = wordText(100000, 3);
    Decoded decoded = inflateWhole(rawDeflate(data, 6, Z_DEFAULT_STRATEGY));
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_EQ(decoded.bytes, data);
    EXPECT_EQ(decoded.writes, (std::vector<uint32_t>{32768, 32768, 32768, 1696}));
}

TEST(InflateState2, CutStreamDeliversEverythingDecodedAndIsTruncated) {
    // Stored data decodes byte for byte, so the cut decides exactly what can be delivered.
    const Bytes data = mixedBinary(100000, 4);
    const Bytes stream = rawDeflate(data, 0, Z_DEFAULT_STRATEGY);
    // The first stored block: its 5-byte header, then at least 40,000 bytes of data.
    ASSERT_EQ(stream[0], 0x00);
    ASSERT_GE(stream[1] | stream[2] << 8, 40000);
    Decoded decoded = inflateWhole(Bytes(stream.begin(), stream.begin() + 5 + 40000));
    EXPECT_EQ(decoded.status, Status::Truncated);
    EXPECT_EQ(decoded.bytes, Bytes(data.begin(), data.begin() + 40000));
}

TEST(InflateState2, EveryPrefixIsTruncatedAndDeliversAPrefix) {
    const Bytes data = wordText(3000, 9);
    const Bytes stream = rawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        Decoded decoded = inflateWhole(Bytes(stream.begin(), stream.begin() + cut));
        ASSERT_EQ(decoded.status, Status::Truncated) << cut;
        ASSERT_LE(decoded.bytes.size(), data.size());
        ASSERT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), data.begin())) << cut;
    }
}

TEST(InflateState2, SinkWithTooLittleRoomGetsNothing) {
    const Bytes data = wordText(2000, 5);
    RecordingSink sink;
    sink.roomReported = 1000;
    InflateState2 inflater;
    inflater.setSink(&sink);
    const Bytes stream = rawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(inflater.inflate(stream.data(), uint32_t(stream.size())), Status::SinkRefused);
    EXPECT_TRUE(sink.writes.empty());
    EXPECT_EQ(inflater.getOutputSize(), 0u);
}

TEST(InflateState2, FailedSinkWriteStopsDecoding) {
    RecordingSink sink;
    sink.refuseWrites = true;
    InflateState2 inflater;
    inflater.setSink(&sink);
    const Bytes stream = rawDeflate(wordText(100000, 5), 6, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(inflater.inflate(stream.data(), uint32_t(stream.size())), Status::SinkRefused);
    EXPECT_EQ(inflater.getOutputSize(), 0u);
}

TEST(InflateState2, NoSinkIsARefusal) {
    InflateState2 inflater;
    const Bytes stream = {0x01, 0x01, 0x00, 0xFE, 0xFF, 'x'};
    EXPECT_EQ(inflater.inflate(stream.data(), uint32_t(stream.size())), Status::SinkRefused);
}

TEST(InflateState2, OutputLimitStopsBeforeThePieceThatPassesIt) {
    const Bytes data = wordText(100000, 6);
    const Bytes stream = rawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    RecordingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    inflater.setOutputLimit(70000);
    EXPECT_EQ(inflater.inflate(stream.data(), uint32_t(stream.size())), Status::TooLong);
    EXPECT_EQ(sink.bytes, Bytes(data.begin(), data.begin() + 65536));

    InflateState2 exact;
    RecordingSink exactSink;
    exact.setSink(&exactSink);
    exact.setOutputLimit(data.size());
    EXPECT_EQ(exact.inflate(stream.data(), uint32_t(stream.size())), Status::Complete);
}

TEST(InflateState2, InputAfterTheStreamIsLeftAlone) {
    Bytes stream = rawDeflate(wordText(5000, 1), 6, Z_DEFAULT_STRATEGY);
    const size_t length = stream.size();
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Decoded decoded = inflateWhole(stream);
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_EQ(decoded.inputUsed, length);

    RecordingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    EXPECT_EQ(inflater.inflate(stream.data(), uint32_t(stream.size())), Status::Complete);
    const size_t written = sink.bytes.size();
    EXPECT_EQ(inflater.inflate(stream.data(), uint32_t(stream.size())), Status::Complete);
    EXPECT_EQ(sink.bytes.size(), written);
}

TEST(InflateState2, NullOrEmptyInputDecodesNothing) {
    RecordingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    EXPECT_EQ(inflater.inflate(nullptr, 10), Status::Truncated);
    const unsigned char byte = 0x03;
    EXPECT_EQ(inflater.inflate(&byte, 0), Status::Truncated);
    EXPECT_EQ(inflater.getInputUsed(), 0u);
}

// --- invalid streams ---------------------------------------------------------------------------

TEST(InflateState2, BlockType3IsCorrupt) {
    Decoded decoded = inflateWhole({0x07, 0x00, 0x00});
    EXPECT_EQ(decoded.status, Status::Corrupt);
    EXPECT_TRUE(decoded.writes.empty());
    EXPECT_FALSE(zlibInflate({0x07, 0x00, 0x00}));
}

TEST(InflateState2, StoredLengthWithoutItsComplementIsCorrupt) {
    Decoded decoded = inflateWhole({0x01, 0x05, 0x00, 0xFA, 0xFE, 'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(decoded.status, Status::Corrupt);
    EXPECT_TRUE(decoded.bytes.empty());
}

TEST(InflateState2, DistanceBeforeTheStartIsCorrupt) {
    // A match of length 4 (symbol 258), distance 1, as the first symbol of the stream.
    const Code lit = fixedLitLen(), dist = fixedDistance();
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    lit.put(w, 258);
    dist.put(w, 0);
    lit.put(w, 256);
    const Bytes stream = w.finish();
    Decoded decoded = inflateWhole(stream);
    EXPECT_EQ(decoded.status, Status::Corrupt);
    EXPECT_TRUE(decoded.bytes.empty());
    EXPECT_FALSE(zlibInflate(stream));
}

// Literals "ab", then a length-3 match with the given distance symbol (one without extra
// bits), then the end of block.
Bytes fixedBlockWithDistanceSymbol(int distanceSymbol, int lengthSymbol = 257) {
    const Code lit = fixedLitLen(), dist = fixedDistance();
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    lit.put(w, 'a');
    lit.put(w, 'b');
    lit.put(w, lengthSymbol);
    dist.put(w, distanceSymbol);
    lit.put(w, 256);
    return w.finish();
}

TEST(InflateState2, DistanceSymbols30And31AreCorrupt) {
    for (int symbol : {30, 31}) {
        const Bytes stream = fixedBlockWithDistanceSymbol(symbol);
        Decoded decoded = inflateWhole(stream);
        EXPECT_EQ(decoded.status, Status::Corrupt) << symbol;
        EXPECT_EQ(decoded.bytes, text("ab")) << symbol;
        EXPECT_FALSE(zlibInflate(stream));
    }
    Decoded valid = inflateWhole(fixedBlockWithDistanceSymbol(1));
    EXPECT_EQ(valid.status, Status::Complete);
    EXPECT_EQ(valid.bytes, text("ababa"));
}

TEST(InflateState2, LengthSymbols286And287AreCorrupt) {
    for (int symbol : {286, 287}) {
        const Bytes stream = fixedBlockWithDistanceSymbol(1, symbol);
        Decoded decoded = inflateWhole(stream);
        EXPECT_EQ(decoded.status, Status::Corrupt) << symbol;
        EXPECT_EQ(decoded.bytes, text("ab"));
        EXPECT_FALSE(zlibInflate(stream));
    }
}

// A dynamic block over a lit/len code with lengths `litLen` (symbols 0..) and distance lengths
// `distance`, holding the symbols given (literal or length symbols with their extra bits, each
// length followed by a distance symbol and its extra bits).
struct Symbol {
    int litLen;
    uint32_t lengthExtra = 0;
    int lengthExtraBits = 0;
    int distance = -1;
    uint32_t distanceExtra = 0;
    int distanceExtraBits = 0;
};

Bytes dynamicBlock(const std::vector<uint8_t>& litLen, const std::vector<uint8_t>& distance,
                   const std::vector<Symbol>& symbols) {
    const Code lit(litLen), dist(distance);
    BitWriter w;
    dynamicHeader(w, true, lit, dist);
    for (const Symbol& s : symbols) {
        lit.put(w, s.litLen);
        w.bits(s.lengthExtra, s.lengthExtraBits);
        if (s.distance < 0) continue;
        dist.put(w, s.distance);
        w.bits(s.distanceExtra, s.distanceExtraBits);
    }
    return w.finish();
}

std::vector<uint8_t> lengthsFor(std::initializer_list<std::pair<int, uint8_t>> pairs, size_t count) {
    std::vector<uint8_t> lengths(count, 0);
    for (auto [symbol, length] : pairs) lengths[symbol] = length;
    return lengths;
}

TEST(InflateState2, LongCodesDecodeThroughSubTables) {
    // Lengths 1 to 15 and a second 15: complete, with the longest codes far past the 9-bit
    // first level. Every symbol is used, so every level of the table is walked.
    std::vector<uint8_t> litLen(258, 0);
    const int symbols[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 256, 257, 'z'};
    for (int i = 0; i < 15; ++i) litLen[symbols[i]] = uint8_t(i + 1);
    litLen[symbols[15]] = 15;
    std::vector<Symbol> message;
    Bytes expected;
    for (int round = 0; round < 3; ++round) {
        for (int i : {0, 12, 15, 3, 9, 10, 11, 1, 2, 4, 5, 6, 7, 8, 15}) {
            message.push_back({symbols[i]});
            expected.push_back(static_cast<unsigned char>(symbols[i]));
        }
        message.push_back({257, 0, 0, 0});  // length 3, distance 1
        expected.insert(expected.end(), 3, expected.back());
    }
    message.push_back({256});
    const Bytes stream = dynamicBlock(litLen, lengthsFor({{0, 1}}, 1), message);
    ASSERT_EQ(zlibInflate(stream), expected);
    EXPECT_EQ(inflateWhole(stream).bytes, expected);
    Decoded bytewise = inflatePieces(stream, [] { return size_t(1); });
    EXPECT_EQ(bytewise.status, Status::Complete);
    EXPECT_EQ(bytewise.bytes, expected);
}

TEST(InflateState2, IncompleteDistanceCodeIsAccepted) {
    // Two distance codes of length 2 leave half the code space unused.
    auto litLen = lengthsFor({{'x', 2}, {'y', 2}, {256, 2}, {257, 2}}, 258);
    auto distance = lengthsFor({{0, 2}, {1, 2}}, 2);
    const Bytes stream = dynamicBlock(litLen, distance, {{'x'}, {'y'}, {257, 0, 0, 1}, {256}});
    Decoded decoded = inflateWhole(stream);
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_EQ(decoded.bytes, text("xyxyx"));
}

TEST(InflateState2, UnusedPatternOfIncompleteDistanceCodeIsCorrupt) {
    auto litLen = lengthsFor({{'x', 2}, {'y', 2}, {256, 2}, {257, 2}}, 258);
    auto distance = lengthsFor({{0, 2}, {1, 2}}, 2);
    // Codes 00 and 01 are used; write 11 (reversed: the pattern no code has) by hand.
    const Code lit(litLen);
    BitWriter w;
    dynamicHeader(w, true, lit, Code(distance));
    lit.put(w, 'x');
    lit.put(w, 257);
    w.code(3, 2);
    lit.put(w, 256);
    Decoded decoded = inflateWhole(w.finish());
    EXPECT_EQ(decoded.status, Status::Corrupt);
    EXPECT_EQ(decoded.bytes, text("x"));
}

TEST(InflateState2, EmptyDistanceCodeAllowsLiteralsButNoMatch) {
    auto litLen = lengthsFor({{'x', 2}, {'y', 2}, {256, 2}, {257, 2}}, 258);
    auto noDistances = lengthsFor({}, 1);
    Decoded literals = inflateWhole(dynamicBlock(litLen, noDistances, {{'x'}, {'y'}, {256}}));
    EXPECT_EQ(literals.status, Status::Complete);
    EXPECT_EQ(literals.bytes, text("xy"));
    Decoded match = inflateWhole(dynamicBlock(litLen, noDistances, {{'x'}, {257, 0, 0, 0}, {256}}));
    EXPECT_EQ(match.status, Status::Corrupt);
    EXPECT_EQ(match.bytes, text("x"));
}

TEST(InflateState2, SingleOneBitEndOfBlockCodeIsComplete) {
    const Bytes stream = dynamicBlock(lengthsFor({{256, 1}}, 257), lengthsFor({{0, 1}}, 1), {{256}});
    ASSERT_TRUE(zlibInflate(stream));
    Decoded decoded = inflateWhole(stream);
    EXPECT_EQ(decoded.status, Status::Complete);
    EXPECT_TRUE(decoded.bytes.empty());
}

TEST(InflateState2, BadLiteralLengthCodesAreCorrupt) {
    const auto distance = lengthsFor({{0, 1}}, 1);
    // Over-subscribed: three codes of one bit.
    const auto over = lengthsFor({{'x', 1}, {'y', 1}, {256, 1}}, 257);
    // Incomplete: 'x' and the end of block in 2 bits each, half the space unused.
    const auto incomplete = lengthsFor({{'x', 2}, {256, 2}}, 257);
    // No end-of-block code.
    const auto noEnd = lengthsFor({{'x', 1}, {'y', 1}}, 257);
    for (const auto& litLen : {over, incomplete, noEnd}) {
        BitWriter w;
        dynamicHeader(w, true, Code(litLen), Code(distance));
        w.bits(0, 16);
        const Bytes stream = w.finish();
        EXPECT_EQ(inflateWhole(stream).status, Status::Corrupt);
        EXPECT_FALSE(zlibInflate(stream));
    }
}

TEST(InflateState2, BadCodeLengthSequencesAreCorrupt) {
    const Code codeLengthCode = fullCodeLengthCode();
    // A repeat of the previous length with none before it.
    BitWriter first;
    dynamicHeader(first, true, 257, 1, codeLengthCode, {{16, 0}});
    first.bits(0, 32);
    EXPECT_EQ(inflateWhole(first.finish()).status, Status::Corrupt);
    // A run of zeros past the 258 lengths: 2 x 138 zeros.
    BitWriter past;
    dynamicHeader(past, true, 257, 1, codeLengthCode, {{18, 127}, {18, 127}});
    past.bits(0, 32);
    EXPECT_EQ(inflateWhole(past.finish()).status, Status::Corrupt);
    // Over-subscribed code-length code: 19 codes of one bit.
    BitWriter over;
    over.bits(1, 1);
    over.bits(2, 2);
    over.bits(0, 10);
    over.bits(15, 4);
    for (int i = 0; i < 19; ++i) over.bits(1, 3);
    over.bits(0, 32);
    EXPECT_EQ(inflateWhole(over.finish()).status, Status::Corrupt);
}

TEST(InflateState2, RepeatCodesFillTheLengths) {
    // Lengths of 'a'..'f', 256 and 257 all 3 and one distance code of 1 bit, said with every
    // repeat code: 97 zeros (18), 3 for 'a', five more 3s (16), 153 zeros (18, 17, 17), 3, 3, 1.
    const std::vector<LengthSymbol> symbols = {{18, 86}, {3, 0}, {16, 2}, {18, 127}, {17, 7},
                                               {17, 2},  {3, 0}, {3, 0},  {1, 0}};
    std::vector<uint8_t> litLen(258, 0);
    std::fill(litLen.begin() + 'a', litLen.begin() + 'g', 3);
    litLen[256] = litLen[257] = 3;
    const Code lit(litLen), dist(lengthsFor({{0, 1}}, 1));
    BitWriter w;
    dynamicHeader(w, true, 258, 1, fullCodeLengthCode(), symbols);
    for (int c = 'a'; c <= 'f'; ++c) lit.put(w, c);
    lit.put(w, 257);
    dist.put(w, 0);
    lit.put(w, 256);
    const Bytes stream = w.finish();
    ASSERT_EQ(zlibInflate(stream), text("abcdeffff"));
    EXPECT_EQ(inflateWhole(stream).bytes, text("abcdeffff"));
}

// --- damage ----------------------------------------------------------------------------------

// Flips, overwrites, cuts and splices a valid stream.
Bytes damaged(const Bytes& stream, std::mt19937& rng) {
    Bytes out = stream;
    switch (rng() % 4) {
        case 0:
            for (int n = 1 + rng() % 3; n > 0; --n) out[rng() % out.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
            break;
        case 1: out[rng() % out.size()] = static_cast<unsigned char>(rng()); break;
        case 2: out.resize(rng() % out.size()); break;
        default: {
            size_t at = rng() % out.size();
            size_t count = 1 + rng() % 16;
            for (size_t i = 0; i < count && at + i < out.size(); ++i) out[at + i] = static_cast<unsigned char>(rng());
        }
    }
    return out;
}

TEST(InflateState2, DamagedStreamsNeverFaultAndAgreeWithZlibWhenItAccepts) {
    std::mt19937 rng(20240611);
    std::vector<Bytes> streams;
    for (int level : {1, 6, 9}) streams.push_back(rawDeflate(wordText(6000, uint32_t(level)), level, Z_DEFAULT_STRATEGY));
    streams.push_back(rawDeflate(mixedBinary(6000, 2), 6, Z_FIXED));
    streams.push_back(rawDeflate(mixedBinary(3000, 3), 6, Z_RLE));
    streams.push_back(rawDeflate(mixedBinary(3000, 4), 0, Z_DEFAULT_STRATEGY));
    int accepted = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const Bytes stream = damaged(streams[trial % streams.size()], rng);
        if (stream.empty()) continue;
        Decoded whole = inflateWhole(stream);
        Decoded pieces = inflateRandomPieces(stream, uint32_t(trial), 40);
        ASSERT_EQ(whole.status, pieces.status) << trial;
        ASSERT_EQ(whole.bytes, pieces.bytes) << trial;
        size_t zlibUsed = 0;
        std::optional<Bytes> reference = zlibInflate(stream, &zlibUsed);
        if (!reference) continue;
        ++accepted;
        ASSERT_EQ(whole.status, Status::Complete) << trial;
        ASSERT_EQ(whole.bytes, *reference) << trial;
        ASSERT_EQ(whole.inputUsed, zlibUsed) << trial;
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
