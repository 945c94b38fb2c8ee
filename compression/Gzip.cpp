// Gzip.cpp: the gzip member layout around the inflater.
//
// Layout (little-endian): 1F 8B, CM = 8, FLG, MTIME (4), XFL, OS; then, as FLG selects, XLEN and
// XLEN bytes of extra data, a NUL-terminated file name, a NUL-terminated comment and a 16-bit
// CRC of the header; then the raw deflate data; then CRC-32 and ISIZE of the output. Every
// field is bounds-checked before it is read, and each optional field must leave at least one
// byte after it.
#include "compression/Gzip.h"

#include <algorithm>
#include <cstring>

#include "compression/FileDataSink.h"
#include "compression/InflateState2.h"
#include "compression/OutputDataBuffer.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"
#include "core/ZipCRC.h"

namespace {

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
// FLG bits 5 to 7 are reserved: a member that sets one may carry a field this reader cannot
// skip, so its deflate data would be looked for in the wrong place (RFC 1952 section 2.3.1).
constexpr unsigned char kReservedFlags = 0xE0;
constexpr unsigned char kMethodDeflate = 8;
constexpr uint32_t kFixedHeaderSize = 10;
constexpr uint32_t kTrailerSize = 8;

// Deflate cannot expand data by more than 1032 to 1 (a 258-byte match costs at least 2 bits),
// so no honest ISIZE exceeds that many times the compressed size; 64 MiB caps the first
// reservation outright, and larger output grows the buffer as it arrives.
constexpr uint64_t kMaxExpansion = 1032;
constexpr uint64_t kMaxReservation = 64 * 1024 * 1024;
constexpr uint64_t kReservationSlack = 200;

uint32_t readLe16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t readLe32(const unsigned char* p) { return readLe16(p) | readLe16(p + 2) << 16; }

bool overrun(LogBase& log) {
    log.logError("Buffer would have been overrun");
    return false;
}

// Skips a NUL-terminated field at `pos`, logging its text under `name`.
bool skipText(const unsigned char* data, uint32_t size, uint32_t& pos, const char* info, const char* name,
              LogBase& log) {
    log.logInfo(info);
    const void* nul = std::memchr(data + pos, 0, size - pos);
    if (nul == nullptr) return overrun(log);
    auto end = static_cast<uint32_t>(static_cast<const unsigned char*>(nul) - data);
    StringBuffer text;
    text.appendBytes(data + pos, int(end - pos));
    log.logData(name, text.getString());
    pos = end + 1;
    return pos < size || overrun(log);
}

bool skipExtra(const unsigned char* data, uint32_t size, uint32_t& pos, LogBase& log) {
    log.logInfo("Skipping extra data");
    if (size <= pos + 2) return overrun(log);
    uint32_t extraSize = readLe16(data + pos);
    log.logDataInt("extraSize", int(extraSize));
    pos += 2 + extraSize;
    return pos < size || overrun(log);
}

// The header CRC is the low 16 bits of the CRC-32 of every header byte before it.
bool checkHeaderCrc(const unsigned char* data, uint32_t size, uint32_t& pos, LogBase& log) {
    if (size <= pos + 2) return overrun(log);
    uint32_t computed = ZipCRC().crcOfBuffer(data, pos) & 0xFFFF;
    if (computed != readLe16(data + pos)) {
        log.logError("Header CRC mismatch");
        return false;
    }
    pos += 2;
    return true;
}

// Checks the fixed header and skips the optional fields; `pos` ends at the deflate data.
bool readHeader(const unsigned char* data, uint32_t size, uint32_t& pos, LogBase& log) {
    if (data[0] != 0x1F || data[1] != 0x8B) {
        log.logError("Invalid GZip ID");
        return false;
    }
    if (data[2] != kMethodDeflate) {
        log.logError("Invalid GZip compression method");
        return false;
    }
    const unsigned char flags = data[3];
    if (flags & kReservedFlags) {
        log.logError("Reserved GZip flag bits are set");
        return false;
    }
    pos = kFixedHeaderSize;
    if ((flags & kFlagExtra) && !skipExtra(data, size, pos, log)) return false;
    if ((flags & kFlagName) && !skipText(data, size, pos, "Skipping filename", "filename", log)) return false;
    if ((flags & kFlagComment) && !skipText(data, size, pos, "Skipping comment", "comment", log)) return false;
    if ((flags & kFlagHeaderCrc) && !checkHeaderCrc(data, size, pos, log)) return false;
    return true;
}

void reserveOutput(DataBuffer& out, uint32_t declaredSize, uint32_t compressedSize) {
    uint64_t reservation = std::min({uint64_t(declaredSize), kMaxExpansion * compressedSize, kMaxReservation});
    // Only a first guess: when it cannot be had, the output grows as it is written.
    out.ensureCapacity(static_cast<uint32_t>(reservation + kReservationSlack));
}

bool reportInflateFailure(InflateState2::Status status, LogBase& log) {
    switch (status) {
        case InflateState2::Status::Truncated: log.logError("Deflate data is truncated."); break;
        case InflateState2::Status::Corrupt: log.logError("Deflate data is corrupt."); break;
        case InflateState2::Status::TooLong: log.logError("ISIZE mismatch"); break;
        case InflateState2::Status::SinkRefused:
        case InflateState2::Status::Complete: break;
    }
    return false;
}

// Runs the inflater over the deflate data into `out` and checks the result against the trailer.
bool inflateMember(const unsigned char* deflated, uint32_t compressedSize, const unsigned char* trailer,
                   DataBuffer& out, LogBase& log) {
    const uint32_t declaredSize = readLe32(trailer + 4);
    OutputDataBuffer output(&out);
    FileDataSink sink;
    sink.setOutput(&output);
    InflateState2 inflater;
    inflater.setSink(&sink);
    inflater.setOutputLimit(declaredSize);
    InflateState2::Status status = inflater.inflate(deflated, compressedSize);
    if (status != InflateState2::Status::Complete) return reportInflateFailure(status, log);
    if (inflater.getInputUsed() != compressedSize) {
        log.logError("Data follows the deflate stream");
        return false;
    }
    if (ZipCRC().crcOfBuffer(out.getData(), out.getSize()) != readLe32(trailer)) {
        log.logError("CRC32 mismatch");
        return false;
    }
    if (out.getSize() != declaredSize) {
        log.logError("ISIZE mismatch");
        return false;
    }
    return true;
}

}  // namespace

bool Gzip::decompress(const DataBuffer& in, DataBuffer& out, LogBase& log) {
    if (&in == &out) {
        // Emptying the output would empty the input too.
        DataBuffer copy;
        if (!copy.appendBuffer(in)) return false;
        return decompress(copy, out, log);
    }
    out.clear();
    const unsigned char* data = in.getData();
    const uint32_t size = in.getSize();
    if (data == nullptr || size <= 9) {
        log.logError("Gzip data too small");
        return false;
    }
    uint32_t pos = 0;
    if (!readHeader(data, size, pos, log)) return false;
    if (size - pos < kTrailerSize) {
        log.logError("Not enough data for trailing CRC32 or ISIZE");
        return false;
    }
    const uint32_t compressedSize = size - pos - kTrailerSize;
    const unsigned char* trailer = data + size - kTrailerSize;
    log.logDataInt("CompressedSize", int(compressedSize));
    log.logDataInt("UncompressedSize", int(readLe32(trailer + 4)));
    reserveOutput(out, readLe32(trailer + 4), compressedSize);
    return inflateMember(data + pos, compressedSize, trailer, out, log);
}
