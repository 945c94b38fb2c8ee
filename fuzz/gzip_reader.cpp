// The gzip reader on arbitrary bytes. Whatever it accepts, zlib must accept as a gzip member
// too, with the same output; and a second decode of the same bytes gives the same answer.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compression/Gzip.h"
#include "core/DataBuffer.h"
#include "core/LogNull.h"

namespace {

// zlib's decode of the first gzip member, or false when zlib refuses the bytes.
bool zlibGunzip(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

bool same(const DataBuffer& a, const DataBuffer& b) {
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataBuffer in;
    in.append(data, static_cast<uint32_t>(size));
    LogNull log;
    DataBuffer first;
    DataBuffer second;
    bool firstOk = Gzip().decompress(in, first, log);
    bool secondOk = Gzip().decompress(in, second, log);
    if (firstOk != secondOk || !same(first, second)) std::abort();
    if (!firstOk) return 0;

    std::vector<uint8_t> reference;
    if (!zlibGunzip(data, size, reference)) std::abort();
    if (reference.size() != first.getSize() ||
        (!reference.empty() && std::memcmp(reference.data(), first.getData(), reference.size()) != 0)) {
        std::abort();
    }
    return 0;
}
