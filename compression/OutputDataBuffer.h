// OutputDataBuffer.h: an Output that writes into a DataBuffer, which stays the caller's.
//
// Writing starts at the buffer's end, so a new OutputDataBuffer appends. A write may overwrite
// bytes and run past the end; after a seek beyond the end, the gap reads as zero bytes. The
// buffer grows only when bytes are really written, by half again of what is needed, so a run
// of small writes reallocates rarely and a seek alone never allocates.
#pragma once
#include <cstdint>

#include "compression/Output.h"

class DataBuffer;

class OutputDataBuffer : public Output {
public:
    explicit OutputDataBuffer(DataBuffer* buffer);
    ~OutputDataBuffer() override;

    bool seekToEnd() override;
    bool seek(uint32_t pos) override;
    uint32_t tell() override;
    uint32_t write(const void* data, uint32_t size, uint32_t count) override;

private:
    // Makes the buffer an owned block of at least `end` + 8 bytes; false when that cannot be.
    bool makeRoomFor(uint64_t end);
    // Where data lies inside the buffer's block, or -1 when it points elsewhere.
    int64_t offsetInBuffer(const void* data) const;

    DataBuffer* m_buffer;
    uint32_t m_position;
};
