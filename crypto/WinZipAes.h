// WinZipAes.h: the data of one zip entry in the WinZip AES format (AE encryption).
//
// An entry body is salt (8, 12 or 16 bytes for strength 1, 2, 3), a 2-byte password verifier,
// the AES-CTR encrypted data and a 10-byte authentication code (HMAC-SHA1 over the encrypted
// data). Strengths may also be given as key sizes in bits (128, 192, 256).
//
// The salt comes from the kernel's generator (RandomBytes), so no two entries share a
// keystream. The verifier and the code are compared in constant time; a body whose code does
// not match leaves `out` empty, so unauthenticated plain text never reaches the caller. A write
// that fails or a source that fails to read makes the operation fail. No data: create one on
// the stack around each use.
#pragma once
#include <cstdint>

class DataBuffer;
class DataSource;
class LogBase;
class Output;
class StringBuffer;

class WinZipAes {
public:
    virtual ~WinZipAes();

    bool decryptEntryBytes(const uint8_t* data, uint32_t length, const StringBuffer& password, int strength,
                           DataBuffer& out, LogBase& log, bool& badPassword, bool& badCode);
    bool decryptEntry(const DataBuffer& in, const StringBuffer& password, int strength, DataBuffer& out,
                      LogBase& log, bool& badPassword, bool& badCode);

    // bytesRead counts the plain bytes taken from the source.
    bool encryptStream(DataSource& source, const StringBuffer& password, int strength, Output& out, LogBase& log,
                       int64_t& bytesRead);
    // A file that cannot be opened gives false without a message.
    bool encryptFile(const char* path, const StringBuffer& password, int strength, Output& out, LogBase& log,
                     int64_t& bytesRead);
    bool encryptMemory(const uint8_t* data, uint32_t length, const StringBuffer& password, int strength,
                       Output& out, LogBase& log);

    // 20, 24 or 28 bytes of salt, verifier and code.
    static int overheadSize(int strength);

private:
    // Salt and verifier written, ctx keyed; false (after logging) otherwise.
    bool beginEntry(const StringBuffer& password, int strength, Output& out, LogBase& log, class WinZipAesContext& ctx);
    bool writePiece(Output& out, const uint8_t* data, uint32_t length, LogBase& log);
};
