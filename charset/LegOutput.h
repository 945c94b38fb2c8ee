// LegOutput.h: the write cursor that a conversion leg uses on its output DataBuffer.
//
// The legs write one to four bytes per character. Appending each piece through DataBuffer would
// cost a call and a check per character, so a leg reserves room once (the hub knows a good
// estimate from the input size) and then writes through a raw pointer, growing the buffer
// geometrically only when the estimate was short. The buffer's size is set when the leg is done;
// until then the bytes past the old size belong to the leg alone.
//
// Also here: the guard for input that lies inside the output's own block, which the first
// growth of the output would move, and the scratch buffers of the hub.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/DataBuffer.h"

class LegOutput {
public:
    // Reserves room for `expected` more bytes; a failed reservation is retried, exactly sized,
    // at the first write that needs it.
    LegOutput(DataBuffer& out, uint64_t expected) : m_out(out) {
        const uint64_t wanted = uint64_t(out.getSize()) + expected;
        if (wanted > out.getCapacity() && wanted <= UINT32_MAX) out.ensureCapacity(static_cast<uint32_t>(wanted));
        reload();
    }
    LegOutput(const LegOutput&) = delete;
    LegOutput& operator=(const LegOutput&) = delete;
    ~LegOutput() { finish(); }

    // Makes room for `count` more bytes at cursor(); false (and the leg should stop writing)
    // when the buffer cannot grow.
    bool ensure(uint64_t count) {
        if (uint64_t(m_end - m_at) >= count) return true;
        return grow(count);
    }
    unsigned char* cursor() const { return m_at; }
    void advanceTo(unsigned char* at) { m_at = at; }

    void putByte(unsigned char byte) {
        if (ensure(1)) *m_at++ = byte;
    }
    void putUnit(uint16_t unit) {
        if (!ensure(2)) return;
        m_at[0] = static_cast<unsigned char>(unit);
        m_at[1] = static_cast<unsigned char>(unit >> 8);
        m_at += 2;
    }
    void putBytes(const unsigned char* bytes, uint32_t count) {
        if (!ensure(count)) return;
        std::memcpy(m_at, bytes, count);
        m_at += count;
    }

    // Sets the buffer's size to what was written; false when some write found no room.
    bool finish() {
        if (m_base) m_out.setSize(static_cast<uint32_t>(m_at - m_base));
        return !m_failed;
    }

private:
    void reload() {
        m_base = m_out.getData();
        m_at = m_base ? m_base + m_out.getSize() : nullptr;
        m_end = m_base ? m_base + m_out.getCapacity() : nullptr;
    }

    bool grow(uint64_t count) {
        if (m_failed) return false;
        finish();
        const uint64_t needed = uint64_t(m_out.getSize()) + count;
        uint64_t grown = uint64_t(m_out.getCapacity()) * 2;
        if (grown < needed) grown = needed;
        if (grown > UINT32_MAX) grown = needed;
        if (needed > UINT32_MAX || (!m_out.ensureCapacity(static_cast<uint32_t>(grown)) &&
                                    !m_out.ensureCapacity(static_cast<uint32_t>(needed)))) {
            m_failed = true;
            return false;
        }
        reload();
        return true;
    }

    DataBuffer& m_out;
    unsigned char* m_base = nullptr;
    unsigned char* m_at = nullptr;
    unsigned char* m_end = nullptr;
    bool m_failed = false;
};

// Input to a conversion that is safe to read while the output grows: the caller's bytes, or a
// copy of them when they lie inside the output's block. `ok` is false when the copy could not
// be made.
class StableInput {
public:
    StableInput(const unsigned char* bytes, uint64_t count, const DataBuffer& out) : m_bytes(bytes) {
        const unsigned char* block = out.getData();
        if (bytes == nullptr || block == nullptr || count == 0) return;
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        const uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
        if (at + count <= start || at >= start + out.getCapacity()) return;
        m_copy = static_cast<unsigned char*>(count <= SIZE_MAX ? std::malloc(count) : nullptr);
        if (m_copy) std::memcpy(m_copy, bytes, count);
        m_bytes = m_copy;
    }
    StableInput(const StableInput&) = delete;
    StableInput& operator=(const StableInput&) = delete;
    ~StableInput() { std::free(m_copy); }

    bool ok() const { return m_bytes != nullptr; }
    const unsigned char* bytes() const { return m_bytes; }

private:
    const unsigned char* m_bytes;
    unsigned char* m_copy = nullptr;
};

// A temporary buffer with room for `capacity` bytes reserved up front (none when that fails).
class ScratchBuffer : public DataBuffer {
public:
    explicit ScratchBuffer(uint64_t capacity) {
        if (capacity <= UINT32_MAX) ensureCapacity(static_cast<uint32_t>(capacity));
    }
};
