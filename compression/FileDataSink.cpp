// FileDataSink.cpp: passes every write straight to the Output and fails for good on a short one.
#include "compression/FileDataSink.h"

#include "compression/Output.h"

FileDataSink::~FileDataSink() { m_output = nullptr; }

bool FileDataSink::write(const void* data, uint32_t n) {
    if (m_output == nullptr) return false;
    if (n == 0) return true;
    if (data == nullptr) return false;
    if (m_output->write(data, 1, n) != n) {
        // Part of the bytes may be in the output now; nothing written after them could be
        // trusted, so the sink stops here.
        m_error = 1;
        m_output = nullptr;
        return false;
    }
    noteBytesWritten(n);
    return true;
}

bool FileDataSink::room(uint32_t* out) {
    if (out != nullptr) *out = kUnlimitedRoom;
    return true;
}
