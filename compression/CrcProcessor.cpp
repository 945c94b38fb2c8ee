// CrcProcessor.cpp: folds every byte into the running CRC as it is read (from the source or
// the ring) and passes it on unchanged.
#include "compression/CrcProcessor.h"

CrcProcessor::CrcProcessor() = default;
CrcProcessor::~CrcProcessor() = default;

uint32_t CrcProcessor::totalWritten() { return m_bytesIn; }

uint32_t CrcProcessor::pendingCount() { return (m_source != nullptr ? m_pendingCount : 0) + MemoryDataSink::pendingCount(); }

const char* CrcProcessor::typeName() { return "CrcProcessor"; }

void CrcProcessor::begin() {
    resetPassThrough();
    m_zipCrc.beginCrc();
}

void CrcProcessor::finish() { m_crc = m_zipCrc.endCrc(); }

int CrcProcessor::step() { return m_source != nullptr ? stepFromSource() : stepFromRing(); }

void CrcProcessor::onBytesRead(const uint8_t* bytes, uint32_t n) { m_zipCrc.updateCrc(bytes, n); }
