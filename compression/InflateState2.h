// InflateState2.h: the raw deflate decoder (RFC 1951, no zlib or gzip wrapper).
//
// The zip entry pipeline and the gzip reader hand it deflate data and a DataSink; the decoded
// bytes go to the sink through the sliding window, in pieces of at most 32,768 bytes (one
// sink write each), and once more at the end of every call, so the sink always holds
// everything decoded so far. The stream may arrive in any number of pieces: each call
// continues where the last one stopped, down to a code cut between two pieces.
//
// Every call says how the stream stands: complete, waiting for more input (truncated, if no
// more will come), corrupt, or stopped because the sink refused a piece or the output would
// pass the limit the caller set. Corrupt input never makes the decoder read or write outside
// its input, window or tables.
#pragma once
#include <cstdint>

#include "compression/HuffmanTable.h"

class DataSink;

class InflateState2 {
public:
    enum class Status : uint8_t {
        Truncated,    // the input ended inside the stream; another call may continue it
        Complete,     // the final block has ended; later calls decode nothing
        Corrupt,      // invalid data; everything before it has gone to the sink
        SinkRefused,  // the sink had too little room for a piece, or its write failed
        TooLong,      // the next piece would pass the output limit
    };

    InflateState2();
    InflateState2(const InflateState2&) = delete;
    InflateState2& operator=(const InflateState2&) = delete;
    virtual ~InflateState2();

    // The sink for the output (not owned); set before the first call.
    void setSink(DataSink* sink) { m_sink = sink; }
    // Output beyond `limit` bytes stops decoding with TooLong; the piece that would pass it is
    // not written. No limit by default.
    void setOutputLimit(uint64_t limit) { m_outputLimit = limit; }

    // Decodes the next piece of the stream. Null data or size 0 decodes nothing.
    Status inflate(const void* data, uint32_t size);

    Status getStatus() const { return m_status; }
    // Bytes handed to the sink.
    uint64_t getOutputSize() const { return m_totalOut; }
    // Input bytes the stream has used so far; once complete, the exact length of the stream
    // (input after it is left alone).
    uint64_t getInputUsed() const { return m_totalIn - m_bitCount / 8; }

    // The process-wide tables of the fixed code, built on first use.
    static void buildFixedTables();

private:
    enum class BlockState : uint8_t {
        Header,
        StoredHeader,
        StoredCopy,
        DynamicCounts,
        CodeLengthLengths,
        CodeLengths,
        Codes,
        Done,
    };
    enum class Step : uint8_t { Symbol, EndOfBlock, NeedInput, Bad };

    static constexpr uint32_t kHistory = 32768;
    static constexpr uint32_t kOutputEnd = 2 * kHistory;
    // Room past the output end for what one pass of the hot loop may write after starting just
    // below it (two literals, a match of up to 258 bytes) and the 16-byte steps of the copy.
    static constexpr uint32_t kSlack = 512;

    void run();
    bool readBlockHeader();
    bool readStoredHeader();
    bool copyStored();
    bool readDynamicCounts();
    bool readCodeLengthLengths();
    bool readCodeLengths();
    bool buildDynamicTables();
    bool decodeCodes();
    Step decodeFast();
    Step decodeOne();
    bool endBlock();

    bool fail(Status status);
    void pullBytes();
    bool haveBits(unsigned count);
    uint32_t takeBits(unsigned count);
    void dropBits(unsigned count);

    bool slideWindow();
    bool deliver(uint32_t end);

    // Stream position.
    BlockState m_blockState = BlockState::Header;
    Status m_status = Status::Truncated;
    bool m_final = false;
    uint32_t m_storedLeft = 0;

    // Input: the current piece and the bits taken from it but not yet used, least significant
    // first. Bits above m_bitCount are zero between calls.
    const unsigned char* m_in = nullptr;
    const unsigned char* m_inEnd = nullptr;
    uint64_t m_bitBuffer = 0;
    unsigned m_bitCount = 0;
    uint64_t m_totalIn = 0;

    // Codes of the current block: the fixed tables or the dynamic ones below.
    const uint32_t* m_litLenEntries = nullptr;
    const uint32_t* m_distanceEntries = nullptr;
    int m_litLenBits = 0;
    int m_distanceBits = 0;
    HuffmanTable m_litLenTable;
    HuffmanTable m_distanceTable;
    HuffmanTable m_codeLengthTable;

    // Dynamic header work values.
    int m_literalCodes = 0;
    int m_distanceCodes = 0;
    int m_codeLengthCodes = 0;
    int m_index = 0;
    uint8_t m_lengths[HuffmanTable::kMaxSymbols] = {};

    // Output: history in [0, kHistory) once the window has slid; new bytes from kHistory up to
    // kOutputEnd, of which those from m_flushPos on have not reached the sink. Bytes before
    // m_validStart were never written by the stream, so no distance may reach them.
    uint32_t m_pos = kHistory;
    uint32_t m_flushPos = kHistory;
    uint32_t m_validStart = kHistory;
    uint64_t m_totalOut = 0;
    uint64_t m_outputLimit = UINT64_MAX;
    DataSink* m_sink = nullptr;
    unsigned char m_window[kOutputEnd + kSlack] = {};
};
