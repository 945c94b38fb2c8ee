// FileAccess.cpp: positioned reads with pread, so a read never depends on a shared file offset.
#include "core/FileAccess.h"

#include "core/DataBuffer.h"
#include "core/XString.h"

FileAccess::~FileAccess() { close(); }

bool FileAccess::openForRead(const char* utf8Name, LogBase* log) {
    if (utf8Name == nullptr || *utf8Name == '\0') return false;
    close();
    XString name;
    name.setUtf8(utf8Name);
    m_handle = openFileForRead(name, log);
    return isOpen();
}

void FileAccess::close() {
    if (isOpen()) closeFileHandle(m_handle);
    m_handle = kInvalidFileHandle;
    m_position = 0;
}

bool FileAccess::readAt(uint32_t offset, uint32_t count, DataBuffer& out) {
    if (!isOpen()) return false;
    // Set before any step can fail, so a failed allocation or read leaves the position at
    // `offset`.
    m_position = offset;
    out.clear();
    if (!out.ensureCapacity(count) || out.getData() == nullptr) return false;
    int64_t got = platform::readFullyAt(m_handle, offset, out.getData(), count);
    if (got < 0) return false;
    // Advances by the requested count, not by the bytes read: offset 100, count 50, 20 bytes read
    // gives position 150, size 20 and false.
    m_position += count;
    out.setSize(static_cast<uint32_t>(got));
    return got == count;
}
