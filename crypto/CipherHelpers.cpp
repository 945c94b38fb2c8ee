// CipherHelpers.cpp: cipher choice, the extra padding layer and the file round trips.
#include "crypto/CipherHelpers.h"

#include <memory>

#include "core/FileFunctions.h"
#include "crypto/BlowFish.h"
#include "crypto/Rijndael2.h"
#include "crypto/TwoFish.h"

namespace {

std::unique_ptr<SymmetricAlgorithm2> makeCipher(int algorithmId, int keyBits, const char* passPhrase) {
    std::unique_ptr<SymmetricAlgorithm2> cipher;
    // 1 and 2 pick AES and Twofish; every other id, 0 and negatives included, falls to Blowfish,
    // whose setModeCbc changes nothing.
    if (algorithmId == 1) cipher = std::make_unique<Rijndael2>();
    else if (algorithmId == 2) cipher = std::make_unique<TwoFish>();
    else cipher = std::make_unique<BlowFish>();
    cipher->setKeyLength(keyBits);
    cipher->setModeCbc();
    cipher->setPassPhrase(passPhrase);
    return cipher;
}

// `out` takes the result's block, its previous content replaced.
bool handOver(DataBuffer* result, DataBuffer& out) {
    if (result == nullptr) return false;
    // Moves the result's storage into out, then deletes the emptied result object; a null result
    // returns false with out untouched.
    out.takeFromOrClear(result);
    delete result;
    return true;
}

using BytesFunction = bool (*)(int, int, const char*, const uint8_t*, uint32_t, DataBuffer&);

bool transformFile(BytesFunction transform, int algorithmId, int keyBits, const char* passPhrase, const char* inPath,
                   const char* outPath, LogBase* log) {
    DataBuffer input;
    if (!loadDataBufferFromFile(input, inPath, log)) return false;
    DataBuffer output;
    // An empty input file skips the cipher and writes an empty output file.
    if (input.getSize() != 0 &&
        !transform(algorithmId, keyBits, passPhrase, input.getData(), input.getSize(), output))
        return false;
    return writeWholeFileBuffer(outPath, output, log);
}

}  // namespace

bool encryptBytesWithCipher(int algorithmId, int keyBits, const char* passPhrase, const uint8_t* data, uint32_t length,
                            DataBuffer& out) {
    // Empty input succeeds with out cleared before the pass phrase or data pointer is checked.
    if (length == 0) {
        out.clear();
        return true;
    }
    if (passPhrase == nullptr || data == nullptr) return false;
    // A fresh cipher per call, so no key state carries between calls.
    std::unique_ptr<SymmetricAlgorithm2> cipher = makeCipher(algorithmId, keyBits, passPhrase);
    DataBuffer padded;
    // The first padding layer; the cipher pads this again, so 20 bytes become 32 here and 48 after
    // encryptBuffer.
    if (!padded.appendExact(data, length) || !padded.addPadding(0)) return false;
    return handOver(cipher->encryptBuffer(padded), out);
}

bool decryptBytesWithCipher(int algorithmId, int keyBits, const char* passPhrase, const uint8_t* data, uint32_t length,
                            DataBuffer& out) {
    if (length == 0) {
        out.clear();
        return true;
    }
    if (passPhrase == nullptr || data == nullptr) return false;
    std::unique_ptr<SymmetricAlgorithm2> cipher = makeCipher(algorithmId, keyBits, passPhrase);
    DataBuffer input;  // read in place: the ciphers never write their input
    // Borrowing avoids a copy of the caller's data.
    input.borrowData(const_cast<uint8_t*>(data), length);
    // decryptBuffer removes the cipher's own padding layer; the next removal takes off the layer
    // encryptBytesWithCipher added first.
    DataBuffer* result = cipher->decryptBuffer(input);
    // The second padding removal, like the first, never drops more than the buffer holds.
    if (result != nullptr) result->removePadding(0);
    return handOver(result, out);
}

bool encryptFileWithCipher(int algorithmId, int keyBits, const char* passPhrase, const char* inPath,
                           const char* outPath, LogBase* log) {
    // Both file functions share the read, transform and write path, differing only in the bytes
    // function passed.
    return transformFile(encryptBytesWithCipher, algorithmId, keyBits, passPhrase, inPath, outPath, log);
}

bool decryptFileWithCipher(int algorithmId, int keyBits, const char* passPhrase, const char* inPath,
                           const char* outPath, LogBase* log) {
    return transformFile(decryptBytesWithCipher, algorithmId, keyBits, passPhrase, inPath, outPath, log);
}
