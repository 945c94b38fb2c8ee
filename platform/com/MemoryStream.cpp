// MemoryStream.cpp: reading, writing and seeking within a byte vector.
#include "platform/com/MemoryStream.h"

#include <cstring>
#include <new>

namespace platform {

// Keeps the stream's data in a byte vector with a read/write position that may lie past its end.
// Read copies what lies between the position and the end, Write grows the vector to reach position
// plus count, Seek moves the position anywhere in 0..kMaxSize, and SetSize resizes without moving
// it. Objects are made only through create, with a count of 1, and each deletes itself when
// Release brings the count to 0.
MemoryStream* MemoryStream::create(std::vector<uint8_t> bytes) {
    if (bytes.size() > kMaxSize) return nullptr;
    return new (std::nothrow) MemoryStream(std::move(bytes));
}

HRESULT MemoryStream::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // All three interface ids are answered with the same IStream pointer, and the reference taken
    // here is the caller's to release.
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG MemoryStream::AddRef() { return m_refs.addRef(); }

ULONG MemoryStream::Release() {
    ULONG count = m_refs.release();
    // The count comes from release's result rather than the member, which is gone once delete has
    // run.
    if (count == 0) delete this;
    return count;
}

HRESULT MemoryStream::Read(void* bytes, ULONG count, ULONG* done) {
    if (done != nullptr) *done = 0;
    if (bytes == nullptr && count > 0) return STG_E_INVALIDPOINTER;
    // A position past the end, left by a seek or a shrinking SetSize, leaves nothing to read, so 0
    // bytes are taken.
    uint64_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    ULONG taken = available < count ? static_cast<ULONG>(available) : count;
    if (taken > 0) std::memcpy(bytes, m_bytes.data() + m_position, taken);
    m_position += taken;
    if (done != nullptr) *done = taken;
    // Example: 10 bytes, position 6, count 8 gives taken 4, position 10 and S_FALSE; a count of 0
    // always gives S_OK.
    return taken == count ? S_OK : S_FALSE;
}

HRESULT MemoryStream::Write(const void* bytes, ULONG count, ULONG* done) {
    if (done != nullptr) *done = 0;
    if (bytes == nullptr && count > 0) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    uint64_t end = m_position + count;
    // The position never exceeds kMaxSize and count fits in 32 bits, so end cannot overflow; a
    // write crossing the limit writes nothing.
    if (end > kMaxSize) return STG_E_MEDIUMFULL;
    try {
        // resize zero-fills any gap: position 20 on 10 bytes with count 5 gives 25 bytes, bytes
        // 10..19 zero.
        if (end > m_bytes.size()) m_bytes.resize(end);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    std::memcpy(m_bytes.data() + m_position, bytes, count);
    m_position = end;
    if (done != nullptr) *done = count;
    return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(m_bytes.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    // Both bounds are checked before adding, so the sum cannot overflow.
    const int64_t limit = static_cast<int64_t>(kMaxSize);
    // Example: 10 bytes, STREAM_SEEK_END, move -4 gives position 6; move -11 would fall before 0
    // and is refused, the position unchanged.
    if (move < -base || move > limit - base) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<uint64_t>(base + move);
    if (position != nullptr) *position = m_position;
    return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER size) {
    // The position is left alone, so after shrinking it may lie past the end until a write grows
    // the data again.
    if (size > kMaxSize) return STG_E_MEDIUMFULL;
    try {
        m_bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

}  // namespace platform
