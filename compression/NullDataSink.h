// NullDataSink.h: a DataSink that counts and discards, for passes that only want a CRC or a size.
#pragma once
#include "compression/DataSink.h"

class NullDataSink : public DataSink {
public:
    NullDataSink() = default;
    ~NullDataSink() override;

    // Counts n bytes; the data pointer is never looked at, so it may be null.
    bool write(const void* data, uint32_t n) override;
    bool room(uint32_t* out) override;
};
