// LastLoginFile.h: the account name and password of the last successful login.
//
// The file ("lastLogin.txt" in the data directory) has two lines, each ending CR LF: the account
// name (ANSI) and the password's ANSI bytes protected for this user (DataProtection.h), in base64
// on one line. A second line that does not decode and unprotect is a file of the earlier form,
// which held the password itself, and is read as that. The password is never written in the
// clear: when it cannot be protected, the second line stays empty.
#pragma once

#include <string>

class LogBase;
class StringBuffer;

class LastLoginFile {
public:
    // Replaces the file whole (mode 0600 when new). False when it could not be written.
    static bool write(const std::string& path, const StringBuffer& account, const StringBuffer& password, LogBase& log);
    // `account` and `password` are emptied and receive lines 0 and 1 (a missing line leaves its
    // target empty). False, both untouched, when the file cannot be read.
    static bool read(const std::string& path, StringBuffer& account, StringBuffer& password, LogBase& log);
};
