// DataDirectory.h: the component's per-user data directory and its private files.
//
// The directory is $QUILLMARK_DATA_DIR, else $XDG_DATA_HOME/Fenwold/, else
// ~/.local/share/Fenwold/ (relative XDG values are ignored, as the base-directory rules say). It
// holds the last-login file and the account data file. The directory is made 0700 and the
// files 0600: one of them carries a protected password, and neither is anyone else's business.
#pragma once

#include <cstdint>
#include <string>

class LogBase;

class DataDirectory {
public:
    static constexpr const char* kLastLoginFile = "lastLogin.txt";
    static constexpr const char* kAccountDataFile = "quillmarkDat.dat";

    // The directory with a final '/', for the current settings; empty when neither setting nor
    // a home directory is known.
    static std::string path();
    // path() followed by `name`; empty when path() is.
    static std::string filePath(const char* name);

    // Makes sure the directory exists: missing parents are created, the directory itself 0700.
    static bool ensure(LogBase* log);

    // Creates the file empty with mode 0600 when it does not exist yet, so that a whole-file
    // replacement (which keeps the mode of the file it replaces) stays private too.
    static bool preparePrivateFile(const std::string& filePath);
    // Replaces the file whole with the bytes, mode 0600 for a new file.
    static bool writePrivateFile(const std::string& filePath, const void* bytes, uint32_t count, LogBase* log);

};
