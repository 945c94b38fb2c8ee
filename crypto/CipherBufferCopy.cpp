// CipherBufferCopy.cpp: padded and zeroed result buffers, sized in 64 bits.
#include "crypto/CipherBufferCopy.h"

#include <cstdint>
#include <new>

namespace cipherbuf {

namespace {

// Room beyond the content reserved in every result buffer.
constexpr uint64_t kSpare = 32;

DataBuffer* withRoom(uint64_t length) {
    // A 64-bit sum, so a length near UINT32_MAX fails instead of wrapping.
    if (length + kSpare > UINT32_MAX) return nullptr;
    auto* out = new (std::nothrow) DataBuffer(static_cast<uint32_t>(length + kSpare));
    if (out == nullptr) return nullptr;
    // A buffer without storage counts as a failed allocation.
    if (out->getData() == nullptr) {
        delete out;
        return nullptr;
    }
    return out;
}

}  // namespace

DataBuffer* paddedCopy(const DataBuffer& in) {
    const uint64_t size = in.getSize();
    // Always adds 1 to 16 bytes of room for padding: 20 becomes 32, 32 becomes 48.
    DataBuffer* out = withRoom(size + 16 - size % 16);
    if (out == nullptr) return nullptr;
    if (!out->appendExact(in.getData(), in.getSize()) || !out->addPadding(0)) {
        delete out;
        return nullptr;
    }
    return out;
}

DataBuffer* zeroed(uint32_t length) {
    DataBuffer* out = withRoom(length);
    if (out != nullptr) out->setSize(length);
    return out;
}

}  // namespace cipherbuf
