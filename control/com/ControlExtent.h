// ControlExtent.h: the control's size, the one property it keeps across sessions, and the stream
// form it is kept in.
//
// The size is in HIMETRIC (0.01 mm) and starts at two inches square. Its stream form is 12
// bytes, each field an unsigned 32-bit little-endian number:
//
//   offset 0  format version, 1
//   offset 4  "_cx", the width
//   offset 8  "_cy", the height
//
// A load reads all 12 bytes before it changes anything, so a short or foreign stream leaves the
// size as it was.
#pragma once
#include <cstdint>

#include "platform/com/IStream.h"
#include "platform/com/OleTypes.h"

class ControlExtent {
public:
    static constexpr LONG kDefaultSide = 5080;
    static constexpr uint32_t kFormatVersion = 1;
    static constexpr ULONG kStreamSize = 12;

    // The default size, nothing to save.
    void reset();
    const SIZEL& size() const { return m_size; }
    // A size that differs from the current one makes the control need saving.
    void setSize(const SIZEL& size);
    bool isDirty() const { return m_dirty; }

    // IPersistStreamInit::Save and Load over the stream form above.
    HRESULT save(IStream* stream, bool clearDirty);
    HRESULT load(IStream* stream);

private:
    SIZEL m_size{kDefaultSide, kDefaultSide};
    bool m_dirty = false;
};
