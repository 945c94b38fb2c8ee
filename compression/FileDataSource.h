// FileDataSource.h: a DataSource over an open file handle that stays the caller's.
//
// The handle is forgotten (never closed) when a read brings no byte, which is how atEnd learns
// of the end of the file. A failed read is not an end: it returns false and is remembered in
// hasError, so a truncated input never passes for a complete one.
#pragma once
#include "compression/DataSource.h"
#include "core/FileFunctions.h"

class FileDataSource : public DataSource {
public:
    FileDataSource() = default;
    ~FileDataSource() override;

    void setHandle(FileHandle handle);
    bool read(void* buffer, uint32_t n, uint32_t* got) override;
    bool atEnd() override;
    // True after a read that the system reported as failed.
    bool hasError() const { return m_error; }

private:
    FileHandle m_handle = kInvalidFileHandle;
    bool m_error = false;
};
