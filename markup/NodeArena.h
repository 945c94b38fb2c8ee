// NodeArena.h: memory for the nodes and texts of one parsed document, handed out from a few
// large blocks and given back all at once when the document goes.
//
// A parsed document has as many nodes as its text has tags; taking each from the general heap
// costs more than the parse itself. The parser takes them from the document record's arena
// instead. Blocks start at a size suited to the text and double up to a cap, so a one-tag text
// costs one small block and a large one many blocks of a moderate size. When a document moves into another, its
// blocks move with it.
#pragma once

#include <cstddef>

class NodeArena {
public:
    static constexpr size_t kSmallestBlock = 512;
    // Blocks stay below the size the C library maps from the system one by one, so the memory of
    // a document that went can serve the next one instead of being faulted in afresh.
    static constexpr size_t kLargestBlock = size_t(64) << 10;

    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    virtual ~NodeArena();

    // The size of the first block, for a text of `textBytes` bytes; no effect once one exists.
    void sizeForText(size_t textBytes);
    // `bytes` of memory aligned for any object; null when no block could be had.
    void* allocate(size_t bytes);
    // A NUL-terminated copy of `length` bytes; null when no block could be had.
    char* copyText(const char* bytes, size_t length);
    // Takes every block of `other`, which is left empty.
    void adopt(NodeArena& other);
    size_t getBlockCount() const;

private:
    struct Block {
        Block* next;
        size_t size;  // usable bytes after the header
    };
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;

    bool addBlock(size_t atLeast);

    Block* m_blocks = nullptr;  // the newest first
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    size_t m_nextSize = kSmallestBlock;
};
