// MemoryStream.h: an IStream over a byte vector in memory, for saving and loading object state.
//
// Reads stop at the end of the data and say so with S_FALSE; writes past the end grow the data,
// filling any gap left by a seek with zero bytes. The stream never grows beyond 2 GiB - 1, the
// largest size a LONG can describe; a write that would is refused whole with STG_E_MEDIUMFULL.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/com/IStream.h"
#include "platform/com/RefCount.h"

namespace platform {

class MemoryStream final : public IStream {
public:
    static constexpr uint64_t kMaxSize = 0x7FFFFFFF;

    // A new stream holding `bytes`, positioned at the start, with one reference; null when
    // memory ran out or `bytes` is larger than kMaxSize.
    static MemoryStream* create(std::vector<uint8_t> bytes = {});

    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* bytes, ULONG count, ULONG* done) override;
    HRESULT Write(const void* bytes, ULONG count, ULONG* done) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;

private:
    explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    ~MemoryStream() = default;

    RefCount m_refs;
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
};

}  // namespace platform
