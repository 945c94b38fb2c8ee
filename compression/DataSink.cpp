// DataSink.cpp: the base sink, which takes nothing; the kinds override write and room.
#include "compression/DataSink.h"

#include "core/ProgressMeter.h"

DataSink::~DataSink() { m_meter = nullptr; }

bool DataSink::write(const void* data, uint32_t n) { return false; }

uint32_t DataSink::totalWritten() { return m_bytesWritten; }

uint32_t DataSink::pendingCount() { return 0; }

bool DataSink::room(uint32_t* out) { return false; }

void DataSink::noteBytesWritten(uint32_t count) {
    m_bytesWritten += count;
    if (m_meter != nullptr) m_meter->advance(count);
}
