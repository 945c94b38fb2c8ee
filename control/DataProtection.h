// DataProtection.h: per-user protection of small secrets kept on disk.
//
// The control stores what must not lie in the clear (a saved password) as a protected blob that
// only the same user on the same machine can open. The blob is AES-256-GCM under a per-user key:
//
//   "QMDP" | version 1 | 12-byte random nonce | ciphertext | 16-byte tag
//
// with the five header bytes authenticated along with the text. The key is 32 random bytes in
// $XDG_CONFIG_HOME/quillmark/protect.key (else ~/.config/quillmark/protect.key), made on the first
// protection: the directory 0700, the file 0600. A key file of the wrong size, or one that group
// or others may access, is refused and left alone.
#pragma once

#include <string>

#include "core/DataBuffer.h"
#include "core/LogBase.h"

class DataProtection {
public:
    // `blob` receives the protected form of `plain`, its old content replaced. Makes the key
    // file when there is none. False, with `blob` as it was, when no key can be had.
    static bool protectBytes(const DataBuffer& plain, DataBuffer& blob, LogBase& log);

    // `plain` receives the bytes protected in `blob`, its old content replaced. False, with
    // `plain` as it was, for anything that is not a blob made under this user's key: too short,
    // another format or version, damaged, or made under another key. Never makes a key.
    static bool unprotectBytes(const DataBuffer& blob, DataBuffer& plain, LogBase& log);

    // The key file's path for the current settings; empty when neither XDG_CONFIG_HOME nor a
    // home directory is known.
    static std::string keyFilePath();
};
