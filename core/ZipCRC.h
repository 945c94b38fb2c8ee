// ZipCRC.h: the CRC-32 of zip, gzip and PNG (reflected polynomial 0xEDB88320).
//
// The deflate and pass-through stages fold each piece into a running value (beginCrc,
// updateCrc, endCrc); HashMap and the bucket-file cache want the CRC of one buffer at once
// (crcOfBuffer), which can also tell text from binary for the deflate header's data-type field.
// The lookup tables are process-wide, built on the first construction and never freed.
#pragma once
#include <cstdint>

class ZipCRC {
public:
    ZipCRC();
    virtual ~ZipCRC();

    void beginCrc();
    // Null bytes leave the running value as it is.
    void updateCrc(const unsigned char* bytes, uint32_t count);
    uint32_t endCrc();

    // The CRC-32 of the bytes (0 for none), independent of the running value. With `textFlag`
    // it also stores 1 when the bytes look binary (more than a quarter as many bytes of 0-6 or
    // 128-255 as of 7-127), else 0.
    uint32_t crcOfBuffer(const unsigned char* bytes, uint32_t count, uint16_t* textFlag = nullptr);

private:
    uint32_t m_crcValue;
};
