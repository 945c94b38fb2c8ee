// PipelineHelp.h: the ready-made drivers that the zip entry code calls.
//
// Each driver wires one source, one stage and one sink, runs them and hands back CRC and sizes.
// The inherited encryption settings are set by the caller before a deflate driver runs; the
// stage works on a copy. Results are set after a successful run and are 0 when it fails; a run
// that succeeded over a sink that failed still sets them, but the driver returns false.
// The inflate drivers use no pipeline: the whole input goes to the inflater at once, and a
// truncated or corrupt stream fails the driver with an entry in the log (when one is set).
#pragma once
#include <cstdint>

#include "compression/ZipCryptParams.h"
#include "core/FileFunctions.h"

class DataSink;
class DataSource;
class LogBase;
class Output;
class ProgressMeter;
class PwdProtect;

class PipelineHelp : public ZipCryptParams {
public:
    static constexpr int kInputBufferSize = 60000;

    PipelineHelp();
    ~PipelineHelp() override;

    void setProgressMeter(ProgressMeter* meter) { m_meter = meter; }
    // Where the inflate drivers report a bad stream (not owned; null: nowhere).
    void setLog(LogBase* log) { m_log = log; }

    bool deflateFileToOutput(FileHandle file, Output* out, uint32_t* crc, uint32_t* compressedSize,
                             uint32_t* uncompressedSize, int level);
    bool deflateMemoryToOutput(const void* data, uint32_t size, Output* out, uint32_t* crc, uint32_t* compressedSize,
                               uint32_t* uncompressedSize, int level);
    bool deflateFileToNull(FileHandle file, uint32_t* crc, int level);
    bool deflateMemoryToNull(const void* data, uint32_t size, uint32_t* crc, int level);
    bool decodeMemoryToOutput(const void* data, uint32_t size, Output* out, PwdProtect* decryptor);
    bool crcFileToOutput(FileHandle file, Output* out, uint32_t* crc, uint32_t* size);
    bool crcMemoryToOutput(const void* data, uint32_t size, Output* out, uint32_t* crc);
    bool inflateFileToOutput(const char* utf8Path, Output* out);
    bool inflateMemoryToOutput(const void* data, uint32_t size, Output* out);

private:
    struct DeflateResults {
        uint32_t crc = 0;
        uint32_t compressed = 0;
        uint32_t uncompressed = 0;
    };
    // Runs a deflate stage between the source and the sink; false when the run failed.
    bool runDeflate(DataSource& source, DataSink& sink, void* inputBuffer, int level, DeflateResults& results);
    // Deflates the source into `out` and reports the CRC and both sizes after a good run.
    bool deflateToOutput(DataSource& source, Output* out, uint32_t* crc, uint32_t* compressedSize,
                         uint32_t* uncompressedSize, int level);
    // Runs a CRC stage; the CRC and byte count are set only after a successful run.
    bool runCrc(DataSource& source, DataSink& sink, uint32_t* crc, uint32_t* size);
    bool inflateToOutput(const void* data, uint32_t size, Output* out);

    ProgressMeter* m_meter = nullptr;
    LogBase* m_log = nullptr;
};
