// OutputFile.cpp: the two file forms of Output, a C stream and a raw handle.
//
// The handle form moves the descriptor's own file offset with lseek, so it writes where the
// caller's later reads and writes of the same handle expect.
#include "compression/OutputFile.h"

#include <unistd.h>

#include <cstdint>

#include "core/XString.h"

OutputFile::OutputFile(FILE* stream) : m_stream(stream) {}

OutputFile::OutputFile(FileHandle handle) : m_handle(handle) {}

OutputFile::~OutputFile() {
    m_stream = nullptr;
    m_handle = kInvalidFileHandle;
}

bool OutputFile::seekToEnd() {
    if (m_stream != nullptr) return std::fseek(m_stream, 0, SEEK_END) == 0;
    return seekHandle(0, SEEK_END);
}

bool OutputFile::seek(uint32_t pos) {
    if (m_stream != nullptr) return std::fseek(m_stream, static_cast<long>(pos), SEEK_SET) == 0;
    return seekHandle(pos, SEEK_SET);
}

// The position comes from the system rather than from what we wrote: the file may have held
// bytes before this object saw it.
bool OutputFile::seekHandle(int64_t offset, int whence) {
    if (m_handle == kInvalidFileHandle) return false;
    off_t at = ::lseek(m_handle, static_cast<off_t>(offset), whence);
    if (at < 0 || static_cast<uint64_t>(at) > UINT32_MAX) return false;
    m_position = static_cast<uint32_t>(at);
    return true;
}

uint32_t OutputFile::tell() {
    if (m_stream == nullptr) return m_handle == kInvalidFileHandle ? 0 : m_position;
    long at = std::ftell(m_stream);
    // A position that a 32-bit answer cannot hold is no position at all for our callers.
    if (at < 0 || static_cast<unsigned long>(at) > UINT32_MAX) return 0;
    return static_cast<uint32_t>(at);
}

uint32_t OutputFile::write(const void* data, uint32_t size, uint32_t count) {
    if (data == nullptr || size == 0 || count == 0) return 0;
    if (m_stream != nullptr) return writeStream(data, size, count);
    return writeHandle(data, size, count);
}

uint32_t OutputFile::writeStream(const void* data, uint32_t size, uint32_t count) {
    return static_cast<uint32_t>(std::fwrite(data, size, count, m_stream));
}

uint32_t OutputFile::writeHandle(const void* data, uint32_t size, uint32_t count) {
    if (m_handle == kInvalidFileHandle) return 0;
    uint64_t bytes = uint64_t(size) * count;
    // Positions are 32-bit; a write crossing 4 GiB would leave them wrong, so it is refused whole.
    if (uint64_t(m_position) + bytes > UINT32_MAX) return 0;
    if (!platform::writeFully(m_handle, data, static_cast<size_t>(bytes))) return 0;
    m_position += static_cast<uint32_t>(bytes);
    if (m_position > m_highest) m_highest = m_position;
    return static_cast<uint32_t>(bytes);
}

FileHandle openFileForWriteUtf8(const char* utf8Path, bool* ok, LogBase* log) {
    if (ok != nullptr) *ok = false;
    if (utf8Path == nullptr) return kInvalidFileHandle;
    XString name;
    name.setUtf8(utf8Path);
    FileHandle handle = openFileForWrite(name, log);
    if (ok != nullptr) *ok = handle != kInvalidFileHandle;
    return handle;
}
