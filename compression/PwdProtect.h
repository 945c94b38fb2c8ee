// PwdProtect.h: the traditional zip password encryption (three 32-bit keys driven by the CRC-32
// byte rule, with a 12-byte encryption header in front of the entry data).
//
// One object carries the key state from the header into the entry data, so header and data of
// an entry go through the same object, in order. The deflate stage writes the header and
// encrypts; the decode stage and the zip reader check the header and decrypt. The password and
// the keys are wiped when the object is destroyed.
#pragma once
#include <cstdint>

#include "core/StringBuffer.h"

class PwdProtect {
public:
    PwdProtect();
    PwdProtect(const PwdProtect&) = delete;
    PwdProtect& operator=(const PwdProtect&) = delete;
    virtual ~PwdProtect();

    // The password becomes a copy of text (null: empty).
    void setPassword(const char* text);
    // Starts the keys from their fixed values and folds the password into them.
    void initKeys();
    void updateKeys(uint8_t b);
    uint8_t keystreamByte() const;
    void encryptByte(uint8_t& b);
    void decryptByte(uint8_t& b);
    void encryptBytes(uint8_t* data, uint32_t n);
    void decryptBytes(uint8_t* data, uint32_t n);

    // Writes a fresh encrypted header whose last two plain bytes are the top bytes of checkValue
    // and leaves the keys ready for the entry data.
    void makeHeader(uint32_t checkValue, uint8_t out[12]);
    // Decrypts a copy of header and tests its last byte: against bits 8-15 of fileTime when
    // timeFlag is set, else against bits 24-31 of crc. The keys advance either way.
    bool checkHeader(const uint8_t header[12], uint32_t fileTime, uint32_t crc, bool timeFlag);

    uint32_t getKey(int i) const { return m_keys[i]; }

private:
    void wipePassword();

    uint32_t m_keys[3] = {0, 0, 0};
    StringBuffer m_password;
};
