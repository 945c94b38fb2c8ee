// CipherSettingsRecord.h: the settings a cipher writes and reads back: algorithm, mode and key
// length, behind the library's name.
#pragma once
#include <cstdint>
#include <cstring>

struct CipherSettingsRecord {
    uint32_t leading = 0;  // left as it is by writeSettings
    char name[8] = {};     // "tolvane", NUL-terminated
    uint8_t algorithmId = 0;  // 1 AES, 2 Blowfish, 3 Twofish
    uint8_t mode = 0;         // written 0; read back, 1 selects ECB and any other value CBC
    uint8_t one = 0;          // written 1
    uint8_t zero = 0;         // written 0
    int32_t reserved1 = 0;    // written 0
    int32_t keyLength = 0;    // in bits
    int32_t reserved2 = 0;    // written 0

    // What every cipher writes: the library's name, its algorithm and key length, mode 0 and the
    // fixed fields; `leading` is left as it is.
    void describe(uint8_t algorithm, int32_t keyBits) {
        std::memcpy(name, "tolvane", 8);
        algorithmId = algorithm;
        mode = 0;
        one = 1;
        zero = 0;
        reserved1 = 0;
        keyLength = keyBits;
        reserved2 = 0;
    }
};
