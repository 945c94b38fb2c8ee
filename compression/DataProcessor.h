// DataProcessor.h: one stage of a data pipeline.
//
// A stage pulls bytes from its DataSource, or, without a source, drains its own 50,000-byte
// ring that an upstream stage writes into (the MemoryDataSink base is that ring and the face
// the stage shows upstream). It pushes its output into a DataSink, never more than the sink's
// room, so a ring-backed downstream stage is filled only as far as it has space. The pass-through
// stepping that CrcProcessor and ZipDecodeProcessor share lives here, with hooks for what each
// does to the bytes on their way.
#pragma once
#include <cstdint>

#include "compression/MemoryDataSink.h"
#include "compression/ZipCryptParams.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class DataSource;

class DataProcessor : public MemoryDataSink, public TolvaneObject, public ZipCryptParams {
public:
    static constexpr int kRingCapacity = 50000;

    DataProcessor();
    ~DataProcessor() override;

    bool write(const void* data, uint32_t n) override;
    uint32_t totalWritten() override;
    uint32_t pendingCount() override;
    bool room(uint32_t* out) override;

    virtual const char* typeName();
    // Resets the stage's counters before a run.
    virtual void begin();
    // Completes the stage's results after a run.
    virtual void finish();
    // Moves data: 0 to go on, -1 when a read from the source or a write to the sink failed.
    virtual int step();

    void setSource(DataSource* source) { m_source = source; }
    void setSink(DataSink* sink) { m_sink = sink; }
    // Uses the caller's buffer of n bytes for source reads (not owned).
    void setInputBuffer(void* p, int n);
    // Owns a new buffer of n bytes for source reads; false when memory is short.
    bool allocInputBuffer(int n);
    void freeInputBuffer();
    // The source's end; true without a source.
    bool isSourceAtEnd();
    const StringBuffer& getName() const { return m_name; }
    // Bytes read, taken from the ring or written by this stage so far: the pipeline watches it
    // to tell a pass that did something from one that did nothing.
    uint64_t getMovedCount() const { return m_moved; }

protected:
    // The pass-through stepping: from the source through the pending input to the sink, or
    // from the ring to the sink. Counters are the pass-through fields below.
    int passFromSource();
    int passFromRing();
    // Hooks of the pass-through stepping: bytes just read from the source, and bytes about to
    // be written to the sink (fromRing tells whether they come from the ring).
    virtual void onBytesRead(const uint8_t* bytes, uint32_t n);
    virtual void onBytesPassing(uint8_t* bytes, uint32_t n, bool fromRing);
    // The sink's room now, 0 when it reports none.
    uint32_t sinkRoom();
    void resetPassThrough();

    StringBuffer m_name;
    uint8_t m_ownsInputBuffer = 0;
    uint8_t* m_inputBuffer = nullptr;
    int32_t m_inputBufferSize = 0;
    DataSource* m_source = nullptr;
    DataSink* m_sink = nullptr;

    uint32_t m_bytesIn = 0;
    uint32_t m_bytesOut = 0;
    uint8_t* m_pendingPtr = nullptr;
    uint32_t m_pendingCount = 0;
    uint64_t m_moved = 0;

private:
    // Writes one run of bytes to the sink through the passing hook; false when the write failed.
    bool passRun(uint8_t* bytes, uint32_t n, bool fromRing);
};
