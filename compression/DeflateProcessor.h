// DeflateProcessor.h: the pipeline stage that compresses its input into raw deflate.
//
// It feeds a ZeeStream from its source or ring, collects the compressed bytes in a 25,000-byte
// output buffer and passes them to its sink as far as the sink has room, computes the CRC-32 of
// the uncompressed input and, when the PKWARE settings ask for it, encrypts the output behind a
// 12-byte encryption header. The stream is not run again while output is still held, and held
// output counts as pending, so a slow sink never loses bytes and the pipeline does not end early.
#pragma once
#include "compression/DataProcessor.h"
#include "compression/PwdProtect.h"
#include "core/ZipCRC.h"

class ZeeStream;

class DeflateProcessor : public DataProcessor {
public:
    static constexpr uint32_t kOutputBufferSize = 25000;

    explicit DeflateProcessor(int level);
    ~DeflateProcessor() override;

    uint32_t totalWritten() override;
    uint32_t pendingCount() override;
    const char* typeName() override;
    void begin() override;
    void finish() override;
    int step() override;

    int stepFromSource();
    int stepFromRing();

    uint32_t getCrc() const { return m_crcResult; }
    // Compressed bytes written to the sink, the encryption header included.
    uint32_t getBytesOut() const { return m_bytesOut; }

private:
    // Runs the stream over the current input area into the whole output buffer.
    void runStream(bool finishing);
    // Writes held output to the sink as far as it has room; -1 when a write failed.
    int writeHeld();
    bool encrypting() const { return m_pkwareFlag != 0 && m_encryptionMethod == 0; }

    int m_level;
    ZeeStream* m_stream = nullptr;
    const uint8_t* m_pendingInput = nullptr;
    uint32_t m_pendingInputCount = 0;
    uint8_t m_finished = 0;
    uint8_t* m_outputBuffer = nullptr;
    uint32_t m_outputBufferSize = kOutputBufferSize;
    uint32_t m_outputHeld = 0;
    uint32_t m_outputWritten = 0;
    PwdProtect m_protect;
    bool m_headerWritten = false;
    uint32_t m_crcResult = 0;
    ZipCRC m_zipCrc;
    bool m_streamEnd = false;
};
