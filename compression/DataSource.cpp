// DataSource.cpp: the base source, which has no bytes; the kinds override read and atEnd.
#include "compression/DataSource.h"

#include "core/ProgressMeter.h"

DataSource::~DataSource() { m_meter = nullptr; }

bool DataSource::read(void* buffer, uint32_t n, uint32_t* got) {
    storeCount(got, 0);
    return false;
}

bool DataSource::atEnd() { return true; }

void DataSource::noteBytesRead(uint32_t count) {
    m_bytesRead += count;
    if (m_meter != nullptr) m_meter->advance(count);
}
