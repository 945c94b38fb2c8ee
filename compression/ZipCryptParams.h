// ZipCryptParams.h: the encryption settings that pipelines, stages and the zip entry code share.
//
// Method 0 is none or traditional PKWARE (then the PKWARE flag decides), 4 is WinZip AES, any
// other value the id of the library's own cipher encryption. The password is wiped whenever it
// is replaced and when the holder is destroyed.
#pragma once
#include <cstdint>

#include "core/StringBuffer.h"

class ZipCryptParams {
public:
    ZipCryptParams();
    ZipCryptParams(const ZipCryptParams&) = delete;
    ZipCryptParams& operator=(const ZipCryptParams&) = delete;
    virtual ~ZipCryptParams();

    // Copies the four integers and the password.
    void copyFrom(const ZipCryptParams& other);
    void setPassword(const char* text);

    int32_t m_encryptionMethod = 0;
    int32_t m_aesKeyLength = 0;
    StringBuffer m_password;
    int32_t m_pkwareFlag = 0;
    uint32_t m_checkValue = 0;

private:
    void wipePassword();
};
