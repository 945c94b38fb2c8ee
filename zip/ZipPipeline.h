// ZipPipeline.h: turns the data of one zip entry from the form it has into the form wanted.
//
// The source (in memory or in a file) may be WinZip AES, own-cipher or PKWARE encrypted and
// may be raw deflate data; the output may be deflated and encrypted (WinZip AES, own cipher,
// or PKWARE while deflating). Own-cipher entries are laid out deflate(cipher(deflate(data))).
//
// Intermediate data goes to temporary files ("rkZ.dat", "rkFile.dat", "rkAes.dat") in the
// process's private temporary directory, created exclusively, mode 0600, without following
// links, so decrypted plain text never sits where other users can reach it. `run` deletes them
// on every way out. A truncated or corrupt deflate stream fails `run` with a log entry.
//
// When both source and output are deflated and no encryption is wanted, the deflate bytes are
// copied unchanged and the CRC reported is that of the copied (compressed) bytes.
//
// An empty entry is still a deflate stream (03 00) wherever deflated output is asked for, also
// when it is encrypted afterwards, so that every reader finds a complete stream.
#pragma once
#include <cstdint>

#include "compression/ZipCryptParams.h"
#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/StringBuffer.h"

class LogBase;
class Output;
class ProgressMeter;
class PipelineHelp;

class ZipPipeline : public ZipCryptParams {
public:
    ZipPipeline();
    ~ZipPipeline() override;

    void setLevel(int level) { m_level = level; }
    void setSourceAesEncrypted(bool on) { m_sourceAesEncrypted = on; }
    void setSourceDeflated(bool on) { m_sourceDeflated = on; }
    void setDeflateOutput(bool on) { m_deflateOutput = on; }
    void setOutput(Output* out) { m_output = out; }
    void setSourceData(const void* data, uint32_t n);

    // The output's CRC-32 goes to *crc (see the header comment); false on any failure.
    bool run(uint32_t* crc, LogBase* log);

    // Set by the owner before `run`.
    bool m_sourceInFile = false;
    // The file source is known to be empty: deflating it before encryption does not open it.
    bool m_emptySource = false;
    bool m_sourcePkwareEncrypted = false;
    int32_t m_sourceMethod = 0;
    int32_t m_sourceAesKeyLength = 0;
    StringBuffer m_sourcePassword;
    StringBuffer m_sourcePath;
    uint32_t m_sourceCrc = 0;
    uint32_t m_sourceFileTime = 0;
    bool m_timeCheck = false;
    ProgressMeter* m_meter = nullptr;
    StringBuffer m_tempDir;

private:
    bool runPath(uint32_t* crc, LogBase& log);
    bool decryptAesSource(LogBase& log);
    bool decryptWinZipAesSource(LogBase& log);
    bool decryptPkwareSource(LogBase& log);
    bool checkPkwareHeader(class PwdProtect& pwd, LogBase& log);

    bool storeToOutput(uint32_t* crc, LogBase& log);
    bool inflateToOutput(LogBase& log);
    bool deflateToOutput(uint32_t* crc, LogBase& log);
    bool inflateToTemp(LogBase& log);
    bool deflateToTemp(uint32_t* crc, LogBase& log);
    bool encryptSourceWithCipher(LogBase& log);
    bool encryptWinZipAesToOutput(LogBase& log);
    bool deflatePkwareToOutput(uint32_t* crc, LogBase& log);
    bool encryptMemoryWinZipAes(LogBase& log);

    // A unique "rkZ.dat" name in the temporary directory setting or the private directory.
    bool makeTempName(StringBuffer& out);
    // Creates a fresh temporary file: exclusive, 0600, never through a link.
    FileHandle createTempFile(const char* path);
    void setupHelper(PipelineHelp& helper, LogBase& log);
    // Closes handle, deletes the previous owned file and makes `path` the owned file source.
    void switchSource(FileHandle handle, const char* path, LogBase* log);
    void deleteOwnedFile(LogBase* log);
    FileHandle openSource(LogBase& log);
    const unsigned char* sourceBytes();
    int winZipStrength() const;

    bool m_sourceDeflated = false;
    bool m_deflateOutput = false;
    bool m_sourceAesEncrypted = false;
    bool m_ownsTempFile = false;
    Output* m_output = nullptr;
    DataBuffer m_sourceData;
    int32_t m_level = 6;
};
