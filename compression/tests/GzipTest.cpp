// GzipTest.cpp: the gzip reader against the gzip command and zlib.
//
// Members come from the `gzip` command (with and without the stored name) and from a builder
// here that sets every combination of the optional header fields around zlib's deflate data;
// zlib's own gzip decoder (windowBits 31) confirms that the built members are valid. The
// failure table is checked message by message, and random damage with a fixed seed checks
// that the reader never faults, never calls a member good whose CRC or length is wrong, and
// agrees with zlib on every member zlib accepts.
#include "compression/Gzip.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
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
#include "core/DataBuffer.h"
#include "core/Logger.h"
#include "core/StringBuffer.h"

namespace {

using namespace compression_test;

// Header FLG bits that Member::header acts on; the reserved bits 0x20 and 0x40 are set directly in
// RejectsBadHeaders.
constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;

// capacity is the output buffer's capacity after decoding, which the ISIZE tests use to measure
// how much was reserved.
struct Result {
    bool ok;
    Bytes out;
    std::string log;  // the log as XML
    uint32_t capacity;
};

// An empty member leaves the input buffer empty without calling appendExact. The log is turned
// into XML so that the tests can search it as text.
Result decompress(const Bytes& member) {
    DataBuffer in, out;
    if (!member.empty()) in.appendExact(member.data(), uint32_t(member.size()));
    Logger log;
    bool ok = Gzip().decompress(in, out, log);
    StringBuffer xml;
    log.getXml(xml);
    return {ok, Bytes(out.getData(), out.getData() + out.getSize()), xml.getString(), out.getCapacity()};
}

// Matches a whole element, so text must be the element's entire content; for example, extraSize 8
// looks for "<extraSize>8</extraSize>".
bool logged(const Result& result, const std::string& tag, const std::string& text) {
    return result.log.find("<" + tag + ">" + text + "</" + tag + ">") != std::string::npos;
}

// crc32 seeded with 0 is the CRC-32 gzip uses both for the trailer and, in its low 16 bits, for
// the header CRC.
uint32_t crcOf(const Bytes& data) { return uint32_t(crc32(0, data.data(), uInt(data.size()))); }

// Low byte first: 0x1234 is written as 0x34, 0x12.
void putLe16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void putLe32(Bytes& out, uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

// Every field can be set on its own, so a test can break one of them. crc and size are written to
// the trailer as they stand and are never recomputed from the data.
struct Member {
    unsigned char flags = 0;
    Bytes extra;
    std::string name;
    std::string comment;
    Bytes deflated;
    uint32_t crc = 0;
    uint32_t size = 0;

    // Ten fixed bytes (the ID, method 8, the flags, four time bytes, XFL 0 and OS 3), then each
    // optional field whose flag is set, in the order extra, name, comment, header CRC. A field
    // whose flag is clear is left out even if it holds data.
    Bytes header() const {
        Bytes out = {0x1F, 0x8B, 8, flags, 0x78, 0x56, 0x34, 0x12, 0, 3};
        if (flags & kFlagExtra) {
            putLe16(out, uint32_t(extra.size()));
            out.insert(out.end(), extra.begin(), extra.end());
        }
        // The name and the comment are written with their terminating NUL, since size() + 1
        // includes it.
        if (flags & kFlagName) out.insert(out.end(), name.c_str(), name.c_str() + name.size() + 1);
        if (flags & kFlagComment) out.insert(out.end(), comment.c_str(), comment.c_str() + comment.size() + 1);
        // This must come last because it covers every header byte before it.
        if (flags & kFlagHeaderCrc) putLe16(out, crcOf(out) & 0xFFFF);
        return out;
    }
    // The header, then the raw deflate data, then CRC32 and ISIZE, each as four little-endian
    // bytes.
    Bytes bytes() const {
        Bytes out = header();
        out.insert(out.end(), deflated.begin(), deflated.end());
        putLe32(out, crc);
        putLe32(out, size);
        return out;
    }
};

// Every optional field is filled, but only flags decides which ones are written. The extra field
// is eight bytes long, which is the extraSize the combination test expects.
Member memberOf(const Bytes& data, unsigned char flags = 0) {
    Member m;
    m.flags = flags;
    m.extra = {'A', 'P', 4, 0, 1, 2, 3, 4};
    m.name = "page.html";
    m.comment = "fetched for the tag list";
    m.deflated = rawDeflate(data);
    m.crc = crcOf(data);
    m.size = uint32_t(data.size());
    return m;
}

// zlib's verdict on a whole gzip member: its output when the member ends exactly at the end of
// the data, else nothing.
std::optional<Bytes> zlibGunzip(const Bytes& member) {
    // windowBits 31 is 15 plus 16, which makes zlib expect and check a gzip wrapper.
    z_stream z{};
    if (inflateInit2(&z, 31) != Z_OK) return std::nullopt;
    z.next_in = const_cast<unsigned char*>(member.data());
    z.avail_in = static_cast<uInt>(member.size());
    Bytes out;
    int result;
    // Loops while inflate returns Z_OK. The filled part of the chunk is appended on every pass,
    // including the last, before any other result ends the loop.
    do {
        unsigned char chunk[16384];
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (result == Z_OK);
    // zlib stops after the first member, so bytes left over (a second member, for instance) make
    // the result count as rejected.
    bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

// Words drawn from a short list, sometimes followed by a space, then cut to exactly size bytes;
// the repeated words make the text compressible.
Bytes htmlText(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"<li>", "</li>", "<a href=\"/t/", "\">", "</a>", "bookmark", "quill",
                                         "mark", "tag", "the", "&quot;", "\n", "page", "title"};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word, word + std::strlen(word));
        if (rng() % 5 == 0) out.push_back(' ');
    }
    out.resize(size);
    return out;
}

// Each byte is either any value or one of 0 to 7, chosen by a second draw.
Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& byte : out) byte = static_cast<unsigned char>(rng() % (rng() % 2 ? 256 : 8));
    return out;
}

// --- the gzip command ------------------------------------------------------------------------

bool haveGzip() { return std::system("gzip --version >/dev/null 2>&1") == 0; }

// Runs three option sets on each input; gzip -c writes the member to standard output, which
// runCommand captures. The empty file covers a member whose ISIZE is 0, and the size is logged in
// every case.
TEST(Gzip, DecodesFilesOfTheGzipCommand) {
    if (!haveGzip()) GTEST_SKIP() << "gzip missing";
    ScratchDir dir("gziptest");
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"index.html", htmlText(300000, 1)}, {"blob.bin", randomBytes(70000, 2)}, {"empty.txt", {}}};
    for (const auto& [name, data] : inputs) {
        const std::string path = dir.write(name, data);
        for (const char* options : {"-n -1", "-n -9", "-N -6"}) {
            // The path is quoted so that the shell passes it as one word.
            std::optional<Bytes> member = runCommand(std::string("gzip -c ") + options + " '" + path + "'");
            ASSERT_TRUE(member) << options;
            Result result = decompress(*member);
            EXPECT_TRUE(result.ok) << name << " " << options << "\n" << result.log;
            EXPECT_EQ(result.out, data) << name << " " << options;
            // -N stores the name (and FNAME); -n leaves it out.
            bool withName = std::strstr(options, "-N") != nullptr;
            EXPECT_EQ(logged(result, "filename", name), withName) << result.log;
            EXPECT_TRUE(logged(result, "UncompressedSize", std::to_string(data.size())));
        }
    }
}

// --- members with optional fields -----------------------------------------------------------

TEST(Gzip, DecodesMembersWithEveryCombinationOfOptionalFields) {
    // The four bits of combination choose the fields: 1 extra, 2 name, 4 comment, 8 header CRC.
    // Combination 11, for example, gives extra, name and header CRC.
    const Bytes data = htmlText(50000, 3);
    for (unsigned combination = 0; combination < 16; ++combination) {
        unsigned char flags = 0;
        if (combination & 1) flags |= kFlagExtra;
        if (combination & 2) flags |= kFlagName;
        if (combination & 4) flags |= kFlagComment;
        if (combination & 8) flags |= kFlagHeaderCrc;
        const Member member = memberOf(data, flags);
        const Bytes bytes = member.bytes();
        // zlib checks the built member first, so that a builder mistake is not reported as a
        // reader failure.
        ASSERT_EQ(zlibGunzip(bytes), data) << "the builder's member is not valid gzip";
        Result result = decompress(bytes);
        EXPECT_TRUE(result.ok) << int(flags) << "\n" << result.log;
        EXPECT_EQ(result.out, data);
        // Each field's log entry must appear exactly when its flag is set.
        EXPECT_EQ(logged(result, "info", "Skipping extra data"), bool(flags & kFlagExtra));
        EXPECT_EQ(logged(result, "extraSize", "8"), bool(flags & kFlagExtra));
        EXPECT_EQ(logged(result, "filename", "page.html"), bool(flags & kFlagName));
        EXPECT_EQ(logged(result, "comment", "fetched for the tag list"), bool(flags & kFlagComment));
        // CompressedSize is the length of the deflate data alone, without the header or the
        // trailer.
        EXPECT_TRUE(logged(result, "CompressedSize", std::to_string(member.deflated.size())));
    }
}

// A default Member has flags 0 and no optional fields; Z_FIXED makes zlib use the fixed Huffman
// codes.
TEST(Gzip, FiveByteTextInAFixedHuffmanMember) {
    Member member;
    member.deflated = rawDeflate(text("hello"), 6, Z_FIXED);
    member.crc = crcOf(text("hello"));
    member.size = 5;
    Result result = decompress(member.bytes());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.out, text("hello"));
    EXPECT_TRUE(logged(result, "CompressedSize", std::to_string(member.deflated.size())));
    EXPECT_TRUE(logged(result, "UncompressedSize", "5"));
}

// The same buffer is both input and output, so the decoded bytes must replace the member in it.
TEST(Gzip, DecodesIntoTheBufferItReads) {
    const Bytes data = htmlText(10000, 4);
    const Bytes bytes = memberOf(data).bytes();
    DataBuffer buffer;
    buffer.appendExact(bytes.data(), uint32_t(bytes.size()));
    Logger log;
    EXPECT_TRUE(Gzip().decompress(buffer, buffer, log));
    EXPECT_EQ(Bytes(buffer.getData(), buffer.getData() + buffer.getSize()), data);
}

// --- header failures ---------------------------------------------------------------------------

TEST(Gzip, RejectsBadHeaders) {
    // Each case pairs a member with the exact error text the log must hold.
    struct Case {
        Bytes member;
        const char* error;
    };
    // Single-byte changes to a good member: index 1 is the second ID byte, 2 is the method and 3
    // is the flags.
    const Bytes good = memberOf(text("hello hello")).bytes();
    Bytes wrongId = good;
    wrongId[1] = 0x8C;
    Bytes wrongMethod = good;
    wrongMethod[2] = 7;
    // Hand-made ten-byte headers whose flagged field runs off the end of the data. shortExtra
    // declares five extra bytes and has none; extraPastEnd declares 200 and has three.
    Bytes nameWithoutNul = {0x1F, 0x8B, 8, kFlagName, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
    // The name's NUL is the very last byte, so nothing follows the header, and that still counts
    // as an overrun.
    Bytes nulIsLast = {0x1F, 0x8B, 8, kFlagName, 0, 0, 0, 0, 0, 3, 'a', 'b', 0};
    Bytes commentWithoutNul = {0x1F, 0x8B, 8, kFlagComment, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
    Bytes shortExtra = {0x1F, 0x8B, 8, kFlagExtra, 0, 0, 0, 0, 0, 3, 5, 0};
    Bytes extraPastEnd = {0x1F, 0x8B, 8, kFlagExtra, 0, 0, 0, 0, 0, 3, 200, 0, 1, 2, 3};
    // The two header CRC bytes are the last in the data, leaving nothing after the header.
    Bytes headerCrcAtEnd = {0x1F, 0x8B, 8, kFlagHeaderCrc, 0, 0, 0, 0, 0, 3, 1, 2};
    Bytes reservedFlag = good;
    reservedFlag[3] = 0x20;
    // Found by the fuzzer: FLG 0x40 on an otherwise good member used to be accepted.
    const Bytes fuzzedReservedFlag = {0x1f, 0x8b, 0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb, 0x48,
                                      0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x40, 0x22, 0xd3, 0xab, 0x32, 0x0b, 0xb8,
                                      0x00, 0x9a, 0x8b, 0x73, 0xda, 0x17, 0x00, 0x00, 0x00};
    Member badHeaderCrc = memberOf(text("hello hello"), kFlagHeaderCrc | kFlagName);
    Bytes wrongHeaderCrc = badHeaderCrc.bytes();
    // Index 10 is the first byte after the fixed header, because no extra field comes before the
    // name. The stored header CRC then no longer matches.
    wrongHeaderCrc[10] = 'P';  // the first byte of the name, which the header CRC covers
    // Nine bytes and no bytes are both shorter than the fixed header. The last case is a flagless
    // header plus six bytes, fewer than the eight of a trailer.
    const Case cases[] = {
        {Bytes(9, 0), "Gzip data too small"},
        {{}, "Gzip data too small"},
        {wrongId, "Invalid GZip ID"},
        {wrongMethod, "Invalid GZip compression method"},
        {reservedFlag, "Reserved GZip flag bits are set"},
        {fuzzedReservedFlag, "Reserved GZip flag bits are set"},
        {nameWithoutNul, "Buffer would have been overrun"},
        {nulIsLast, "Buffer would have been overrun"},
        {commentWithoutNul, "Buffer would have been overrun"},
        {shortExtra, "Buffer would have been overrun"},
        {extraPastEnd, "Buffer would have been overrun"},
        {headerCrcAtEnd, "Buffer would have been overrun"},
        {wrongHeaderCrc, "Header CRC mismatch"},
        {{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Not enough data for trailing CRC32 or ISIZE"},
    };
    // Every header failure must leave the output empty.
    for (const Case& c : cases) {
        Result result = decompress(c.member);
        EXPECT_FALSE(result.ok) << c.error;
        EXPECT_TRUE(logged(result, "error", c.error)) << result.log;
        EXPECT_TRUE(result.out.empty());
    }
}

// --- trailer and data failures ------------------------------------------------------------------

TEST(Gzip, MemberWithoutDeflateDataIsTruncated) {
    // Ten header bytes and a trailer: no deflate stream at all, so not a member.
    const Bytes member = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Eighteen bytes: the ten-byte header and an eight-byte trailer, with zero bytes of deflate
    // data between them.
    Result result = decompress(member);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(logged(result, "error", "Deflate data is truncated.")) << result.log;
    EXPECT_TRUE(result.out.empty());
}

TEST(Gzip, WrongCrcIsAFailureThatKeepsTheOutput) {
    const Bytes data = htmlText(5000, 5);
    Member member = memberOf(data);
    // Flips one bit of the stored CRC; the data is still decoded and delivered, but the call
    // fails.
    member.crc ^= 0x00010000;
    Result result = decompress(member.bytes());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(logged(result, "error", "CRC32 mismatch")) << result.log;
    EXPECT_EQ(result.out, data);
}

TEST(Gzip, WrongLengthIsAFailure) {
    const Bytes data = htmlText(5000, 6);
    // Off by one in each direction, zero, and the largest value: each must be rejected.
    for (uint32_t size : {4999u, 5001u, 0u, 0xFFFFFFFFu}) {
        Member member = memberOf(data);
        member.size = size;
        Result result = decompress(member.bytes());
        EXPECT_FALSE(result.ok) << size;
        EXPECT_TRUE(logged(result, "error", "ISIZE mismatch")) << result.log;
    }
}

TEST(Gzip, CutAndCorruptDeflateDataAreFailures) {
    const Bytes data = htmlText(100000, 7);
    const Member member = memberOf(data);
    const Bytes bytes = member.bytes();
    // Cut inside the deflate data: the trailer is then the 8 bytes before the cut.
    Bytes cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    Result truncated = decompress(cut);
    EXPECT_FALSE(truncated.ok);
    EXPECT_TRUE(logged(truncated, "error", "Deflate data is truncated.")) << truncated.log;
    // More than 32768 bytes out shows that what was decoded before the cut is kept, and the next
    // check shows it is an exact prefix of the data.
    EXPECT_GT(truncated.out.size(), 32768u);
    EXPECT_TRUE(std::equal(truncated.out.begin(), truncated.out.end(), data.begin()));

    Member corruptMember = member;
    corruptMember.deflated = {0x07, 0x00, 0x00, 0x00};  // block type 3
    Result corrupt = decompress(corruptMember.bytes());
    EXPECT_FALSE(corrupt.ok);
    EXPECT_TRUE(logged(corrupt, "error", "Deflate data is corrupt.")) << corrupt.log;
}

TEST(Gzip, DataBetweenTheDeflateStreamAndTheTrailerIsAFailure) {
    // Two members back to back: the first stream ends long before the last 8 bytes.
    const Bytes first = memberOf(text("first member")).bytes();
    const Bytes second = memberOf(text("second member")).bytes();
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    // The reader takes the last eight bytes as the trailer, so the first member's deflate stream
    // ends with the whole second member still left over.
    Result result = decompress(both);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(logged(result, "error", "Data follows the deflate stream")) << result.log;
}

// --- ISIZE and memory -------------------------------------------------------------------------

TEST(Gzip, DeclaredSizeNeverReservesBeyondWhatTheDataCanHold) {
    // A kilobyte of text that claims 4 GB reserves at most 1032 times its compressed size.
    const Bytes small = htmlText(1000, 8);
    Member liar = memberOf(small);
    liar.size = 0xFFFFFFF0u;
    Result result = decompress(liar.bytes());
    EXPECT_FALSE(result.ok);
    // The 200 is the same slack that HonestSizeIsReservedOnce measures on an honest reservation.
    EXPECT_LE(result.capacity, 1032u * liar.deflated.size() + 200);

    // Incompressible data that claims 4 GB: the reservation stops at 64 MiB.
    const Bytes noise = randomBytes(100000, 9);
    Member big = memberOf(noise);
    big.size = 0xFFFFFFF0u;
    result = decompress(big.bytes());
    EXPECT_FALSE(result.ok);
    // 64 MiB is 67,108,864 bytes, plus the same 200.
    EXPECT_LE(result.capacity, 64u * 1024 * 1024 + 200);
}

TEST(Gzip, OutputStopsAtTheDeclaredSize) {
    // Four megabytes of zeros that claim 100 bytes: nothing past the claim is kept.
    const Bytes zeros(4 << 20, 0);
    Member bomb = memberOf(zeros);
    bomb.size = 100;
    Result result = decompress(bomb.bytes());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(logged(result, "error", "ISIZE mismatch"));
    EXPECT_LE(result.out.size(), 100u);
    // At most 300 bytes reserved: the reservation follows the claimed 100 bytes, not the four
    // megabytes the data decodes to.
    EXPECT_LE(result.capacity, 100u + 200);
}

TEST(Gzip, HonestSizeIsReservedOnce) {
    const Bytes data = htmlText(200000, 10);
    Result result = decompress(memberOf(data).bytes());
    EXPECT_TRUE(result.ok);
    // One reservation of the declared size plus 200 (here 200200) and no growth after it.
    EXPECT_EQ(result.capacity, data.size() + 200);
}

// --- damage ----------------------------------------------------------------------------------

Bytes damaged(const Bytes& member, std::mt19937& rng) {
    // One of four kinds of damage: flip one to three bits, overwrite one byte, cut to a shorter
    // length (possibly zero), or overwrite up to eight bytes near the start.
    Bytes out = member;
    switch (rng() % 4) {
        case 0:
            for (int n = 1 + rng() % 3; n > 0; --n) out[rng() % out.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
            break;
        case 1: out[rng() % out.size()] = static_cast<unsigned char>(rng()); break;
        case 2: out.resize(rng() % out.size()); break;
        default: {
            // Damage inside the first few hundred bytes, where the header and the block
            // headers are.
            size_t at = rng() % std::min<size_t>(out.size(), 300);
            // The loop also stops at the end of the member, so a run that starts near the end is
            // shorter.
            for (size_t i = 0; i < 1 + rng() % 8 && at + i < out.size(); ++i) out[at + i] = static_cast<unsigned char>(rng());
        }
    }
    return out;
}

// Reads four little-endian bytes starting at at; the caller must make sure at + 3 is inside bytes.
uint32_t readLe32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The fixed seed gives the same 2000 damaged members on every run, and trial % 3 rotates through
// the three base members.
TEST(Gzip, DamagedMembersNeverFaultNorPassWithABadCrc) {
    std::mt19937 rng(1952);
    const std::vector<Bytes> members = {
        memberOf(htmlText(4000, 11), kFlagName).bytes(),
        memberOf(randomBytes(3000, 12), kFlagExtra | kFlagComment | kFlagHeaderCrc).bytes(),
        memberOf(htmlText(300, 13)).bytes(),
    };
    int accepted = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const Bytes member = damaged(members[trial % members.size()], rng);
        Result result = decompress(member);
        std::optional<Bytes> reference = zlibGunzip(member);
        if (result.ok) {
            ++accepted;
            // At least 18 bytes must be present before the trailer is read at size - 8 and size -
            // 4.
            ASSERT_GE(member.size(), 18u);
            // A member the reader accepts must match its own trailer's CRC and length, and zlib
            // must accept it as well.
            ASSERT_EQ(crcOf(result.out), readLe32(member, member.size() - 8)) << trial;
            ASSERT_EQ(result.out.size(), readLe32(member, member.size() - 4)) << trial;
            ASSERT_TRUE(reference) << trial;
        }
        // The converse: every member zlib accepts must be accepted by the reader, with
        // byte-for-byte the same output.
        if (reference) {
            ASSERT_TRUE(result.ok) << trial << "\n" << result.log;
            ASSERT_EQ(result.out, *reference) << trial;
        }
    }
    // Makes sure the checks on accepted members actually ran at least once.
    EXPECT_GT(accepted, 0);
}

}  // namespace
