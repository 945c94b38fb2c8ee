// PosixFiles.h: the POSIX file layer under the library's file and directory functions.
//
// Names are UTF-8 paths handed straight to the system. Every call that fails records its errno
// as the thread's last error (LastError.h) before anything else can change errno, so callers log
// the reason afterwards. Descriptors are opened close-on-exec, and only regular files are ever
// opened as files: a directory, FIFO or device fails to open, with EISDIR for a directory and
// EINVAL for the others.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

// Opens a regular file with open(2) `flags` (O_CLOEXEC is always added); `permissions` is the
// mode of a file that O_CREAT makes.
FileHandle openRegularFile(const char* path, int flags, unsigned permissions);
FileHandle openFileForReading(const char* path);
// Creates the file or truncates the existing one. In the private temporary directory the file
// is made 0600 and a symbolic link in its place is not followed.
FileHandle openFileForWriting(const char* path);
bool closeFile(FileHandle handle);

bool fileSize(FileHandle handle, uint64_t& size);
// Both read until `count` bytes or the end of the file and return the count read, -1 on error.
int64_t readFully(FileHandle handle, void* buffer, size_t count);
int64_t readFullyAt(FileHandle handle, uint64_t offset, void* buffer, size_t count);
// Writes all `count` bytes, across short writes and interruptions.
bool writeFully(FileHandle handle, const void* bytes, size_t count);

bool removeFile(const char* path);
bool makeDirectory(const char* path);
// True when `path` names a directory (after following links); errno is not recorded.
bool isDirectory(const char* path);
bool currentDirectory(std::string& path);
bool changeDirectory(const char* path);

}  // namespace platform
