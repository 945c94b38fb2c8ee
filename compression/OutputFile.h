// OutputFile.h: an Output over a C stream or an open file handle, neither of them owned.
//
// The stream form leaves positions to the C library. The handle form keeps the current and the
// highest position written itself, so tell needs no system call. Positions
// are 32-bit: a write that would carry the position past 4 GiB writes nothing and returns 0.
//
// openFileForWriteUtf8 creates (or truncates) the file that the zip entry pipeline writes its
// temporary data into; the caller closes the handle.
#pragma once
#include <cstdint>
#include <cstdio>

#include "compression/Output.h"
#include "core/FileFunctions.h"

class LogBase;

class OutputFile : public Output {
public:
    explicit OutputFile(FILE* stream);
    explicit OutputFile(FileHandle handle);
    ~OutputFile() override;

    bool seekToEnd() override;
    bool seek(uint32_t pos) override;
    uint32_t tell() override;
    uint32_t write(const void* data, uint32_t size, uint32_t count) override;

    uint32_t getHighestPosition() const { return m_highest; }

private:
    bool seekHandle(int64_t offset, int whence);
    uint32_t writeStream(const void* data, uint32_t size, uint32_t count);
    uint32_t writeHandle(const void* data, uint32_t size, uint32_t count);

    FileHandle m_handle = kInvalidFileHandle;
    uint32_t m_highest = 0;
    uint32_t m_position = 0;
    FILE* m_stream = nullptr;
};

// Sets *ok false, then creates or truncates the file; *ok is true when a handle came back.
// A failed create is logged by openFileForWrite.
FileHandle openFileForWriteUtf8(const char* utf8Path, bool* ok, LogBase* log);
