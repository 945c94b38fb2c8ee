// The compressed buffer format (magic, stored length, bzip2 stream) on arbitrary bytes. A
// decode gives the same answer every time and in place; a good one stays within the stored
// length + 20 bytes; a failed one leaves the output untouched when the header is not ours and
// empty otherwise. What decodes, compressed again, decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compression/TolvaneBzip2.h"
#include "core/DataBuffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr unsigned char kMagic[4] = {0xE1, 0xA7, 0x94, 0xB3};
constexpr uint64_t kOutputSlack = 20;
// What the output holds before the first decode, to see that a refusal leaves it alone.
constexpr char kEarlier[] = "earlier";

bool hasOurHeader(const uint8_t* data, size_t size) {
    return size >= kHeaderSize && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

uint64_t storedLength(const uint8_t* data) {
    return uint64_t(data[4]) | uint64_t(data[5]) << 8 | uint64_t(data[6]) << 16 | uint64_t(data[7]) << 24;
}

void checkFailure(const uint8_t* data, size_t size, const DataBuffer& out) {
    if (!hasOurHeader(data, size)) {
        if (out.getSize() != sizeof kEarlier || std::memcmp(out.getData(), kEarlier, sizeof kEarlier) != 0)
            std::abort();
    } else if (out.getSize() != 0) {
        std::abort();
    }
}

void checkRoundTrip(const DataBuffer& plain) {
    DataBuffer packed;
    TolvaneBzip2().compress(plain, packed);
    DataBuffer back;
    if (!TolvaneBzip2().decompress(packed, back) || !fuzz::sameBytes(back, plain)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DataBuffer in;
    in.append(data, static_cast<uint32_t>(size));

    DataBuffer first;
    first.append(kEarlier, sizeof kEarlier);
    const bool firstOk = TolvaneBzip2().decompress(in, first);
    DataBuffer second;
    const bool secondOk = TolvaneBzip2().decompress(in, second);
    if (firstOk != secondOk || (firstOk && !fuzz::sameBytes(first, second))) std::abort();

    // Decoding into the input's own buffer must give the same answer as into another.
    DataBuffer inPlace;
    inPlace.append(data, static_cast<uint32_t>(size));
    const bool inPlaceOk = TolvaneBzip2().decompress(inPlace, inPlace);
    if (inPlaceOk != firstOk || (inPlaceOk && !fuzz::sameBytes(inPlace, first))) std::abort();

    if (!firstOk) {
        checkFailure(data, size, first);
        return 0;
    }
    if (size > 0 && first.getSize() > storedLength(data) + kOutputSlack) std::abort();
    checkRoundTrip(first);
    return 0;
}
