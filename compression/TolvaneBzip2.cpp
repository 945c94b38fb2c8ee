// TolvaneBzip2.cpp: the compressed buffer format over libbzip2.
//
// Compression is one call of libbzip2 into a block reserved from the input length, which bounds
// bzip2's worst case. Decompression streams instead: the stored length comes from the data
// itself, so it caps the output (stored length + 20) but never decides a reservation; the
// output grows as the stream really yields bytes.
#include "compression/TolvaneBzip2.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kMagic[4] = {0xE1, 0xA7, 0x94, 0xB3};
constexpr uint32_t kHeaderSize = 8;
constexpr int kBlockSize100k = 3;
constexpr int kWorkFactor = 0;  // libbzip2's default (30)
constexpr int kVerbosity = 0;
constexpr int kSmallMemory = 0;
// A stream may yield up to 20 bytes more than its stored length and still decode.
constexpr uint64_t kOutputSlack = 20;
// First reservation when decoding: a guess from the compressed size, never from the header.
constexpr uint64_t kMinFirstReserve = 64 * 1024;
constexpr uint64_t kExpectedRatio = 4;

bool hasHeader(const DataBuffer& in) {
    return in.getSize() >= kHeaderSize && std::memcmp(in.getData(), kMagic, sizeof kMagic) == 0;
}

uint32_t storedLength(const DataBuffer& in) {
    const unsigned char* p = in.getData() + 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeHeader(unsigned char* p, uint32_t length) {
    std::memcpy(p, kMagic, sizeof kMagic);
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<unsigned char>(length >> (8 * i));
}

// The next capacity to grow the output to: double what is there, start from a guess based on
// the compressed size, and never pass the cap. Always above `room` while `room` < `limit`.
uint32_t grownCapacity(uint64_t room, uint64_t limit, uint64_t compressedSize) {
    uint64_t firstReserve = std::max(kMinFirstReserve, compressedSize * kExpectedRatio);
    return static_cast<uint32_t>(std::min(limit, std::max(room * 2, firstReserve)));
}

// Feeds the whole stream to an initialised decoder, growing `out` up to `limit` bytes. True only
// when the first end of stream is reached within the limit; bytes after it are ignored.
bool drainStream(bz_stream& stream, const DataBuffer& in, DataBuffer& out, uint64_t limit) {
    const uint64_t compressedSize = in.getSize() - kHeaderSize;
    stream.next_in = reinterpret_cast<char*>(in.getData() + kHeaderSize);
    stream.avail_in = static_cast<unsigned int>(compressedSize);
    uint64_t produced = 0;
    for (;;) {
        uint64_t room = std::min<uint64_t>(out.getCapacity(), limit);
        if (produced == room) {
            if (room == limit) return false;  // the stream yields more than the cap allows
            if (!out.ensureCapacity(grownCapacity(room, limit, compressedSize))) return false;
            room = std::min<uint64_t>(out.getCapacity(), limit);
        }
        stream.next_out = reinterpret_cast<char*>(out.getData() + produced);
        stream.avail_out = static_cast<unsigned int>(room - produced);
        int rc = BZ2_bzDecompress(&stream);
        produced = room - stream.avail_out;
        out.setSize(static_cast<uint32_t>(produced));
        if (rc == BZ_STREAM_END) return true;
        // The decoder stops short of filling the output only when the input has run out.
        if (rc != BZ_OK || stream.avail_out > 0) return false;
    }
}

}  // namespace

void TolvaneBzip2::compress(const DataBuffer& in, DataBuffer& out) {
    if (&in != &out) {
        compressInto(in, out);
        return;
    }
    // The output block would overwrite the input while libbzip2 still reads it.
    DataBuffer packed;
    compressInto(in, packed);
    out.takeFrom(packed);
}

void TolvaneBzip2::compressInto(const DataBuffer& in, DataBuffer& out) {
    const uint32_t n = in.getSize();
    out.clear();
    if (n == 0) return;
    // Above bzip2's documented worst case (1 % more than the input plus 600 bytes).
    const uint64_t room = uint64_t(n) + n / 99 + 800;
    if (room > UINT32_MAX || !out.ensureCapacity(static_cast<uint32_t>(room))) return;
    writeHeader(out.getData(), n);
    unsigned int streamSize = static_cast<unsigned int>(room - kHeaderSize);
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.getData() + kHeaderSize), &streamSize,
                                      reinterpret_cast<char*>(in.getData()), n, kBlockSize100k, kVerbosity,
                                      kWorkFactor);
    if (rc == BZ_OK) out.setSize(kHeaderSize + streamSize);
}

bool TolvaneBzip2::decompress(const DataBuffer& in, DataBuffer& out) {
    if (in.getSize() == 0) {
        out.clear();
        return true;
    }
    if (!hasHeader(in)) return false;
    if (&in != &out) return decompressInto(in, out);
    // Decoding into the input's own block would overwrite the stream while it is read.
    DataBuffer unpacked;
    bool ok = decompressInto(in, unpacked);
    out.takeFrom(unpacked);
    return ok;
}

bool TolvaneBzip2::decompressInto(const DataBuffer& in, DataBuffer& out) {
    // In 64 bits, so that a stored length near 4 GiB does not wrap to a tiny cap; the buffer's
    // own 32-bit size is the real ceiling.
    const uint64_t limit = std::min<uint64_t>(uint64_t(storedLength(in)) + kOutputSlack, UINT32_MAX);
    out.clear();
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, kVerbosity, kSmallMemory) != BZ_OK) return false;
    bool ok = drainStream(stream, in, out, limit);
    BZ2_bzDecompressEnd(&stream);
    if (!ok) out.clear();
    return ok;
}
