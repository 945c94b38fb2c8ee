// ZeeStream.h: the stream through which the deflate compressor is driven.
//
// The caller sets the input and output areas, calls deflate, and finds them advanced. There is
// no stream header: the first bits written are those of the first block.
#pragma once
#include <cstdint>

class ZeeDeflateState;

class ZeeStream {
public:
    static constexpr int kBusy = 113;
    static constexpr int kFinishing = 666;

    explicit ZeeStream(int level);
    ZeeStream(const ZeeStream&) = delete;
    ZeeStream& operator=(const ZeeStream&) = delete;
    virtual ~ZeeStream();

    void setLevel(int level);
    // Compresses from the input area into the output area. *streamEnd (when given) becomes true
    // once finish is set and the whole stream has reached the output area. False for a call
    // that can make no progress or is inconsistent.
    bool deflate(bool finish, bool* streamEnd);

    int m_status = kBusy;
    ZeeDeflateState* m_state = nullptr;
    const uint8_t* m_nextIn = nullptr;
    uint32_t m_availIn = 0;
    uint64_t m_totalIn = 0;
    uint8_t* m_nextOut = nullptr;
    uint32_t m_availOut = 0;
    uint64_t m_totalOut = 0;

private:
    bool argumentsConsistent(bool finish) const;
};
