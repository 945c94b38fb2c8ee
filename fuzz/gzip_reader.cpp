// The gzip reader on arbitrary bytes. Whatever it accepts, zlib must accept as a gzip member
// too, with the same output; and a second decode of the same bytes gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compression/Gzip.h"
#include "core/DataBuffer.h"
#include "core/LogNull.h"
#include "fuzz/FuzzSupport.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataBuffer in;
    in.append(data, static_cast<uint32_t>(size));
    LogNull log;
    DataBuffer first;
    DataBuffer second;
    bool firstOk = Gzip().decompress(in, first, log);
    bool secondOk = Gzip().decompress(in, second, log);
    if (firstOk != secondOk || !fuzz::sameBytes(first, second)) std::abort();
    if (!firstOk) return 0;

    std::vector<uint8_t> reference;
    const size_t noCap = SIZE_MAX;
    if (fuzz::zlibInflate(data, size, 16 + MAX_WBITS, noCap, reference) != fuzz::ZlibResult::Complete) std::abort();
    if (reference.size() != first.getSize() ||
        (!reference.empty() && std::memcmp(reference.data(), first.getData(), reference.size()) != 0)) {
        std::abort();
    }
    return 0;
}
