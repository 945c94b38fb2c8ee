// AccountDataFile.h: the account names that have had their promotional bookmark.
//
// The file ("quillmarkDat.dat" in the data directory) holds one line per name, in the order the
// names were added, each line ending CR LF: the name's ANSI text in the compressed-string form of
// RkCrypt2 with its default settings (base64, so a line holds no blank and no break). A name
// matches a line when it equals the decoded line with ASCII letter case ignored.
#pragma once

#include <string>

#include "core/ClsStringArray.h"

class AccountDataFile {
public:
    // Loads the file's lines; a file that is missing or unreadable gives none.
    explicit AccountDataFile(const std::string& path);
    AccountDataFile(const AccountDataFile&) = delete;
    AccountDataFile& operator=(const AccountDataFile&) = delete;
    virtual ~AccountDataFile() = default;

    // Whether some line decodes to `ansiName` (ASCII case ignored). Every line is decoded.
    bool holds(const char* ansiName);
    // Appends the name's line and rewrites the file whole (mode 0600 when new). False when the
    // file could not be written; the line stays in the loaded list either way.
    bool add(const char* ansiName);

private:
    std::string m_path;
    ClsStringArray m_lines;
};
