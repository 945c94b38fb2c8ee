// DataSource.h: the pull end of the data streams.
//
// Compressors, pipeline stages and the zip entry code pull their input through this interface,
// whatever holds the bytes (FileDataSource, MemoryDataSource). A source never owns what it reads
// from. Bytes handed out are reported to an optional ProgressMeter; whether the meter's callback
// asked to abort is the pipeline's business, not the source's.
#pragma once
#include <cstdint>

class ProgressMeter;

class DataSource {
public:
    DataSource() = default;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;
    virtual ~DataSource();

    // Copies up to n bytes into buffer; the count goes to *got when got is not null. False when
    // the read failed; a memory source also says false when asked to read at its end, so a
    // reader that must tell the two apart asks atEnd before reading.
    virtual bool read(void* buffer, uint32_t n, uint32_t* got);
    // True once no more bytes will come.
    virtual bool atEnd();

    uint32_t getBytesRead() const { return m_bytesRead; }
    void setProgressMeter(ProgressMeter* meter) { m_meter = meter; }
    ProgressMeter* getProgressMeter() const { return m_meter; }

protected:
    // Counts bytes handed out and reports them to the meter.
    void noteBytesRead(uint32_t count);
    static void storeCount(uint32_t* got, uint32_t count) {
        if (got != nullptr) *got = count;
    }

private:
    uint32_t m_bytesRead = 0;
    ProgressMeter* m_meter = nullptr;
};
