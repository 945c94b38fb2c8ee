// ZeeDeflateState.h: the raw deflate compressor proper (RFC 1951): sliding window, hash chains,
// match search at the chosen level, the symbol buffer, Huffman trees and bit output.
//
// ZeeStream drives it: it moves input into the window, runs the level's strategy (stored,
// greedy or lazy) until it needs more input or the output area is full, and writes each finished
// block into the pending buffer, from which the stream moves it to the caller's output area.
// A block is never started while compressed bytes of the previous one are still pending, so the
// pending buffer only has to hold one block.
#pragma once
#include <cstdint>

class ZeeStream;

class ZeeDeflateState {
public:
    static constexpr int kWindowBits = 15;
    static constexpr uint32_t kWindowSize = 1u << kWindowBits;
    static constexpr uint32_t kWindowMask = kWindowSize - 1;
    static constexpr uint32_t kHashSize = 1u << 15;
    static constexpr uint32_t kHashMask = kHashSize - 1;
    static constexpr uint32_t kHashShift = 5;
    static constexpr uint32_t kMinMatch = 3;
    static constexpr uint32_t kMaxMatch = 258;
    static constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;
    static constexpr uint32_t kMaxDistance = kWindowSize - kMinLookahead;
    static constexpr uint32_t kSymbolBufferSize = 16384;
    static constexpr uint32_t kMaxStoredBlock = 65531;
    static constexpr uint32_t kTooFar = 4096;

    static constexpr int kLiteralCodes = 286;
    static constexpr int kDistanceCodes = 30;
    static constexpr int kCodeLengthCodes = 19;
    static constexpr int kMaxBits = 15;
    static constexpr int kMaxCodeLengthBits = 7;

    // What a strategy run ended with.
    enum class BlockState { NeedMore, BlockDone, FinishStarted, FinishDone };

    ZeeDeflateState(ZeeStream* stream, int level);
    ZeeDeflateState(const ZeeDeflateState&) = delete;
    ZeeDeflateState& operator=(const ZeeDeflateState&) = delete;
    virtual ~ZeeDeflateState();

    // Below 0 or above 9 becomes 6.
    void setLevel(int level);
    int getLevel() const { return m_level; }

    // Runs the level's strategy over the stream's input.
    BlockState runStrategy(bool finish);
    // Moves pending compressed bytes into the stream's output area, as far as it has room.
    void flushPending();

    uint32_t getPendingCount() const { return m_pendingWrite - m_pendingRead; }
    uint32_t getLookahead() const { return m_lookahead; }
    bool isFinalWritten() const { return m_finalWritten; }

    // The process-wide fixed codes and length/distance maps, built on first use.
    static void buildStaticTables();
    // Code lengths of a minimum-redundancy code for count symbols, none longer than limit bits
    // (at most 15, count at most 288); symbols of frequency 0 get none. A tree of fewer than two
    // symbols gets two one-bit codes. Returns the largest symbol with a code.
    static int codeLengths(const uint32_t* freqs, int count, int limit, uint8_t* lengths);

private:
    static void fillStaticTables();

    struct TreeNode {
        uint16_t freq;
        uint16_t code;
        uint8_t len;
    };

    BlockState storedStrategy(bool finish);
    BlockState greedyStrategy(bool finish);
    BlockState lazyStrategy(bool finish);

    void fillWindow();
    void slideWindow();
    uint32_t readInput(uint8_t* to, uint32_t size);
    uint32_t insertString(uint32_t pos);
    uint32_t longestMatch(uint32_t curMatch);

    bool tallyLiteral(uint8_t c);
    bool tallyMatch(uint32_t distance, uint32_t lengthMinus3);
    bool blockShouldEnd();

    // Ends the current block (final when last) into the pending buffer.
    void flushBlock(bool last);
    // Ends the block and moves out what fits; true when the output area is then full.
    bool flushBlockAndOutput(bool last);
    void initBlock();
    void buildLengths(TreeNode* tree, int count, int limit, int* maxCode);
    void assignCodes(TreeNode* tree, int maxCode);
    uint32_t codeLengthSymbols(const TreeNode* tree, int maxCode);
    void writeCodeLengths(const TreeNode* tree, int maxCode);
    void writeStoredBlock(const uint8_t* bytes, uint32_t length, bool last);
    void writeSymbols(const TreeNode* lit, const TreeNode* dist);

    void putBits(uint32_t value, int count);
    void flushBitsToByte();
    void putByte(uint8_t b) { m_pending[m_pendingWrite++] = b; }

    ZeeStream* m_stream;
    int m_level = 6;

    // Pending compressed output: the bytes from m_pendingRead up to m_pendingWrite.
    uint8_t* m_pending = nullptr;
    uint32_t m_pendingRead = 0;
    uint32_t m_pendingWrite = 0;

    uint8_t* m_window = nullptr;
    uint16_t* m_head = nullptr;
    uint16_t* m_prev = nullptr;
    uint32_t m_insertHash = 0;
    uint32_t m_strStart = 0;
    int64_t m_blockStart = 0;
    uint32_t m_lookahead = 0;
    uint32_t m_matchLength = kMinMatch - 1;
    uint32_t m_matchStart = 0;
    uint32_t m_prevLength = kMinMatch - 1;
    uint32_t m_prevMatch = 0;
    bool m_matchAvailable = false;

    uint32_t m_good = 0;
    uint32_t m_lazy = 0;
    uint32_t m_nice = 0;
    uint32_t m_chain = 0;

    uint16_t* m_symbolDistance = nullptr;
    uint8_t* m_symbolValue = nullptr;
    uint32_t m_symbolCount = 0;
    uint32_t m_matchCount = 0;

    TreeNode m_literalTree[kLiteralCodes + 2];
    TreeNode m_distanceTree[kDistanceCodes];
    TreeNode m_codeLengthTree[kCodeLengthCodes];

    uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_finalWritten = false;
};
