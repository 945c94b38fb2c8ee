// Output.h: a random-access byte output for the compressors and the zip writer.
//
// The kinds are OutputFile (a C stream or a file handle) and OutputDataBuffer (memory). An
// Output never owns what it writes into. Callers test write's result against 0, except
// FileDataSink, which writes with size 1 and compares the count with what it asked for.
#pragma once
#include <cstdint>

class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    virtual ~Output();

    // Continue writing at the end.
    virtual bool seekToEnd();
    // Continue writing at absolute position pos.
    virtual bool seek(uint32_t pos);
    virtual uint32_t tell();
    // Writes size x count bytes at the position; the count written (items for the stream
    // form, bytes otherwise), 0 when nothing could be written.
    virtual uint32_t write(const void* data, uint32_t size, uint32_t count);
};
