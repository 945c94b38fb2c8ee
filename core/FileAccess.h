// FileAccess.h: a read-only file for reads at given offsets.
//
// Archive readers keep one open and fetch pieces of it by offset. Offsets are 32-bit. The file
// stays open until close, another openForRead or destruction.
#pragma once
#include <cstdint>

#include "core/FileFunctions.h"

class DataBuffer;
class LogBase;

class FileAccess {
public:
    FileAccess() = default;
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;
    virtual ~FileAccess();

    // Closes any open file first. False for a null or empty name or a failed open.
    bool openForRead(const char* utf8Name, LogBase* log);
    void close();
    // Replaces `out`'s content with up to `count` bytes from `offset`. True only when all `count`
    // bytes were read; the position then (and after a short read) is offset + count.
    bool readAt(uint32_t offset, uint32_t count, DataBuffer& out);

    bool isOpen() const { return m_handle != kInvalidFileHandle; }
    uint32_t getPosition() const { return m_position; }

private:
    FileHandle m_handle = kInvalidFileHandle;
    uint32_t m_position = 0;
};
