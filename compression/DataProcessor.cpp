// DataProcessor.cpp: the stage base and the pass-through stepping.
#include "compression/DataProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "compression/DataSource.h"

namespace {

// Unlocked like the rest of the pipeline: stages are built on one thread at a time.
int g_processorCounter = 1;

}  // namespace

// Builds the ring of kRingCapacity bytes that upstream stages fill, and names the stage from a
// global counter that starts at 1, so the third stage built is named "processor_3".
DataProcessor::DataProcessor() {
    initRing(kRingCapacity);
    char name[32];
    std::snprintf(name, sizeof name, "processor_%d", g_processorCounter++);
    m_name.setString(name);
}

DataProcessor::~DataProcessor() { freeInputBuffer(); }

// These forward to the ring base, so a stage upstream that writes into this stage fills this
// stage's ring.
bool DataProcessor::write(const void* data, uint32_t n) { return MemoryDataSink::write(data, n); }
uint32_t DataProcessor::totalWritten() { return MemoryDataSink::totalWritten(); }
uint32_t DataProcessor::pendingCount() { return MemoryDataSink::pendingCount(); }
bool DataProcessor::room(uint32_t* out) { return MemoryDataSink::room(out); }

const char* DataProcessor::typeName() { return "nothing"; }
void DataProcessor::begin() {}
void DataProcessor::finish() {}
int DataProcessor::step() { return 0; }

// Frees any buffer the stage owns first. A null pointer or a count of zero or less leaves the size
// at 0.
void DataProcessor::setInputBuffer(void* p, int n) {
    freeInputBuffer();
    m_inputBuffer = static_cast<uint8_t*>(p);
    m_inputBufferSize = p != nullptr && n > 0 ? n : 0;
}

bool DataProcessor::allocInputBuffer(int n) {
    freeInputBuffer();
    if (n <= 0) return false;
    // Four bytes more than n are allocated, but the recorded size is n, so source reads never use
    // them. The owning flag lets freeInputBuffer release the block later.
    m_inputBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 4));
    if (m_inputBuffer == nullptr) return false;
    m_inputBufferSize = n;
    m_ownsInputBuffer = 1;
    return true;
}

void DataProcessor::freeInputBuffer() {
    // Only an owned block is freed; a buffer set through setInputBuffer stays the caller's.
    if (m_ownsInputBuffer) std::free(m_inputBuffer);
    m_ownsInputBuffer = 0;
    m_inputBuffer = nullptr;
    m_inputBufferSize = 0;
}

bool DataProcessor::isSourceAtEnd() { return m_source == nullptr || m_source->atEnd(); }

void DataProcessor::onBytesRead(const uint8_t*, uint32_t) {}
void DataProcessor::onBytesPassing(uint8_t*, uint32_t, bool) {}

// A missing sink or a false room() gives 0, so the step writes nothing this time.
uint32_t DataProcessor::sinkRoom() {
    uint32_t space = 0;
    if (m_sink == nullptr || !m_sink->room(&space)) return 0;
    return space;
}

void DataProcessor::resetPassThrough() {
    m_bytesIn = 0;
    m_bytesOut = 0;
    m_pendingPtr = nullptr;
    m_pendingCount = 0;
}

// The hook runs before the write, so it can change the bytes in place. The counters grow before
// the write, so bytes of a failed write are counted too.
bool DataProcessor::passRun(uint8_t* bytes, uint32_t n, bool fromRing) {
    onBytesPassing(bytes, n, fromRing);
    m_bytesOut += n;
    m_moved += n;
    return m_sink->write(bytes, n);
}

// New input is read only when nothing is pending, and m_source must be set. If 4000 bytes are read
// and the sink has room for 1500, then 1500 are written and 2500 stay pending; later steps write
// them without reading again.
int DataProcessor::passFromSource() {
    bool atEnd = m_source->atEnd();
    if (m_pendingCount == 0 && !atEnd) {
        if (m_inputBuffer == nullptr) return -1;
        uint32_t got = 0;
        if (!m_source->read(m_inputBuffer, static_cast<uint32_t>(m_inputBufferSize), &got)) return -1;
        // atEnd is checked again after the read, so the step that reads the last bytes can also
        // mark the sink ended if the sink took them all.
        atEnd = m_source->atEnd();
        m_bytesIn += got;
        m_moved += got;
        onBytesRead(m_inputBuffer, got);
        m_pendingPtr = m_inputBuffer;
        m_pendingCount = got;
    }
    if (m_pendingCount > 0) {
        uint32_t k = std::min(m_pendingCount, sinkRoom());
        if (k > 0) {
            if (!passRun(m_pendingPtr, k, false)) return -1;
            m_pendingPtr += k;
            m_pendingCount -= k;
        }
    }
    if (m_pendingCount == 0 && atEnd && m_sink != nullptr) m_sink->markEnded();
    return 0;
}

// The ring may wrap, so peek gives two regions. Up to the sink's room is taken from the first
// region and then from the second. With room 1000, a first region of 600 and a second of 800, the
// step passes 600 and then 400.
int DataProcessor::passFromRing() {
    uint32_t space = sinkRoom();
    const unsigned char *first, *second;
    uint32_t firstLength, secondLength;
    m_ring.peek(&first, &firstLength, &second, &secondLength);
    // An empty ring passes the end downstream only after an upstream stage has marked this stage
    // ended.
    if (firstLength + secondLength == 0) {
        if (isEnded() && m_sink != nullptr) m_sink->markEnded();
        return 0;
    }
    // The ring's memory is this stage's own, so passing bytes may change them in place.
    uint32_t k1 = std::min(firstLength, space);
    if (k1 > 0) {
        uint8_t* run = const_cast<uint8_t*>(first);
        m_bytesIn += k1;
        onBytesRead(run, k1);
        if (!passRun(run, k1, true)) return -1;
        m_ring.consume(k1);
    }
    // k1 is below space only when the whole first region was taken, so the second region is read
    // only after the first is used up.
    if (k1 < space) {
        uint32_t k2 = std::min(space - k1, secondLength);
        if (k2 > 0) {
            uint8_t* run = const_cast<uint8_t*>(second);
            m_bytesIn += k2;
            onBytesRead(run, k2);
            if (!passRun(run, k2, true)) return -1;
            m_ring.consume(k2);
        }
    }
    // The end passes on in the step that empties the ring, so the last pass leaves it marked.
    if (m_ring.getHeld() == 0 && isEnded() && m_sink != nullptr) m_sink->markEnded();
    return 0;
}
