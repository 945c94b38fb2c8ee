// TolvaneBzip2.h: the compressed buffer format, a bzip2 stream behind an 8-byte header.
//
// Layout (little-endian): the magic E1 A7 94 B3, the uncompressed length as 32 bits, then one
// bzip2 stream made with 300,000-byte blocks. Empty data is stored as an empty buffer. The
// compressed-string text, the code-page tables and the bucket-file cache bodies all use this
// format. The stored length only bounds the output when decompressing; it is never trusted as an
// allocation size, so a hostile header cannot make us reserve memory the stream does not fill.
#pragma once

#include "core/DataBuffer.h"

class TolvaneBzip2 {
public:
    TolvaneBzip2() = default;
    virtual ~TolvaneBzip2() = default;

    // `out` receives the compressed buffer of `in`; it is left empty for empty input and when
    // libbzip2 or the memory for the output fails.
    void compress(const DataBuffer& in, DataBuffer& out);

    // `out` receives the uncompressed bytes. False when `in` is not a compressed buffer (then
    // `out` is untouched) or its stream does not decode within the stored length + 20 bytes
    // (then `out` is empty).
    bool decompress(const DataBuffer& in, DataBuffer& out);

private:
    void compressInto(const DataBuffer& in, DataBuffer& out);
    bool decompressInto(const DataBuffer& in, DataBuffer& out);
};
