// MemoryData.h: a read window over a memory block or a range of a file.
//
// The HTTP cache files and the TLS body reader ask for byte ranges by offset. In memory mode the
// range points into the block; in file mode the range is read into a window buffer, and a
// repeated request at the same offset is served from the window. A pointer from getRange stays
// valid until the next read into the window. A range that reaches past the end of the file is
// refused before anything is allocated, so a hostile offset or length cannot decide how much
// memory is taken; a failed read leaves no stale window behind.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"
#include "core/FileAccess.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class LogBase;

class MemoryData : public TolvaneObject {
public:
    MemoryData() = default;
    MemoryData(const MemoryData&) = delete;
    MemoryData& operator=(const MemoryData&) = delete;
    ~MemoryData() override;

    // Serve ranges from this block (file mode off). The block is freed at destruction when the
    // owns-memory flag is set (it is by default), so it must then come from malloc; an owned
    // block that a new one replaces is freed at once.
    void setMemory(const void* p, uint32_t size);
    void setOwnsMemory(bool owns) { m_ownsMemory = owns ? 1 : 0; }
    // Opens the file read-only and serves ranges from it; false when it cannot be opened.
    bool openFile(const char* utf8Path, LogBase& log);
    // Pointer to length bytes at offset, or null when they are not all there.
    const unsigned char* getRange(uint32_t offset, uint32_t length);

    bool isFileMode() const { return m_fileMode != 0; }
    const StringBuffer& getPath() const { return m_path; }
    // What the file window holds allocated; it never exceeds the largest range served.
    uint32_t getWindowCapacity() const { return m_window.getCapacity(); }

private:
    const unsigned char* memoryRange(uint32_t offset, uint32_t length) const;
    const unsigned char* fileRange(uint32_t offset, uint32_t length);
    bool fitsInFile(uint32_t offset, uint32_t length) const;
    void refreshFileSize();
    void forgetWindow();

    uint8_t m_fileMode = 0;
    uint8_t m_ownsMemory = 1;
    unsigned char* m_memory = nullptr;
    uint32_t m_memorySize = 0;
    uint32_t m_lastOffset = 0;
    uint32_t m_lastLength = 0;
    bool m_windowValid = false;
    uint64_t m_fileSize = 0;
    DataBuffer m_window;
    StringBuffer m_path;
    FileAccess m_fileAccess;
};
