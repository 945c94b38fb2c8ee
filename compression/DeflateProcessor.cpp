// DeflateProcessor.cpp: source or ring -> ZeeStream -> held output -> (encryption) -> sink.
#include "compression/DeflateProcessor.h"

#include <algorithm>
#include <cstdlib>

#include "compression/DataSource.h"
#include "compression/ZeeStream.h"

// If the allocation fails the program aborts, so the output buffer is never null while the object
// lives.
DeflateProcessor::DeflateProcessor(int level) : m_level(level) {
    m_outputBuffer = static_cast<uint8_t*>(std::malloc(kOutputBufferSize));
    if (m_outputBuffer == nullptr) std::abort();
}

DeflateProcessor::~DeflateProcessor() {
    delete m_stream;
    std::free(m_outputBuffer);
}

// Reports the uncompressed bytes taken in, not the bytes written to the sink.
uint32_t DeflateProcessor::totalWritten() { return m_bytesIn; }

uint32_t DeflateProcessor::pendingCount() {
    // This counts 1 until the stream has finished, so the pipeline keeps stepping while the end of
    // the deflate stream is still unwritten.
    uint32_t count = m_finished ? 0 : 1;
    if (m_source != nullptr) count += m_pendingInputCount;
    return count + (m_outputHeld - m_outputWritten) + MemoryDataSink::pendingCount();
}

const char* DeflateProcessor::typeName() { return "DeflateProcessor"; }

// Must run before step, which uses m_stream. It replaces any earlier stream and resets every
// counter and flag for a new run.
void DeflateProcessor::begin() {
    delete m_stream;
    m_stream = new ZeeStream(m_level);
    m_stream->m_nextIn = nullptr;
    m_stream->m_availIn = 0;
    m_stream->m_nextOut = m_outputBuffer;
    m_stream->m_availOut = m_outputBufferSize;
    m_zipCrc.beginCrc();
    m_crcResult = 0;
    m_bytesIn = 0;
    m_bytesOut = 0;
    m_pendingInput = nullptr;
    m_pendingInputCount = 0;
    m_outputHeld = 0;
    m_outputWritten = 0;
    m_finished = 0;
    m_headerWritten = false;
    m_streamEnd = false;
}

void DeflateProcessor::finish() { m_crcResult = m_zipCrc.endCrc(); }

int DeflateProcessor::step() { return m_source != nullptr ? stepFromSource() : stepFromRing(); }

// Only called when no output is held, so output always starts at the start of the buffer and held
// bytes are never overwritten. If availOut ends at 9000 of 25000, then 16000 bytes are held. A
// finishing run that has not reached the stream end is repeated in later steps.
void DeflateProcessor::runStream(bool finishing) {
    m_stream->m_nextIn = m_pendingInput;
    m_stream->m_availIn = m_pendingInputCount;
    m_stream->m_nextOut = m_outputBuffer;
    m_stream->m_availOut = m_outputBufferSize;
    m_stream->deflate(finishing, &m_streamEnd);
    if (finishing && m_streamEnd) m_finished = 1;
    m_pendingInput = m_stream->m_nextIn;
    m_pendingInputCount = m_stream->m_availIn;
    m_outputHeld = m_outputBufferSize - m_stream->m_availOut;
    m_outputWritten = 0;
}

// Writes up to the sink's room from where the last write stopped. If 16000 bytes are held and the
// room is 5000, then 5000 are written. When everything held is written, both counts drop to 0,
// which lets the stream run again. Each byte is encrypted once, just before it is written, and the
// 12-byte header goes out only once, in front of the first compressed bytes.
int DeflateProcessor::writeHeld() {
    if (m_outputHeld <= m_outputWritten || m_sink == nullptr) return 0;
    uint32_t space = 0;
    if (!m_sink->room(&space)) space = 0;
    uint32_t k = std::min(m_outputHeld - m_outputWritten, space);
    if (k == 0) return 0;
    if (encrypting() && !m_headerWritten) {
        uint8_t header[12];
        m_protect.setPassword(m_password.getString());
        m_protect.makeHeader(m_checkValue, header);
        m_bytesOut += 12;
        m_sink->write(header, 12);
        m_headerWritten = true;
    }
    uint8_t* run = m_outputBuffer + m_outputWritten;
    if (encrypting()) m_protect.encryptBytes(run, k);
    m_bytesOut += k;
    m_moved += k;
    if (!m_sink->write(run, k)) return -1;
    m_outputWritten += k;
    if (m_outputWritten == m_outputHeld) m_outputHeld = m_outputWritten = 0;
    return 0;
}

// Input is read only after the previous input was consumed. Passing atEnd as the finishing flag
// makes the last runs flush the stream.
int DeflateProcessor::stepFromSource() {
    bool atEnd = m_source->atEnd();
    if (m_pendingInputCount == 0 && !atEnd) {
        if (m_inputBuffer == nullptr) return -1;
        uint32_t got = 0;
        if (!m_source->read(m_inputBuffer, static_cast<uint32_t>(m_inputBufferSize), &got)) return -1;
        atEnd = m_source->atEnd();
        m_bytesIn += got;
        m_moved += got;
        m_zipCrc.updateCrc(m_inputBuffer, got);
        m_pendingInput = m_inputBuffer;
        m_pendingInputCount = got;
    }
    if (m_outputHeld == 0 && (m_pendingInputCount > 0 || (atEnd && !m_finished))) {
        uint32_t before = m_pendingInputCount;
        runStream(atEnd);
        // Counts consumed input plus produced output, so a run shows progress even when the sink
        // takes nothing.
        m_moved += (before - m_pendingInputCount) + m_outputHeld;
    }
    if (writeHeld() == -1) return -1;
    if (m_outputHeld == 0 && m_pendingInputCount == 0 && atEnd && m_finished && m_sink != nullptr) m_sink->markEnded();
    return 0;
}

// Only the first ring region is given to the stream. The second region is used in a later step,
// after the first has been consumed.
int DeflateProcessor::stepFromRing() {
    const unsigned char *first, *second;
    uint32_t firstLength, secondLength;
    m_ring.peek(&first, &firstLength, &second, &secondLength);
    bool ringEmpty = firstLength + secondLength == 0;
    if (m_outputHeld == 0 && !m_finished && (!ringEmpty || isEnded())) {
        // The ring's first region is the stream's input; what the stream took leaves the ring.
        m_pendingInput = first;
        m_pendingInputCount = firstLength;
        runStream(ringEmpty && isEnded());
        uint32_t taken = firstLength - m_pendingInputCount;
        if (taken > 0) {
            // The CRC reads the taken bytes before consume, because consume frees that part of the
            // ring.
            m_zipCrc.updateCrc(first, taken);
            m_ring.consume(taken);
            m_bytesIn += taken;
        }
        m_pendingInput = nullptr;
        m_pendingInputCount = 0;
        m_moved += taken + m_outputHeld;
    }
    if (writeHeld() == -1) return -1;
    // The end passes downstream only once the stream has finished and every held byte has been
    // written.
    if (m_finished && m_outputHeld == 0 && m_sink != nullptr) m_sink->markEnded();
    return 0;
}
