// ZipDecodeProcessor.h: the pass-through stage that removes traditional zip encryption.
//
// Each byte is decrypted exactly once, in order, just before it is written to the sink, because
// the keys advance with every byte.
#pragma once
#include "compression/DataProcessor.h"

class PwdProtect;

class ZipDecodeProcessor : public DataProcessor {
public:
    ZipDecodeProcessor();
    ~ZipDecodeProcessor() override;

    uint32_t totalWritten() override;
    uint32_t pendingCount() override;
    const char* typeName() override;
    void begin() override;
    int step() override;

    int stepFromSource() { return passFromSource(); }
    int stepFromRing() { return passFromRing(); }

    // The decryptor stays the caller's; null passes the bytes unchanged.
    void setDecryptor(PwdProtect* decryptor) { m_decryptor = decryptor; }
    uint32_t getBytesOut() const { return m_bytesOut; }

protected:
    void onBytesPassing(uint8_t* bytes, uint32_t n, bool fromRing) override;

private:
    PwdProtect* m_decryptor = nullptr;
};
