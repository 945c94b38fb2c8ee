// Korean.h: ISO-2022-KR (code page 50225, RFC 1557) to and from EUC-KR (code page 949).
//
// The conversion hub has no table for the seven-bit form, so it runs text through EUC-KR and
// lets this class add or remove the shifts. The two forms carry the same KS C 5601 pairs: SO
// and SI bracket the two-byte runs of ISO-2022-KR, whose bytes are the EUC-KR bytes less 0x80.
// Stateless; the hub creates one on the stack for each conversion. Bytes that cannot be
// converted are dropped, and a conversion that dropped any reports false, so that the hub can
// tell its caller that text was lost; escape sequences and shifts are not text.
#pragma once
#include <cstdint>

class DataBuffer;

class Korean {
public:
    Korean() = default;
    virtual ~Korean();

    // Appends the EUC-KR form. The designator ESC $ ) C is consumed, any other ESC dropped; a
    // shifted pair cut off by the end of the input is dropped, and only that makes it false.
    bool iso2022ToEucKr(const unsigned char* bytes, uint32_t count, DataBuffer& out);
    // Appends the ISO-2022-KR form: the designator first, SO/SI around each two-byte run, and
    // SI at the end when the text ends in a run. The form is seven-bit, so what has no KS C 5601
    // form is dropped: code page 949's extension pairs (a byte outside 0xA1-0xFE), its single
    // bytes 0x80 and 0xFF, and a lead byte without a trail (at the very end, too). False when
    // anything was dropped.
    bool eucKrToIso2022(const unsigned char* bytes, uint32_t count, DataBuffer& out);
};
