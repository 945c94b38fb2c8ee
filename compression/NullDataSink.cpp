// NullDataSink.cpp: counting without keeping.
#include "compression/NullDataSink.h"

NullDataSink::~NullDataSink() = default;

// Always succeeds and counts all n bytes; data may be null.
bool NullDataSink::write(const void* data, uint32_t n) {
    noteBytesWritten(n);
    return true;
}

// Room never runs out for this sink.
bool NullDataSink::room(uint32_t* out) {
    if (out != nullptr) *out = kUnlimitedRoom;
    return true;
}
