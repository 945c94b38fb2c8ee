// MemoryDataSink.h: a DataSink that holds what it is given in a StreamingBuffer.
//
// It is the input face of every pipeline stage (DataProcessor derives from it): the upstream
// stage writes into the ring as far as room() allows, and the stage drains it on its next step.
#pragma once
#include "compression/DataSink.h"
#include "compression/StreamingBuffer.h"

class MemoryDataSink : public DataSink {
public:
    MemoryDataSink() = default;
    ~MemoryDataSink() override;

    // Gives the ring its capacity (empty until then, so every write takes nothing).
    void initRing(int n) { m_ring.init(n); }

    // Takes what fits; true only when all n bytes fit.
    bool write(const void* data, uint32_t n) override;
    uint32_t pendingCount() override;
    bool room(uint32_t* out) override;

protected:
    StreamingBuffer m_ring;
};
