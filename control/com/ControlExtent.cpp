// ControlExtent.cpp: the control's size and its 12-byte stream form.
#include "control/com/ControlExtent.h"

#include <iterator>

namespace {

// The persisted properties in stream order, after the format version.
struct PersistedProperty {
    const char* name;
    LONG SIZEL::*field;
};
// Stream order is array order: _cx is written at offset 4 and _cy at offset 8. save and load walk
// this same array, so the two cannot disagree about the layout.
constexpr PersistedProperty kProperties[] = {{"_cx", &SIZEL::cx}, {"_cy", &SIZEL::cy}};

void putUint32(uint8_t* out, uint32_t value) {
    // Writes the least significant byte first. The default side 5080, which is 0x13D8, is stored
    // as D8 13 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getUint32(const uint8_t* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

}  // namespace

// Ties the 12-byte size to the table: 4 bytes of version plus 4 per property, 4 + 4 * 2.
static_assert(ControlExtent::kStreamSize == 4 + 4 * std::size(kProperties));

void ControlExtent::reset() {
    m_size = SIZEL{kDefaultSide, kDefaultSide};
    m_dirty = false;
}

void ControlExtent::setSize(const SIZEL& size) {
    if (size.cx == m_size.cx && size.cy == m_size.cy) return;
    m_size = size;
    m_dirty = true;
}

HRESULT ControlExtent::save(IStream* stream, bool clearDirty) {
    if (stream == nullptr) return E_POINTER;
    uint8_t bytes[kStreamSize];
    putUint32(bytes, kFormatVersion);
    uint8_t* at = bytes + 4;
    for (const PersistedProperty& property : kProperties) {
        putUint32(at, static_cast<uint32_t>(m_size.*property.field));
        at += 4;
    }
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes, kStreamSize, &written);
    if (FAILED(hr)) return hr;
    // A short write counts as a failure and leaves the dirty flag set, so the host still sees
    // unsaved changes.
    if (written != kStreamSize) return STG_E_MEDIUMFULL;
    if (clearDirty) m_dirty = false;
    return S_OK;
}

HRESULT ControlExtent::load(IStream* stream) {
    if (stream == nullptr) return E_POINTER;
    uint8_t bytes[kStreamSize];
    ULONG read = 0;
    HRESULT hr = stream->Read(bytes, kStreamSize, &read);
    if (FAILED(hr)) return hr;
    // Both conditions are checked before any field is touched. A wrong version or a short read
    // returns E_FAIL with the size unchanged.
    if (read != kStreamSize || getUint32(bytes) != kFormatVersion) return E_FAIL;
    const uint8_t* at = bytes + 4;
    for (const PersistedProperty& property : kProperties) {
        m_size.*property.field = static_cast<LONG>(getUint32(at));
        at += 4;
    }
    m_dirty = false;
    return S_OK;
}
