// CipherHelpers.h: whole-buffer and whole-file encryption with a cipher chosen by number:
// 1 AES, 2 Twofish, any other value Blowfish (id 0 included, in both directions).
//
// Encryption pads the bytes (16-byte scheme 0) before the cipher pads them again, so the output
// is 16 x (floor(L / 16) + 2) bytes for every cipher; decryption removes both paddings. A wrong
// pass phrase is not detected. On failure `out` keeps its content and no output file is written;
// output files are replaced whole, so a failed write (a full disk) leaves the old file as it was.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"

class LogBase;

bool encryptBytesWithCipher(int algorithmId, int keyBits, const char* passPhrase, const uint8_t* data, uint32_t length,
                            DataBuffer& out);
bool decryptBytesWithCipher(int algorithmId, int keyBits, const char* passPhrase, const uint8_t* data, uint32_t length,
                            DataBuffer& out);
// Paths are UTF-8; the log receives the file functions' messages.
bool encryptFileWithCipher(int algorithmId, int keyBits, const char* passPhrase, const char* inPath,
                           const char* outPath, LogBase* log);
bool decryptFileWithCipher(int algorithmId, int keyBits, const char* passPhrase, const char* inPath,
                           const char* outPath, LogBase* log);
