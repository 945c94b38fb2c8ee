// IStream.h: the byte stream that persistence reads an object's state from and writes it to.
//
// Only the part of the classic interface that persistence needs is declared: Read and Write of
// ISequentialStream, then Seek and SetSize, in that order. Positions are 64-bit numbers.
#pragma once
#include "platform/com/IUnknown.h"

inline constexpr IID IID_ISequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

class ISequentialStream : public IUnknown {
public:
    // S_OK when all `count` bytes were read, S_FALSE when the stream ended first; `*done`
    // (may be null) receives the count read.
    virtual HRESULT Read(void* bytes, ULONG count, ULONG* done) = 0;
    virtual HRESULT Write(const void* bytes, ULONG count, ULONG* done) = 0;

protected:
    ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
public:
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;

protected:
    ~IStream() = default;
};
