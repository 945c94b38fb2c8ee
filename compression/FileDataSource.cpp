// FileDataSource.cpp: reads a file handle chunk by chunk until a read brings nothing.
#include "compression/FileDataSource.h"

FileDataSource::~FileDataSource() { m_handle = kInvalidFileHandle; }

void FileDataSource::setHandle(FileHandle handle) {
    m_handle = handle;
    m_error = false;
}

bool FileDataSource::read(void* buffer, uint32_t n, uint32_t* got) {
    storeCount(got, 0);
    if (n == 0 || buffer == nullptr) return false;
    if (m_handle == kInvalidFileHandle) return true;
    int64_t count = platform::readFully(m_handle, buffer, n);
    if (count < 0) {
        // Dropping the handle keeps a caller that ignores the failure from retrying forever;
        // the false return and the flag keep it from mistaking the cut for the end.
        m_error = true;
        m_handle = kInvalidFileHandle;
        return false;
    }
    if (count == 0) {
        m_handle = kInvalidFileHandle;
        return true;
    }
    storeCount(got, static_cast<uint32_t>(count));
    noteBytesRead(static_cast<uint32_t>(count));
    return true;
}

bool FileDataSource::atEnd() { return m_handle == kInvalidFileHandle; }
