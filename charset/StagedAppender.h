// StagedAppender.h: collects a codec's output bytes in a small block and appends them to a
// DataBuffer in batches.
//
// The codecs produce one to four bytes at a time; appending each piece by itself would cost a
// call and a check per character, and DataBuffer's fixed growth step would copy large outputs
// many times. Batches grow the output geometrically instead, never beyond twice what was
// written, and a failed growth is remembered so that the codec can report it.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"

class StagedAppender {
public:
    explicit StagedAppender(DataBuffer& out) : m_out(out) {}
    StagedAppender(const StagedAppender&) = delete;
    StagedAppender& operator=(const StagedAppender&) = delete;
    ~StagedAppender() { flush(); }

    void put(unsigned char byte) {
        if (m_used == kStageSize) flush();
        m_stage[m_used++] = byte;
    }

    // Appends what is staged; false once any growth of the output has failed.
    bool flush() {
        // After a failure nothing more is appended, so the output never has a hole in it.
        if (m_failed) m_used = 0;
        if (m_used == 0) return !m_failed;
        const uint64_t needed = uint64_t(m_out.getSize()) + m_used;
        if (needed > m_out.getCapacity()) {
            uint64_t grown = uint64_t(m_out.getCapacity()) * 2;
            if (grown < needed) grown = needed;
            if (grown > UINT32_MAX) grown = needed;
            // A refused reservation is not yet a failure: the exact append below may still fit.
            if (grown <= UINT32_MAX) m_out.ensureCapacity(static_cast<uint32_t>(grown));
        }
        if (!m_out.append(m_stage, m_used)) m_failed = true;
        m_used = 0;
        return !m_failed;
    }

private:
    static constexpr uint32_t kStageSize = 4096;

    DataBuffer& m_out;
    unsigned char m_stage[kStageSize];
    uint32_t m_used = 0;
    bool m_failed = false;
};
