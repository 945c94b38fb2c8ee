// FileLoaders.cpp: whole files into DataBuffer and StringBuffer, and the header-and-body files
// that the component disk cache writes (declared in FileFunctions.h).
//
// Every size is checked against what the buffer can hold before anything is allocated, so a
// file too large for the 32-bit sizes fails with the EFBIG text instead of loading in part.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/FileSupport.h"
#include "core/StringBuffer.h"

using namespace file_support;

namespace {

// Also the reason for the load limit of UINT32_MAX minus this slack: the block holds the length
// plus these bytes, and that sum must still fit in 32 bits.
constexpr uint32_t kBlockSlack = 4;  // zero bytes after a loaded file, for callers that scan as text
// The largest piece appendBytesRead reads at once; a 150 KiB file is read as 64, 64 and 22 KiB.
constexpr size_t kReadChunk = 64 * 1024;
// Extra capacity that createStringBufferFromFile gives a new StringBuffer beyond the file size;
// its size limit of INT32_MAX minus this keeps the sum within an int.
constexpr int kCreateSlack = 200;

// Frees the old block (when owned) and leaves the buffer empty and without a block.
void releaseBlock(DataBuffer& buffer) { buffer.adoptData(nullptr, 0); }

// calloc fills the whole block with zeros, so the slack bytes after the data read as a terminator;
// setSize keeps the slack out of the reported size. Callers must keep length at most UINT32_MAX -
// 4, or the sum below wraps.
bool allocateZeroed(DataBuffer& buffer, uint32_t length) {
    void* block = std::calloc(size_t(length) + kBlockSlack, 1);
    if (block == nullptr) {
        // Set by hand so that the caller's logLastError reports a memory failure rather than an
        // unrelated earlier error.
        platform::setLastError(ENOMEM);
        return false;
    }
    buffer.adoptData(block, length + kBlockSlack);
    buffer.setSize(length);
    return true;
}

// Adds the current directory to the message, so a failure on a relative name shows where it was
// looked for. The name is logged through getAnsi, which is why only names exact in ANSI come here.
void logReadFailureWithPlace(XString& name, LogBase& log) {
    logLastError(log);
    log.logData("filename", name.getAnsi());
    XString currentDir;
    getCurrentDirectory(currentDir);
    log.logData("current_dir", currentDir.getAnsi());
}

bool loadOpenFile(FileHandle handle, DataBuffer& out, XString& name, bool ansiMessages, LogBase& log) {
    uint32_t size = 0;
    // fileSize32 fails with EFBIG above this limit, so the allocation below never works on a
    // truncated size.
    if (!fileSize32(handle, UINT32_MAX - kBlockSlack, size)) {
        logLastError(log);
        return false;
    }
    // An empty file succeeds with the buffer left as loadNamed emptied it, without a block.
    if (size == 0) return true;
    if (!allocateZeroed(out, size)) {
        logLastError(log);
        return false;
    }
    // readFully gives a negative count on error, otherwise the number of bytes read, which can be
    // fewer than asked when the file ends early.
    int64_t got = platform::readFully(handle, out.getData(), size);
    if (got < 0) {
        if (ansiMessages) logReadFailureWithPlace(name, log);
        else logLastError(log);
        return false;
    }
    if (got < size) {
        log.logError("Failed to read the entire file");
        return false;
    }
    return true;
}

bool loadNamed(DataBuffer& out, XString& name, bool ansiMessages, LogBase* log) {
    // Emptied first, so a failed open or an empty file leaves the buffer empty and without a
    // block.
    releaseBlock(out);
    // A null log becomes a sink that keeps nothing, so the helpers can always take a reference.
    LogBase& messages = logOrNull(log);
    FileHandle handle = openFileForRead(name, &messages);
    if (handle == kInvalidFileHandle) return false;
    bool ok = loadOpenFile(handle, out, name, ansiMessages, messages);
    // Closed after the load on success and on failure alike.
    closeFileHandle(handle);
    return ok;
}

// ---- Header files ----

uint32_t littleEndian32(const unsigned char* bytes) {
    // Byte 0 is the lowest, whatever the host's byte order, so the prefix means the same on every
    // machine.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void logWithName(const char* message, XString& name, LogBase& log) {
    log.logError(message);
    log.logData("filename", name.getAnsi());
}

// Reads the header size and checks it; the size must also fit in the file, so that a corrupt
// prefix never decides an allocation larger than the file.
bool readHeaderSize(FileHandle handle, uint64_t fileSize, int maxHeaderSize, XString& name, int32_t& headerSize,
                    LogBase& log) {
    unsigned char prefix[4];
    int64_t got = platform::readFully(handle, prefix, sizeof prefix);
    if (got < 0) {
        logLastError(log);
        return false;
    }
    if (got < int64_t(sizeof prefix)) {
        log.logError("File is empty or too small");
        return false;
    }
    // The size counts the 4 prefix bytes themselves. A prefix 10 00 00 00 gives 16: 12 header
    // bytes follow it. A value with the top bit set turns negative in the cast and fails the test
    // below.
    headerSize = static_cast<int32_t>(littleEndian32(prefix));
    // At least 5, so at least one header byte follows the prefix.
    if (headerSize < 5 || headerSize > maxHeaderSize) {
        logWithName("Invalid header size", name, log);
        return false;
    }
    // A header size equal to the file size passes, and the body is then 0 bytes long.
    if (uint64_t(headerSize) > fileSize) {
        logWithName("Failed to read the entire header", name, log);
        return false;
    }
    return true;
}

// The header replaces `header`'s content only when it was read whole.
bool readHeader(FileHandle handle, uint32_t count, DataBuffer& header, XString& name, LogBase& log) {
    // Read into a separate buffer, so a failed read leaves the caller's header as it was.
    DataBuffer bytes(count);
    if (bytes.getData() == nullptr) {
        platform::setLastError(ENOMEM);
        logLastError(log);
        return false;
    }
    int64_t got = platform::readFully(handle, bytes.getData(), count);
    if (got < 0) {
        logLastError(log);
        log.logData("filename", name.getAnsi());
        return false;
    }
    if (got < count) {
        logWithName("Failed to read the entire header", name, log);
        return false;
    }
    bytes.setSize(count);
    header.takeFrom(bytes);
    return true;
}

bool readBody(FileHandle handle, uint32_t length, DataBuffer& body, XString& name, LogBase& log) {
    // A zero length (header as long as the file) still allocates the zero slack bytes and gives an
    // empty body.
    if (!allocateZeroed(body, length)) {
        logLastError(log);
        return false;
    }
    int64_t got = platform::readFully(handle, body.getData(), length);
    if (got < 0) {
        logLastError(log);
        log.logData("filename", name.getAnsi());
        return false;
    }
    if (got < length) {
        log.logError("Failed to read the entire file");
        return false;
    }
    return true;
}

bool loadOpenHeaderFile(FileHandle handle, DataBuffer& body, XString& name, DataBuffer& header, int maxHeaderSize,
                        LogBase& log) {
    uint32_t size = 0;
    // No slack is taken off here: the body is at most the size minus 5, so its length plus the
    // slack cannot wrap.
    if (!fileSize32(handle, UINT32_MAX, size)) {
        logLastError(log);
        return false;
    }
    if (size < 4) {
        log.logError("File is empty or too small");
        return false;
    }
    int32_t headerSize = 0;
    if (!readHeaderSize(handle, size, maxHeaderSize, name, headerSize, log)) return false;
    // The reads follow one another from the current file position, so the prefix, the header and
    // the body must be read in this order.
    if (!readHeader(handle, uint32_t(headerSize) - 4, header, name, log)) return false;
    // For a 100-byte file with a header size of 16, the header gets 12 bytes and the body the
    // remaining 84.
    return readBody(handle, size - uint32_t(headerSize), body, name, log);
}

// ---- Text files ----

void logSizeFailure(XString& name, LogBase& log) {
    logLastError(log);
    log.logData("filename", name.getAnsi());
    log.logError("Failed to get file size");
}

bool startsWithByteOrderMark(const StringBuffer& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.getString());
    // Needs more than 3 bytes, so a text made only of the three mark bytes keeps them.
    return text.getSize() > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

// Reads `size` bytes onto the end of `out`; the count read goes to `received`.
bool appendBytesRead(FileHandle handle, uint32_t size, StringBuffer& out, uint32_t& received) {
    // Sized to the file when it is smaller than a chunk, so a short file does not allocate 64 KiB.
    std::vector<char> chunk(std::min<size_t>(size, kReadChunk));
    received = 0;
    while (received < size) {
        size_t want = std::min<size_t>(chunk.size(), size - received);
        int64_t got = platform::readFully(handle, chunk.data(), want);
        // Bytes appended before an error stay in out; the caller shortens out back to its old
        // size.
        if (got < 0) return false;
        out.appendBytes(chunk.data(), static_cast<int>(got));  // room was reserved
        received += static_cast<uint32_t>(got);
        // A short read means the file ended early: the loop stops and the caller compares the
        // count with the expected size.
        if (size_t(got) < want) break;
    }
    return true;
}

bool appendOpenFile(FileHandle handle, StringBuffer& out, XString& name, LogBase& log) {
    uint32_t size = 0;
    // The limit keeps the size plus slack within an int, which reserve and the casts below need.
    if (!fileSize32(handle, INT32_MAX - kBlockSlack, size)) {
        logSizeFailure(name, log);
        return false;
    }
    if (size == 0) return true;
    // The size before the append: every failure path below shortens out back to it, removing only
    // the bytes this call added.
    const int start = out.getSize();
    uint32_t received = 0;
    bool reserved = out.reserve(static_cast<int>(size + kBlockSlack));
    if (!reserved) platform::setLastError(ENOMEM);
    if (!reserved || !appendBytesRead(handle, size, out, received)) {
        out.shorten(out.getSize() - start);
        logLastError(log);
        log.logData("filename", name.getAnsi());
        log.logError("Failed to read data from file");
        return false;
    }
    if (received < size) {
        out.shorten(out.getSize() - start);
        log.logDataInt("filesize", static_cast<int>(size));
        log.logDataInt("bytes_received", static_cast<int>(received));
        log.logData("filename", name.getAnsi());
        log.logError("Failed to read the entire file");
        return false;
    }
    // This looks at the start of the whole buffer, which is the start of the file only when out
    // was empty before the call.
    if (startsWithByteOrderMark(out)) out.removeRange(0, 3);
    return true;
}

// The name as createStringBufferFromFile takes it: a file URL's path, with '|' read as the ':'
// of old drive-letter URLs. "file://" goes and the path keeps its own leading '/'.
bool cleanFileName(XString& name, std::string& cleaned, LogBase& log) {
    cleaned = name.getUtf8();
    if (cleaned.size() > kMaxUrlName) {
        logPathTooLong(cleaned.c_str(), log);
        return false;
    }
    if (strncasecmp(cleaned.c_str(), "file:///", 8) == 0) cleaned.erase(0, 7);
    // Every '|' in the name is replaced, not only a drive letter's: "/C|/data" becomes "/C:/data".
    std::replace(cleaned.begin(), cleaned.end(), '|', ':');
    return true;
}

}  // namespace

bool loadDataBufferFromFile(DataBuffer& out, const char* utf8Name, LogBase* log) {
    XString name;
    name.setUtf8(utf8Name);
    // The messages with the current directory log the name through getAnsi, so they are used only
    // when the name converts exactly.
    return loadNamed(out, name, name.isAnsiExact(), log);
}

bool loadDataBufferFromFileAnsi(DataBuffer& out, const char* ansiName, LogBase* log) {
    XString name;
    name.setAnsi(ansiName);
    return loadNamed(out, name, true, log);
}

bool loadDataBufferFromFileUtf16(DataBuffer& out, const char16_t* name16, LogBase* log) {
    XString name;
    name.setUtf16(name16);
    // A name given in UTF-16 always gets the shorter messages.
    return loadNamed(out, name, false, log);
}

bool loadDataBufferWithHeader(DataBuffer& body, const char* ansiName, DataBuffer& header, int maxHeaderSize,
                              LogBase* log) {
    // Emptied first, as in loadNamed; the header is a separate buffer and is not emptied.
    releaseBlock(body);
    LogBase& messages = logOrNull(log);
    XString name;
    name.setAnsi(ansiName);
    FileHandle handle = openFileForRead(name, &messages);
    if (handle == kInvalidFileHandle) return false;
    bool ok = loadOpenHeaderFile(handle, body, name, header, maxHeaderSize, messages);
    closeFileHandle(handle);
    return ok;
}

// Existing content is kept; on failure out goes back to its old size.
bool appendFileToStringBuffer(StringBuffer& out, XString& name, LogBase* log) {
    LogBase& messages = logOrNull(log);
    FileHandle handle = openFileForRead(name, &messages);
    if (handle == kInvalidFileHandle) return false;
    bool ok = appendOpenFile(handle, out, name, messages);
    closeFileHandle(handle);
    return ok;
}

StringBuffer* createStringBufferFromFile(XString& name, LogBase* log) {
    LogBase& messages = logOrNull(log);
    std::string cleaned;
    if (!cleanFileName(name, cleaned, messages)) return nullptr;
    bool ok = false;
    // The size is read by path first to size the new buffer; the append later checks it again on
    // the open file.
    uint32_t size = getFileSize(cleaned.c_str(), &messages, ok);
    if (!ok) return nullptr;
    XString cleanedName;
    cleanedName.setUtf8(cleaned.c_str());
    if (size > uint32_t(INT32_MAX - kCreateSlack)) {
        platform::setLastError(EFBIG);
        logSizeFailure(cleanedName, messages);
        return nullptr;
    }
    // With nothrow, an allocation failure returns null without a message.
    auto* buffer = new (std::nothrow) StringBuffer(static_cast<int>(size) + kCreateSlack);
    if (buffer == nullptr) return nullptr;
    if (!appendFileToStringBuffer(*buffer, cleanedName, &messages)) {
        // Deleted on failure, so the caller gets either null or a full buffer that it then owns.
        delete buffer;
        return nullptr;
    }
    return buffer;
}

StringBuffer* createStringBufferFromFileUtf8(const char* utf8Name, LogBase* log) {
    XString name;
    name.setUtf8(utf8Name);
    return createStringBufferFromFile(name, log);
}
