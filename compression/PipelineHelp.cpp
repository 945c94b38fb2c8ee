// PipelineHelp.cpp: the drivers, each a pipeline of one stage built and destroyed per call.
#include "compression/PipelineHelp.h"

#include "compression/CrcProcessor.h"
#include "compression/DataPipeline.h"
#include "compression/DeflateProcessor.h"
#include "compression/FileDataSink.h"
#include "compression/FileDataSource.h"
#include "compression/InflateState2.h"
#include "compression/MemoryDataSource.h"
#include "compression/NullDataSink.h"
#include "compression/ZipDecodeProcessor.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"

namespace {

// Writes through an optional out-parameter; a null pointer means the caller did not ask for that
// value.
template <typename T>
void store(T* out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace

PipelineHelp::PipelineHelp() = default;
PipelineHelp::~PipelineHelp() = default;

// Builds a fresh one-stage pipeline that deflates source into sink. A caller's inputBuffer becomes
// the stage's input buffer of kInputBufferSize bytes; otherwise the stage allocates its own, and
// if that fails nothing is read and false comes back. results is filled only after a successful
// run.
bool PipelineHelp::runDeflate(DataSource& source, DataSink& sink, void* inputBuffer, int level, DeflateResults& results) {
    DataPipeline pipeline;
    DeflateProcessor stage(level);
    stage.copyFrom(*this);
    if (inputBuffer != nullptr) {
        stage.setInputBuffer(inputBuffer, kInputBufferSize);
    } else if (!stage.allocInputBuffer(kInputBufferSize)) {
        return false;
    }
    // The source reports to the same meter that the pipeline run is given.
    source.setProgressMeter(m_meter);
    stage.setSource(&source);
    stage.setSink(&sink);
    pipeline.addProcessor(&stage);
    if (!pipeline.run(m_meter)) return false;
    results.crc = stage.getCrc();
    results.compressed = stage.getBytesOut();
    results.uncompressed = stage.totalWritten();
    return true;
}

bool PipelineHelp::deflateFileToOutput(FileHandle file, Output* out, uint32_t* crc, uint32_t* compressedSize,
                                       uint32_t* uncompressedSize, int level) {
    // Every out-parameter is zeroed before any check, so a failed call leaves 0 in each one given
    // rather than a stale value.
    store(crc, 0u);
    store(compressedSize, 0u);
    store(uncompressedSize, 0u);
    if (file == kInvalidFileHandle || out == nullptr) return false;
    FileDataSource source;
    source.setHandle(file);
    return deflateToOutput(source, out, crc, compressedSize, uncompressedSize, level);
}

bool PipelineHelp::deflateMemoryToOutput(const void* data, uint32_t size, Output* out, uint32_t* crc,
                                         uint32_t* compressedSize, uint32_t* uncompressedSize, int level) {
    store(crc, 0u);
    store(compressedSize, 0u);
    store(uncompressedSize, 0u);
    if (data == nullptr || out == nullptr) return false;
    MemoryDataSource source;
    source.setData(data, size);
    return deflateToOutput(source, out, crc, compressedSize, uncompressedSize, level);
}

bool PipelineHelp::deflateToOutput(DataSource& source, Output* out, uint32_t* crc, uint32_t* compressedSize,
                                   uint32_t* uncompressedSize, int level) {
    FileDataSink sink;
    sink.setOutput(out);
    DeflateResults results;
    // The CRC and sizes are stored before the sink's error flag is checked, so a write failure
    // still reports what was compressed but returns false.
    if (!runDeflate(source, sink, nullptr, level, results)) return false;
    store(crc, results.crc);
    store(compressedSize, results.compressed);
    store(uncompressedSize, results.uncompressed);
    return !sink.hasError();
}

// Only the CRC is reported: the NullDataSink keeps nothing, and the sizes in results are dropped.
bool PipelineHelp::deflateFileToNull(FileHandle file, uint32_t* crc, int level) {
    store(crc, 0u);
    if (file == kInvalidFileHandle) return false;
    // Only the CRC is wanted, so the input goes through a buffer on the stack.
    unsigned char inputBuffer[kInputBufferSize + 4];
    NullDataSink sink;
    FileDataSource source;
    source.setHandle(file);
    DeflateResults results;
    // The stack buffer means no input allocation can fail here, unlike the Output forms.
    if (!runDeflate(source, sink, inputBuffer, level, results)) return false;
    store(crc, results.crc);
    return true;
}

// The memory form of the CRC-only pass, with the same stack buffer and discarding sink.
bool PipelineHelp::deflateMemoryToNull(const void* data, uint32_t size, uint32_t* crc, int level) {
    store(crc, 0u);
    if (data == nullptr) return false;
    unsigned char inputBuffer[kInputBufferSize + 4];
    NullDataSink sink;
    MemoryDataSource source;
    source.setData(data, size);
    DeflateResults results;
    if (!runDeflate(source, sink, inputBuffer, level, results)) return false;
    store(crc, results.crc);
    return true;
}

// Needs a decryptor as well as data and out. The ZipDecodeProcessor stage reads the block through
// a MemoryDataSource and writes through a FileDataSink to out. Success needs both a successful run
// and no write error recorded by the sink.
bool PipelineHelp::decodeMemoryToOutput(const void* data, uint32_t size, Output* out, PwdProtect* decryptor) {
    if (data == nullptr || out == nullptr || decryptor == nullptr) return false;
    DataPipeline pipeline;
    ZipDecodeProcessor stage;
    FileDataSink sink;
    sink.setOutput(out);
    MemoryDataSource source;
    source.setData(data, size);
    source.setProgressMeter(m_meter);
    // A failed buffer allocation returns before the stage is wired up or anything is read.
    if (!stage.allocInputBuffer(kInputBufferSize)) return false;
    stage.setDecryptor(decryptor);
    stage.setSource(&source);
    stage.setSink(&sink);
    pipeline.addProcessor(&stage);
    return pipeline.run(m_meter) && !sink.hasError();
}

// Runs one CrcProcessor stage from source to sink; crc and size are stored only after a successful
// run, so the callers zero them beforehand.
bool PipelineHelp::runCrc(DataSource& source, DataSink& sink, uint32_t* crc, uint32_t* size) {
    DataPipeline pipeline;
    CrcProcessor stage;
    if (!stage.allocInputBuffer(kInputBufferSize)) return false;
    source.setProgressMeter(m_meter);
    stage.setSource(&source);
    stage.setSink(&sink);
    pipeline.addProcessor(&stage);
    if (!pipeline.run(m_meter)) return false;
    store(crc, stage.getCrc());
    store(size, stage.getBytesOut());
    return true;
}

bool PipelineHelp::crcFileToOutput(FileHandle file, Output* out, uint32_t* crc, uint32_t* size) {
    store(crc, 0u);
    store(size, 0u);
    if (file == kInvalidFileHandle || out == nullptr) return false;
    FileDataSink sink;
    sink.setOutput(out);
    FileDataSource source;
    source.setHandle(file);
    return runCrc(source, sink, crc, size) && !sink.hasError();
}

bool PipelineHelp::crcMemoryToOutput(const void* data, uint32_t size, Output* out, uint32_t* crc) {
    store(crc, 0u);
    if (data == nullptr || out == nullptr) return false;
    FileDataSink sink;
    sink.setOutput(out);
    MemoryDataSource source;
    source.setData(data, size);
    // No size pointer is passed, so this form reports only the CRC.
    return runCrc(source, sink, crc, nullptr) && !sink.hasError();
}

// The whole block goes to a single inflate call, so any status but Complete is final: Truncated
// here means the data ended inside the stream. No output limit is set. Input after the end of the
// stream is left alone, and null data yields Truncated.
bool PipelineHelp::inflateToOutput(const void* data, uint32_t size, Output* out) {
    FileDataSink sink;
    sink.setOutput(out);
    sink.setProgressMeter(m_meter);
    InflateState2 inflater;
    inflater.setSink(&sink);
    InflateState2::Status status = inflater.inflate(data, size);
    if (status != InflateState2::Status::Complete) {
        // SinkRefused and TooLong share the write message.
        if (m_log != nullptr)
            m_log->logError(status == InflateState2::Status::Truncated ? "Deflate data is truncated."
                            : status == InflateState2::Status::Corrupt ? "Deflate data is corrupt."
                                                                       : "Inflated data could not be written.");
        return false;
    }
    // Complete still fails when the sink recorded a write error.
    return !sink.hasError();
}

// The whole file is loaded into memory first, since inflateToOutput decodes one block in one call;
// m_log goes to the load.
bool PipelineHelp::inflateFileToOutput(const char* utf8Path, Output* out) {
    if (utf8Path == nullptr || out == nullptr) return false;
    DataBuffer whole;
    if (!loadDataBufferFromFile(whole, utf8Path, m_log)) return false;
    return inflateToOutput(whole.getData(), whole.getSize(), out);
}

// The null checks are made here because inflateToOutput makes none of its own.
bool PipelineHelp::inflateMemoryToOutput(const void* data, uint32_t size, Output* out) {
    if (data == nullptr || out == nullptr) return false;
    return inflateToOutput(data, size, out);
}
