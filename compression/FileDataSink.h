// FileDataSink.h: a DataSink that writes through an Output (a file, a stream, a DataBuffer).
//
// The first short write sets the error flag and drops the Output, so every later write fails
// too: a stream with a hole in it is never reported as written.
#pragma once
#include "compression/DataSink.h"

class Output;

class FileDataSink : public DataSink {
public:
    FileDataSink() = default;
    ~FileDataSink() override;

    // The Output stays the caller's.
    void setOutput(Output* output) { m_output = output; }
    bool hasError() const { return m_error != 0; }

    bool write(const void* data, uint32_t n) override;
    bool room(uint32_t* out) override;

private:
    Output* m_output = nullptr;
    uint8_t m_error = 0;
};
