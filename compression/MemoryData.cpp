// MemoryData.cpp: ranges out of a memory block, or out of a file through one reused window.
#include "compression/MemoryData.h"

#include <cstdlib>

#include "core/FileFunctions.h"
#include "core/LogBase.h"

MemoryData::~MemoryData() {
    if (m_ownsMemory && m_memory != nullptr) std::free(m_memory);
    m_memory = nullptr;
}

void MemoryData::setMemory(const void* p, uint32_t size) {
    // A block we own and are about to lose track of would otherwise leak.
    if (m_ownsMemory && m_memory != nullptr && m_memory != p) std::free(m_memory);
    m_fileMode = 0;
    m_memory = static_cast<unsigned char*>(const_cast<void*>(p));
    m_memorySize = p != nullptr ? size : 0;
}

bool MemoryData::openFile(const char* utf8Path, LogBase& log) {
    forgetWindow();
    if (!m_fileAccess.openForRead(utf8Path, &log)) return false;
    m_fileMode = 1;
    m_path.setString(utf8Path);
    refreshFileSize();
    return true;
}

const unsigned char* MemoryData::getRange(uint32_t offset, uint32_t length) {
    return m_fileMode ? fileRange(offset, length) : memoryRange(offset, length);
}

const unsigned char* MemoryData::memoryRange(uint32_t offset, uint32_t length) const {
    if (m_memory == nullptr || offset >= m_memorySize || m_memorySize - offset < length) return nullptr;
    return m_memory + offset;
}

const unsigned char* MemoryData::fileRange(uint32_t offset, uint32_t length) {
    if (m_windowValid && offset == m_lastOffset && length <= m_lastLength) return m_window.getData();
    // The window is sized by the request, so a request past the end of the file is refused
    // before the window grows for it; the size is looked up again in case the file grew.
    if (!fitsInFile(offset, length)) {
        refreshFileSize();
        if (!fitsInFile(offset, length)) return nullptr;
    }
    if (!m_fileAccess.readAt(offset, length, m_window)) {
        // readAt has already replaced the window's bytes, so the old range is gone too.
        forgetWindow();
        return nullptr;
    }
    m_lastOffset = offset;
    m_lastLength = length;
    m_windowValid = true;
    return m_window.getData();
}

bool MemoryData::fitsInFile(uint32_t offset, uint32_t length) const {
    return uint64_t(offset) + length <= m_fileSize;
}

// The size is asked of the system in 64 bits: a file beyond 4 GiB can still serve 32-bit ranges.
// When the file is gone, nothing fits and every request is refused.
void MemoryData::refreshFileSize() {
    m_fileSize = 0;
    FileHandle handle = platform::openFileForReading(m_path.getString());
    if (handle == kInvalidFileHandle) return;
    uint64_t size = 0;
    if (platform::fileSize(handle, size)) m_fileSize = size;
    platform::closeFile(handle);
}

void MemoryData::forgetWindow() {
    m_window.clear();
    m_lastOffset = 0;
    m_lastLength = 0;
    m_windowValid = false;
}
