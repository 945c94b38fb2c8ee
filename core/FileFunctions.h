// FileFunctions.h: every file and directory access of the library goes through these functions.
//
// Names arrive as UTF-8, ANSI, UTF-16 or as an XString. Whatever the form, the system is called
// once with the UTF-8 form of the name. The form still decides which messages a failure logs:
// a name that the ANSI code page holds exactly reports in the ANSI style ("filename" with the
// ANSI text), any other name in the wide style ("utf8Filename"), so logs read the same as those
// of the library's other ports.
//
// Failures are returned (false, 0 with a false flag, null or kInvalidFileHandle) and written to
// the caller's log; a null log means no messages. Sizes are 32-bit: a larger file fails with
// the system text for EFBIG instead of being read in part. Only regular files open as files.
//
// Whole-file writes replace the file atomically (platform/ReplacementFile.h): a write that fails
// leaves the old file as it was. Directory paths are created prefix by prefix; the process's
// current directory never changes. Temporary names come from TempFiles.h, included here.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/TempFiles.h"
#include "platform/PosixFiles.h"

class DataBuffer;
class LogBase;
class StringBuffer;
class XString;

using FileHandle = platform::FileHandle;
inline constexpr FileHandle kInvalidFileHandle = platform::kInvalidFileHandle;

// Opening. A file held busy by another process (EBUSY, ETXTBSY) is tried 4 times, 50 ms apart.
FileHandle openFileForRead(XString& name, LogBase* log);
// Creates the file or truncates the existing one; an empty name fails without a message.
FileHandle openFileForWrite(XString& name, LogBase* log);
bool closeFileHandle(FileHandle handle);
// The C library's streams, for line-oriented files. `mode` is fopen's ("r", "wb", "a+", ...).
FILE* openStdioFile(const char* ansiName, const char* mode, LogBase* log);
bool closeStdioFile(FILE* file);

// Whole files into buffers. The DataBuffer loaders replace the buffer's content; a file of
// size 0 gives an empty buffer without a block.
bool loadDataBufferFromFile(DataBuffer& out, const char* utf8Name, LogBase* log);
bool loadDataBufferFromFileAnsi(DataBuffer& out, const char* ansiName, LogBase* log);
bool loadDataBufferFromFileUtf16(DataBuffer& out, const char16_t* name, LogBase* log);
// Reads a file laid out as a 32-bit little-endian header size H (counting its own 4 bytes),
// H - 4 header bytes into `header`, and the rest of the file as the body into `body`. H must
// lie in 5 .. maxHeaderSize.
bool loadDataBufferWithHeader(DataBuffer& body, const char* ansiName, DataBuffer& header, int maxHeaderSize,
                              LogBase* log);
// Appends the file as text; a leading UTF-8 byte-order mark of the whole buffer is removed.
bool appendFileToStringBuffer(StringBuffer& out, XString& name, LogBase* log);
// A new buffer (the caller deletes it) holding the file, or null. The name may be a file URL:
// "file://" is dropped and '|' read as ':'.
StringBuffer* createStringBufferFromFile(XString& name, LogBase* log);
StringBuffer* createStringBufferFromFileUtf8(const char* utf8Name, LogBase* log);

// Whole-file writes: create or replace the file with the bytes (nothing written for null bytes
// or count 0, which still leaves an empty file). Null or empty names fail.
bool writeWholeFile(const char* utf8Path, const void* bytes, uint32_t count, LogBase* log);
bool writeWholeFileBuffer(const char* utf8Path, const DataBuffer& data, LogBase* log);
bool writeWholeFileAnsi(const char* path, const void* bytes, uint32_t count, LogBase* log);
bool writeWholeFileWide(const char16_t* path, const void* bytes, uint32_t count, LogBase* log);
// A header and a body, one after the other (see loadDataBufferWithHeader).
bool writeWholeFileTwoParts(const char* ansiPath, const void* bytes1, uint32_t count1, const void* bytes2,
                            uint32_t count2, LogBase* log);

// Size, existence, deletion. A file exists for these functions when it opens for reading.
uint32_t getFileSize(const char* utf8Name, LogBase* log, bool& ok);
uint32_t getFileSizeAnsi(const char* ansiName, LogBase* log, bool& ok);
uint32_t getFileSizeWide(const char16_t* name, LogBase* log, bool& ok);
bool fileExists(const char* utf8Name, LogBase* log);
bool fileExistsAnsi(const char* ansiName, LogBase* log);
bool fileExistsWide(const char16_t* name, LogBase* log);
bool deleteFile(const char* utf8Name, LogBase* log);
bool deleteFileAnsi(const char* ansiName, LogBase* log);

// Directories. Paths may use '/' or '\' as separators.
bool getCurrentDirectory(XString& out);
bool setCurrentDirectory(XString& path);
bool createDirectory(XString& path);
// Makes sure `component` (one name, no separator or ':') is a directory below the current
// directory, creating it when missing.
bool enterOrCreateDirectory(const char* component, LogBase* log);
// Creates every missing directory of `utf8Path` (at most 799 bytes). True when all exist.
bool createDirectoryPath(const char* utf8Path, LogBase* log);
bool ensureDirectoryPath(const char* utf8Path, LogBase* log);
// Creates the directories that the file path `utf8FilePath` (at most 799 bytes) needs.
bool ensureFileDirectories(const char* utf8FilePath, LogBase* log);
