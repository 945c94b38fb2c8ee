// CrcProcessor.h: the pass-through stage that computes the CRC-32 of what flows through it.
#pragma once
#include "compression/DataProcessor.h"
#include "core/ZipCRC.h"

// A pass-through stage that folds each byte it reads into a running CRC-32 through onBytesRead;
// begin restarts both the passing and the CRC, and only finish stores the value getCrc returns,
// which is zero until then.
class CrcProcessor : public DataProcessor {
public:
    CrcProcessor();
    ~CrcProcessor() override;

    uint32_t totalWritten() override;
    uint32_t pendingCount() override;
    const char* typeName() override;
    void begin() override;
    void finish() override;
    int step() override;

    int stepFromSource() { return passFromSource(); }
    int stepFromRing() { return passFromRing(); }

    uint32_t getCrc() const { return m_crc; }
    uint32_t getBytesOut() const { return m_bytesOut; }

protected:
    void onBytesRead(const uint8_t* bytes, uint32_t n) override;

private:
    uint32_t m_crc = 0;
    ZipCRC m_zipCrc;
};
