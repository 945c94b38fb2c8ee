// DataSink.h: the push end of the data streams.
//
// Pipeline stages push their output into a sink: nowhere (NullDataSink), an Output
// (FileDataSink), or the ring of the next stage (MemoryDataSink, the base of DataProcessor).
// room() lets a stage write no more than the sink can take, and markEnded passes the end of the
// input down the chain. Bytes accepted are reported to an optional ProgressMeter.
#pragma once
#include <cstdint>

class ProgressMeter;

class DataSink {
public:
    DataSink() = default;
    DataSink(const DataSink&) = delete;
    DataSink& operator=(const DataSink&) = delete;
    virtual ~DataSink();

    // Accepts n bytes; true only when all n were taken.
    virtual bool write(const void* data, uint32_t n);
    // Bytes accepted so far.
    virtual uint32_t totalWritten();
    // Bytes held and not yet passed on.
    virtual uint32_t pendingCount();
    // How many bytes the next write can take, into *out (when not null).
    virtual bool room(uint32_t* out);

    // An upstream stage has delivered everything.
    void markEnded() { m_ended = 1; }
    bool isEnded() const { return m_ended != 0; }

    void setProgressMeter(ProgressMeter* meter) { m_meter = meter; }
    ProgressMeter* getProgressMeter() const { return m_meter; }

protected:
    // Counts accepted bytes and reports them to the meter.
    void noteBytesWritten(uint32_t count);

    // The room that sinks which never hold back report, so an upstream stage never waits on them.
    static constexpr uint32_t kUnlimitedRoom = 999999999;

    uint32_t m_bytesWritten = 0;

private:
    uint8_t m_ended = 0;
    ProgressMeter* m_meter = nullptr;
};
