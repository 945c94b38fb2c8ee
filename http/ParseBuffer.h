// ParseBuffer.h: the socket's staging block for bytes received ahead of their use.
//
// TolvaneSocket owns one and empties it on every connect and close. Nothing in the library fills
// it yet: the byte-at-a-time header and line reads consume nothing beyond what they return, so
// no bytes ever need staging. The block always has a 0 byte after its content.
#pragma once

class ParseBuffer {
public:
    static constexpr int kCapacity = 32000;
    static constexpr int kLimit = 100000;

    ParseBuffer();
    ParseBuffer(const ParseBuffer&) = delete;
    ParseBuffer& operator=(const ParseBuffer&) = delete;
    virtual ~ParseBuffer();

    int getLength() const { return m_length; }
    const unsigned char* getData() const { return m_data; }

    // Moves the bytes from position n to the front; n at or past the length empties the buffer.
    void dropFront(int n);
    void clear();

private:
    unsigned char* m_data;
    int m_length;
    // Part of the block's documented layout. Nothing fills the block, so no write ever has to
    // be checked against its size or the growth limit: both are set once and never read.
    [[maybe_unused]] int m_capacity;
    [[maybe_unused]] int m_limit;
};
