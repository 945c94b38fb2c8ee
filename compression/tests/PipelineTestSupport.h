// PipelineTestSupport.h: sinks, sources and outputs shared by the pipeline and stage tests: a
// sink that collects with a chosen room per step, a memory source that records its reads, an
// Output that writes short, and a random source pinned for encryption headers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "compression/DataSink.h"
#include "compression/MemoryDataSource.h"
#include "compression/Output.h"
#include "compression/RandomBytes.h"

namespace pipeline_test {

using Bytes = std::vector<unsigned char>;

// Collects what it is given; reports `roomPerStep` as its room (all of it taken per write).
class CollectingSink : public DataSink {
public:
    explicit CollectingSink(uint32_t roomPerStep = 999999999) : m_room(roomPerStep) {}
    bool write(const void* data, uint32_t n) override {
        if (n > m_room) return false;
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + n);
        ++writes;
        noteBytesWritten(n);
        return true;
    }
    bool room(uint32_t* out) override {
        if (out) *out = m_room;
        return m_room > 0;
    }
    Bytes bytes;
    int writes = 0;

private:
    uint32_t m_room;
};

// A memory source that records the size of every read that brought bytes.
class RecordingSource : public MemoryDataSource {
public:
    bool read(void* buffer, uint32_t n, uint32_t* got) override {
        uint32_t count = 0;
        bool ok = MemoryDataSource::read(buffer, n, &count);
        if (count > 0) reads.push_back(count);
        if (got) *got = count;
        return ok;
    }
    std::vector<uint32_t> reads;
};

// Takes at most `limit` bytes in all, like a disk that fills up.
class ShortOutput : public Output {
public:
    explicit ShortOutput(uint32_t limit) : m_limit(limit) {}
    uint32_t write(const void* data, uint32_t size, uint32_t count) override {
        uint32_t n = std::min(size * count, m_limit);
        m_limit -= n;
        return n;
    }

private:
    uint32_t m_limit;
};

// Pins the header bytes: a counting pattern, restored to the kernel's source on destruction.
class PinnedRandom {
public:
    PinnedRandom() { RandomBytes::setSource(&counting); }
    ~PinnedRandom() { RandomBytes::setSource(nullptr); }

private:
    static void counting(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(0x35 + 29 * i);
    }
};

inline Bytes patterned(size_t size) {
    Bytes out(size);
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<unsigned char>(i % 7 == 0 ? (x >> 16) : 'a' + (i / 13) % 26);
    }
    return out;
}

}  // namespace pipeline_test
