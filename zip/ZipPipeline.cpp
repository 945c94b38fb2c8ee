// ZipPipeline.cpp: the path table, the decryption steps and the stages over the current source.
#include "zip/ZipPipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include "compression/OutputFile.h"
#include "compression/PipelineHelp.h"
#include "compression/PwdProtect.h"
#include "core/LogBase.h"
#include "core/LogNull.h"
#include "core/XString.h"
#include "crypto/CipherHelpers.h"
#include "crypto/WinZipAes.h"

namespace {

// Base name for the temporary files of the stages (inflate, deflate and PKWARE decode); each gets
// a unique name from makeTempFilename or makeTempFilenameInDir.
constexpr const char* kTempBase = "rkZ.dat";
// Base name of the file that decryptFileWithCipher writes the decrypted source into.
constexpr const char* kCipherPlainBase = "rkFile.dat";
// Base name of the file that encryptFileWithCipher writes the encrypted source into.
constexpr const char* kCipherEncryptedBase = "rkAes.dat";
// The PKWARE encryption header that precedes the encrypted data; checkPkwareHeader reads it and
// decryptPkwareSource decodes only the bytes after it.
constexpr uint32_t kPkwareHeaderSize = 12;

}  // namespace

ZipPipeline::ZipPipeline() = default;

// The owned temporary file is deleted by `run`; nothing is left to do here.
ZipPipeline::~ZipPipeline() = default;

// Replaces any earlier bytes; a null pointer or a zero count leaves an empty memory source. Only
// the in-file flag changes, so the source path and ownership of a temporary file are left as they
// were.
void ZipPipeline::setSourceData(const void* data, uint32_t n) {
    m_sourceData.clear();
    if (data != nullptr && n > 0) m_sourceData.append(data, n);
    m_sourceInFile = false;
}

// Both decryption steps run first and may turn the source into a temporary file; the && chain
// stops at the first failure, so runPath never sees an encrypted source. Cleanup runs whether or
// not the steps succeeded.
bool ZipPipeline::run(uint32_t* crc, LogBase* log) {
    LogNull silent;
    // A LogNull stands in for a missing log, so every stage can log through a reference without
    // null checks.
    LogBase& out = log != nullptr ? *log : silent;
    bool ok = decryptAesSource(out) && decryptPkwareSource(out) && runPath(crc, out);
    if (m_ownsTempFile) {
        // A failed delete is not reported; the file lies in the private directory either way.
        deleteOwnedFile(nullptr);
        // switchSource emptied m_sourceData when it moved the source into the file, so after this
        // the pipeline holds an empty memory source.
        m_sourcePath.clear();
        m_sourceInFile = false;
    }
    return ok;
}

// Chooses the stages from three inputs: whether the source is deflated, whether the output should
// be deflated, and the method (0 none, 4 WinZip AES, anything else the generic cipher). For
// example, an undeflated source with m_deflateOutput set and method 4 goes through deflateToTemp
// and then encryptWinZipAesToOutput, and *crc receives 0.
bool ZipPipeline::runPath(uint32_t* crc, LogBase& log) {
    uint32_t pathCrc = 0;
    bool ok = false;
    int method = m_encryptionMethod;
    // This branch returns before the CRC is written, so the caller's *crc keeps whatever it held.
    if (m_sourceDeflated && !m_deflateOutput) return inflateToOutput(log);
    if (m_sourceDeflated) {
        if (method == 0) {
            // The deflated bytes are copied unchanged, and the CRC is taken over those bytes.
            ok = storeToOutput(&pathCrc, log);
        } else if (method == 4) {
            // Works only from memory; encryptMemoryWinZipAes fails if an earlier step moved the
            // source into a file.
            ok = encryptMemoryWinZipAes(log);
        } else {
            ok = encryptSourceWithCipher(log) && deflateToOutput(&pathCrc, log);
        }
    } else if (m_deflateOutput) {
        if (method == 0) {
            // A set PKWARE flag selects the two-pass deflate that puts the plaintext CRC into the
            // encryption header.
            ok = m_pkwareFlag != 0 ? deflatePkwareToOutput(&pathCrc, log) : deflateToOutput(&pathCrc, log);
        } else if (method == 4) {
            ok = deflateToTemp(&pathCrc, log) && encryptWinZipAesToOutput(log);
            // The CRC that deflateToTemp wrote is discarded here, so this case always reports 0.
            pathCrc = 0;
        } else {
            // The second deflate overwrites pathCrc, so the reported CRC is that of its output.
            ok = deflateToTemp(&pathCrc, log) && encryptSourceWithCipher(log) && deflateToOutput(&pathCrc, log);
        }
    } else {
        if (method == 0) {
            ok = storeToOutput(&pathCrc, log);
        } else if (method == 4) {
            ok = encryptWinZipAesToOutput(log);
        } else {
            ok = encryptSourceWithCipher(log) && storeToOutput(&pathCrc, log);
        }
    }
    if (crc != nullptr) *crc = pathCrc;
    return ok;
}

// ---- decryption of the source ----

bool ZipPipeline::decryptAesSource(LogBase& log) {
    // This step does nothing unless the source is flagged. Method 4 is handled in memory; every
    // other method goes through files, with each step's output becoming the next step's source.
    if (!m_sourceAesEncrypted) return true;
    if (m_sourceMethod == 4) return decryptWinZipAesSource(log);
    if (!inflateToTemp(log)) {
        log.logError("Failed to inflate to temp for AES decryption");
        return false;
    }
    StringBuffer plainPath;
    if (!makeTempFilename(kCipherPlainBase, plainPath) ||
        !decryptFileWithCipher(m_sourceMethod, m_sourceAesKeyLength, m_sourcePassword.getString(),
                               m_sourcePath.getString(), plainPath.getString(), &log)) {
        log.logError("Failed to AES decrypt file");
        log.logData("encryptedFile", m_sourcePath.getString());
        // The helper writes no file when it fails; this only covers a partial one.
        if (plainPath.getSize() > 0) deleteFileAnsi(plainPath.getString(), nullptr);
        return false;
    }
    // No handle is open on the decrypted file, so none is passed. switchSource deletes the
    // previously owned temporary file and takes ownership of this one.
    switchSource(kInvalidFileHandle, plainPath.getString(), &log);
    m_sourceAesEncrypted = false;
    bool ok = inflateToTemp(log);
    // The flag is cleared even if the inflate fails; run stops on the false result anyway.
    m_sourceDeflated = false;
    return ok;
}

bool ZipPipeline::decryptWinZipAesSource(LogBase& log) {
    DataBuffer plain;
    bool badPassword = false;
    bool badCode = false;
    WinZipAes aes;
    // On failure the source bytes are left unchanged. On success they are replaced by the
    // plaintext, so the source stays in memory.
    if (!aes.decryptEntry(m_sourceData, m_sourcePassword, m_sourceAesKeyLength, plain, log, badPassword, badCode)) {
        return false;
    }
    m_sourceData.clear();
    m_sourceData.append(plain.getData(), plain.getSize());
    m_sourceAesEncrypted = false;
    return true;
}

bool ZipPipeline::checkPkwareHeader(PwdProtect& pwd, LogBase& log) {
    bool ok = false;
    // A file source has empty m_sourceData (switchSource clears it), so a set path picks the "not
    // in memory" message. Either failure also logs the password error below, so a short source
    // logs two errors.
    if (m_sourceData.getSize() < kPkwareHeaderSize) {
        log.logError(m_sourcePath.getSize() > 0 ? "Source is password-protected, but not in memory"
                                                : "Source is password-protected, but less than 12 bytes");
    } else {
        pwd.setPassword(m_sourcePassword.getString());
        pwd.initKeys();
        // The check uses the entry's file time and CRC, as m_timeCheck selects.
        ok = pwd.checkHeader(m_sourceData.getData(), m_sourceFileTime, m_sourceCrc, m_timeCheck);
    }
    if (!ok) log.logError("Password incorrect for password-protected Zip");
    return ok;
}

bool ZipPipeline::decryptPkwareSource(LogBase& log) {
    if (!m_sourcePkwareEncrypted) return true;
    PwdProtect pwd;
    // The same PwdProtect that checked the header is handed to the decoder, so decoding continues
    // from the key state the header check left.
    if (!checkPkwareHeader(pwd, log)) return false;
    StringBuffer tempPath;
    FileHandle file = makeTempName(tempPath) ? createTempFile(tempPath.getString()) : kInvalidFileHandle;
    if (file == kInvalidFileHandle) {
        log.logError("Failed to open temp file");
        log.logData("tempFilename", tempPath.getString());
        return false;
    }
    OutputFile out(file);
    PipelineHelp helper;
    setupHelper(helper, log);
    if (!helper.decodeMemoryToOutput(m_sourceData.getData() + kPkwareHeaderSize,
                                     m_sourceData.getSize() - kPkwareHeaderSize, &out, &pwd)) {
        closeFileHandle(file);
        // The partial output is removed here because it never became the owned source.
        deleteFile(tempPath.getString(), &log);
        log.logError("Failed to password-decode data");
        return false;
    }
    switchSource(file, tempPath.getString(), &log);
    m_sourcePkwareEncrypted = false;
    // An undeflated source is finished as the decoded temporary file. A deflated one is inflated
    // into a further temporary file, which replaces it.
    if (!m_sourceDeflated) return true;
    bool ok = inflateToTemp(log);
    m_sourceDeflated = false;
    return ok;
}

// ---- stages ----

bool ZipPipeline::storeToOutput(uint32_t* crc, LogBase& log) {
    PipelineHelp helper;
    setupHelper(helper, log);
    // Memory source: the CRC is computed while the bytes are copied to m_output. File source: the
    // file is opened, copied and closed.
    if (!m_sourceInFile) return helper.crcMemoryToOutput(sourceBytes(), m_sourceData.getSize(), m_output, crc);
    FileHandle file = openSource(log);
    if (file == kInvalidFileHandle) {
        log.logError("Failed to open file for reading (4)");
        return false;
    }
    bool ok = helper.crcFileToOutput(file, m_output, crc, nullptr);
    closeFileHandle(file);
    return ok;
}

bool ZipPipeline::inflateToOutput(LogBase& log) {
    PipelineHelp helper;
    setupHelper(helper, log);
    // The helper opens the file by path itself, so no handle is opened here.
    if (m_sourceInFile) return helper.inflateFileToOutput(m_sourcePath.getString(), m_output);
    // An empty memory source writes nothing and succeeds, unlike deflateToTemp, which still writes
    // a stream.
    if (m_sourceData.getSize() == 0) return true;
    return helper.inflateMemoryToOutput(sourceBytes(), m_sourceData.getSize(), m_output);
}

bool ZipPipeline::deflateToOutput(uint32_t* crc, LogBase& log) {
    PipelineHelp helper;
    setupHelper(helper, log);
    if (!m_sourceInFile) {
        return helper.deflateMemoryToOutput(sourceBytes(), m_sourceData.getSize(), m_output, crc, nullptr,
                                            nullptr, m_level);
    }
    FileHandle file = openSource(log);
    if (file == kInvalidFileHandle) {
        log.logError("Failed to open file for reading (5)");
        return false;
    }
    bool ok = helper.deflateFileToOutput(file, m_output, crc, nullptr, nullptr, m_level);
    closeFileHandle(file);
    return ok;
}

bool ZipPipeline::inflateToTemp(LogBase& log) {
    StringBuffer tempPath;
    FileHandle file = makeTempName(tempPath) ? createTempFile(tempPath.getString()) : kInvalidFileHandle;
    if (file == kInvalidFileHandle) {
        log.logError("Failed to create temporary output file");
        log.logData("filename", tempPath.getString());
        return false;
    }
    PipelineHelp helper;
    setupHelper(helper, log);
    bool ok;
    {
        OutputFile out(file);
        // This reads the current source path before switchSource deletes that file, so the order
        // of these steps matters.
        ok = m_sourceInFile ? helper.inflateFileToOutput(m_sourcePath.getString(), &out)
                            : helper.inflateMemoryToOutput(sourceBytes(), m_sourceData.getSize(), &out);
    }
    // Switched even on failure, so that `run` deletes the partial file with the rest.
    switchSource(file, tempPath.getString(), &log);
    return ok;
}

bool ZipPipeline::deflateToTemp(uint32_t* crc, LogBase& log) {
    // An empty source still becomes a deflate stream, the two bytes of one empty final block:
    // what follows encrypts deflate data, and an entry that says it is deflated must inflate.
    // A file source marked empty is not opened; the file was never this pipeline's to read.
    const bool fromMemory = !m_sourceInFile || m_emptySource;
    StringBuffer tempPath;
    FileHandle file = makeTempName(tempPath) ? createTempFile(tempPath.getString()) : kInvalidFileHandle;
    if (file == kInvalidFileHandle) {
        log.logError("Failed to open temp file");
        log.logData("tempFilename", tempPath.getString());
        return false;
    }
    PipelineHelp helper;
    setupHelper(helper, log);
    OutputFile out(file);
    bool ok;
    if (fromMemory) {
        // A file source marked empty is deflated as zero bytes, and sourceBytes still gives a
        // non-null pointer.
        const uint32_t size = m_sourceInFile ? 0 : m_sourceData.getSize();
        ok = helper.deflateMemoryToOutput(sourceBytes(), size, &out, crc, nullptr, nullptr, m_level);
    } else {
        FileHandle source = openSource(log);
        if (source == kInvalidFileHandle) {
            log.logError("Failed to open file for reading (6)");
            closeFileHandle(file);
            // If the source cannot be opened, the new temporary file is closed and deleted at
            // once, because it never became the source.
            deleteFile(tempPath.getString(), &log);
            return false;
        }
        ok = helper.deflateFileToOutput(source, &out, crc, nullptr, nullptr, m_level);
        closeFileHandle(source);
    }
    // As in inflateToTemp, the source switches even when the deflate failed, so the partial file
    // is owned and deleted by run.
    switchSource(file, tempPath.getString(), &log);
    return ok;
}

// Encrypts with the output-side settings (m_encryptionMethod, m_aesKeyLength, m_password), not the
// m_source* ones used for decryption.
bool ZipPipeline::encryptSourceWithCipher(LogBase& log) {
    if (!m_sourceInFile) {
        DataBuffer encrypted;
        if (!encryptBytesWithCipher(m_encryptionMethod, m_aesKeyLength, m_password.getString(),
                                    sourceBytes(), m_sourceData.getSize(), encrypted)) {
            log.logError("Failed to AES encrypt source data");
            return false;
        }
        m_sourceData.clear();
        m_sourceData.append(encrypted.getData(), encrypted.getSize());
        return true;
    }
    StringBuffer encryptedPath;
    if (!makeTempFilename(kCipherEncryptedBase, encryptedPath) ||
        !encryptFileWithCipher(m_encryptionMethod, m_aesKeyLength, m_password.getString(), m_sourcePath.getString(),
                               encryptedPath.getString(), &log)) {
        log.logError("Failed to AES encrypt source file data");
        if (encryptedPath.getSize() > 0) deleteFile(encryptedPath.getString(), nullptr);
        return false;
    }
    // The encrypted file replaces the source, and the previously owned temporary file is deleted.
    switchSource(kInvalidFileHandle, encryptedPath.getString(), &log);
    return true;
}

bool ZipPipeline::encryptWinZipAesToOutput(LogBase& log) {
    if (m_output == nullptr) {
        log.logError("Internal error: missing output object!");
        return false;
    }
    WinZipAes aes;
    if (!m_sourceInFile) {
        return aes.encryptMemory(sourceBytes(), m_sourceData.getSize(), m_password, winZipStrength(),
                                 *m_output, log);
    }
    int64_t bytesRead = 0;
    // The file is read by path; the count of bytes read comes back but is not used here.
    return aes.encryptFile(m_sourcePath.getString(), m_password, winZipStrength(), *m_output, log, bytesRead);
}

bool ZipPipeline::encryptMemoryWinZipAes(LogBase& log) {
    if (m_sourceInFile) {
        log.logError("Internal Error: source should not be a file (24)");
        return false;
    }
    if (m_output == nullptr) {
        log.logError("Internal Error: dest output is NULL (25)");
        return false;
    }
    WinZipAes aes;
    return aes.encryptMemory(sourceBytes(), m_sourceData.getSize(), m_password, winZipStrength(), *m_output,
                             log);
}

bool ZipPipeline::deflatePkwareToOutput(uint32_t* crc, LogBase& log) {
    PipelineHelp helper;
    setupHelper(helper, log);
    uint32_t plainCrc = 0;
    if (!m_sourceInFile) {
        // A failed first pass is only logged, so the check value stays whatever plainCrc holds, 0
        // if nothing was written.
        if (!helper.deflateMemoryToNull(sourceBytes(), m_sourceData.getSize(), &plainCrc, m_level)) {
            log.logError("Failed to deflate from memory to find CRC for password-protected Zip");
        }
        // The encryption header made by the second pass carries the CRC as its check value.
        helper.m_checkValue = plainCrc;
        return helper.deflateMemoryToOutput(sourceBytes(), m_sourceData.getSize(), m_output, crc, nullptr,
                                            nullptr, m_level);
    }
    FileHandle file = openSource(log);
    if (file == kInvalidFileHandle) {
        log.logError("Failed to open file for reading (7)");
        return false;
    }
    if (!helper.deflateFileToNull(file, &plainCrc, m_level)) {
        log.logError("Failed to deflate to find CRC for password-protected Zip");
    }
    helper.m_checkValue = plainCrc;
    // The first pass read the file to its end, so it is rewound before the second pass. A failed
    // seek makes the whole call fail.
    bool ok = ::lseek(file, 0, SEEK_SET) == 0 &&
              helper.deflateFileToOutput(file, m_output, crc, nullptr, nullptr, m_level);
    closeFileHandle(file);
    return ok;
}

// ---- helpers ----

bool ZipPipeline::makeTempName(StringBuffer& out) {
    out.clear();
    // An empty m_tempDir falls back to the default temporary location.
    if (m_tempDir.getSize() == 0) return makeTempFilename(kTempBase, out);
    return makeTempFilenameInDir(kTempBase, m_tempDir.getString(), out);
}

FileHandle ZipPipeline::createTempFile(const char* path) {
    // O_EXCL and O_NOFOLLOW make the open fail if the name already exists or is a symbolic link.
    // Mode 0600 gives access to the owner only.
    return platform::openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

void ZipPipeline::setupHelper(PipelineHelp& helper, LogBase& log) {
    // Each stage starts its helper with a copy of the pipeline's settings, then attaches the
    // pipeline's progress meter and the log of this run.
    helper.copyFrom(*this);
    helper.setProgressMeter(m_meter);
    helper.setLog(&log);
}

// Keeps at most one owned temporary file: the previous one is deleted before the new path is
// taken. Example: the PKWARE decode writes file A, then inflateToTemp writes file B, and switching
// to B deletes A.
void ZipPipeline::switchSource(FileHandle handle, const char* path, LogBase* log) {
    if (handle != kInvalidFileHandle) closeFileHandle(handle);
    deleteOwnedFile(log);
    m_ownsTempFile = true;
    m_sourcePath.setString(path);
    m_sourceData.clear();
    m_sourceInFile = true;
}

void ZipPipeline::deleteOwnedFile(LogBase* log) {
    // The flag is cleared even when nothing was deleted; the path itself is kept.
    if (m_ownsTempFile && m_sourcePath.getSize() > 0) deleteFile(m_sourcePath.getString(), log);
    m_ownsTempFile = false;
}

// The drivers refuse a null pointer, and an empty entry is a real case.
const unsigned char* ZipPipeline::sourceBytes() { return m_sourceData.getDataNonNull(); }

FileHandle ZipPipeline::openSource(LogBase& log) {
    XString name;
    // openFileForRead takes an XString, so the stored path is converted from UTF-8.
    name.setUtf8(m_sourcePath.getString());
    return openFileForRead(name, &log);
}

// Maps the key length to the WinZip AES strength code: 192 gives 2, 256 gives 3, and any other
// length, such as 128 or 0, gives 1.
int ZipPipeline::winZipStrength() const {
    if (m_aesKeyLength == 192) return 2;
    if (m_aesKeyLength == 256) return 3;
    return 1;
}
