// ReplacementFile.h: writes a whole file so that it replaces the old one in a single step.
//
// The bytes go to a new staging file beside the target, which is renamed over the target only
// once everything has been written and closed. A write that fails part way (a full disk, a
// vanished directory, a file-size limit) therefore leaves the old file exactly as it was, and
// readers never see a half-written file. The staging file is removed on every failure path,
// including destruction without commit.
//
// The replacement keeps the old file's permission bits; a link to the target is followed, so
// the file it points to is replaced and the link stays. A target that exists but is not a
// regular file is refused (EISDIR for a directory, EINVAL for others).
#pragma once
#include <cstddef>
#include <string>

#include "platform/PosixFiles.h"

namespace platform {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Creates the staging file for `path`. False, with the last error set, when that fails.
    bool open(const char* path);
    bool write(const void* bytes, size_t count);
    // Closes the staging file and renames it over the target.
    bool commit();
    // Drops the staging file; the target is untouched.
    void discard();

private:
    bool resolveTarget(const char* path, unsigned& permissions, bool& keepPermissions);
    bool createStaging(unsigned permissions);

    FileHandle m_handle = kInvalidFileHandle;
    std::string m_target;
    std::string m_staging;
};

}  // namespace platform
