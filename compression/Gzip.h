// Gzip.h: decoding one gzip member (RFC 1952) held whole in memory.
//
// The HTTP connection calls it for response bodies that begin with the gzip magic. The header
// is checked and its optional fields skipped (the file name and comment are logged), the deflate
// data goes through InflateState2 into a sink over the output buffer, and the trailer is
// checked: the member is good only when the deflate stream is complete, ends where the trailer
// begins, and its output has the trailer's CRC-32 and length.
//
// The trailer's length (ISIZE) is only a hint for the first reservation of the output, and a
// capped one, since it comes from the network: a small member that claims gigabytes reserves
// little, and the output grows as data really arrives. It also bounds the output, which a good
// member never passes.
#pragma once

class DataBuffer;
class LogBase;

class Gzip {
public:
    Gzip() = default;
    Gzip(const Gzip&) = delete;
    Gzip& operator=(const Gzip&) = delete;
    virtual ~Gzip() = default;

    // `out` is emptied and receives the decompressed bytes; true only for a whole, intact
    // member. On failure `out` keeps what was decoded before the fault, and the log says why.
    // A second member after the first is not read: the data must end with the first trailer.
    bool decompress(const DataBuffer& in, DataBuffer& out, LogBase& log);
};
