// NodeArena.cpp: the block list and the bump allocation within the newest block.
#include "markup/NodeArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Walks the list from the newest block and frees each with std::free, matching the std::malloc in
// addBlock; nothing placed in the blocks has its destructor run here.
NodeArena::~NodeArena() {
    while (m_blocks != nullptr) {
        Block* next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
}

void NodeArena::sizeForText(size_t textBytes) {
    // Acts only before the first block exists: a 300-byte text gives a first block of 512 bytes,
    // and a 1 MB text one of 64 KiB.
    if (m_blocks == nullptr) m_nextSize = std::clamp(textBytes, kSmallestBlock, kLargestBlock);
}

bool NodeArena::addBlock(size_t atLeast) {
    // A request larger than the planned size gets a block of exactly its own size, so it always
    // fits.
    const size_t size = std::max(atLeast, m_nextSize);
    if (size > SIZE_MAX - kHeader) return false;
    auto* block = static_cast<Block*>(std::malloc(kHeader + size));
    if (block == nullptr) return false;
    block->next = m_blocks;
    block->size = size;
    m_blocks = block;
    m_cursor = reinterpret_cast<char*>(block) + kHeader;
    m_end = m_cursor + size;
    // Each new block plans the next at double the size, up to the cap: 512, 1024, 2048 and so on
    // to 65536.
    m_nextSize = std::min(m_nextSize * 2, kLargestBlock);
    return true;
}

void* NodeArena::allocate(size_t bytes) {
    if (bytes > SIZE_MAX - kAlign) return nullptr;
    const size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
    // Whatever is left of the current block is abandoned when a new one is added.
    if (size_t(m_end - m_cursor) < rounded && !addBlock(rounded)) return nullptr;
    void* memory = m_cursor;
    m_cursor += rounded;
    return memory;
}

char* NodeArena::copyText(const char* bytes, size_t length) {
    if (length == SIZE_MAX) return nullptr;
    auto* text = static_cast<char*>(allocate(length + 1));
    if (text == nullptr) return nullptr;
    if (length > 0) std::memcpy(text, bytes, length);
    text[length] = '\0';
    return text;
}

void NodeArena::adopt(NodeArena& other) {
    if (&other == this || other.m_blocks == nullptr) return;
    // The adopted blocks go behind the newest one, so allocation goes on in the current block.
    Block* last = other.m_blocks;
    while (last->next != nullptr) last = last->next;
    // An empty arena takes the other's cursor, so allocation goes on in the other's newest block.
    if (m_blocks == nullptr) {
        m_blocks = other.m_blocks;
        m_cursor = other.m_cursor;
        m_end = other.m_end;
    } else {
        last->next = m_blocks->next;
        m_blocks->next = other.m_blocks;
    }
    other.m_blocks = nullptr;
    other.m_cursor = other.m_end = nullptr;
}

size_t NodeArena::getBlockCount() const {
    size_t count = 0;
    for (const Block* block = m_blocks; block != nullptr; block = block->next) ++count;
    return count;
}
