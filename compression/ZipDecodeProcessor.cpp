// ZipDecodeProcessor.cpp: decrypts each run in place right before it goes to the sink.
#include "compression/ZipDecodeProcessor.h"

#include "compression/PwdProtect.h"

ZipDecodeProcessor::ZipDecodeProcessor() = default;
ZipDecodeProcessor::~ZipDecodeProcessor() = default;

uint32_t ZipDecodeProcessor::totalWritten() { return m_bytesIn; }

uint32_t ZipDecodeProcessor::pendingCount() {
    // Counts the source's pending bytes only while a source is attached, plus what the sink itself
    // holds.
    return (m_source != nullptr ? m_pendingCount : 0) + MemoryDataSink::pendingCount();
}

const char* ZipDecodeProcessor::typeName() { return "PassThruProcessor"; }

void ZipDecodeProcessor::begin() { resetPassThrough(); }

// With a source attached it steps from the source; otherwise it steps from the ring.
int ZipDecodeProcessor::step() { return m_source != nullptr ? stepFromSource() : stepFromRing(); }

void ZipDecodeProcessor::onBytesPassing(uint8_t* bytes, uint32_t n, bool) {
    // Decrypts in place; without a decryptor the bytes pass unchanged.
    if (m_decryptor != nullptr) m_decryptor->decryptBytes(bytes, n);
}
