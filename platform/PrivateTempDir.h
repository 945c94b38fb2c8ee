// PrivateTempDir.h: the process's own temporary directory.
//
// Temporary file names are made inside one directory that only this user can enter: mkdtemp
// under $TMPDIR (else /tmp), mode 0700, made on first use and shared by all threads. Other users
// can then neither guess nor plant names there. Files in it are created 0600 and never through a
// symbolic link. The directory is removed at exit when it is empty again.
#pragma once
#include <string>

#include "platform/PosixFiles.h"

namespace platform {

// The directory's path, without a trailing '/'. False, with the last error set, when it could
// not be made; a later call tries again.
bool privateTempDir(std::string& path);

// True when `path` names an entry directly inside the private directory (compared as text, the
// way the library builds such names). Never makes the directory.
bool isInPrivateTempDir(const char* path);

// Creates a new file in the private directory: O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600.
FileHandle createPrivateFile(const char* path);

}  // namespace platform
