// Japanese.h: ISO-2022-JP (code pages 50220, 50221 and 50222) to and from Shift_JIS (932).
//
// The conversion hub has no table for the seven-bit form, so it runs text through Shift_JIS and
// lets this class translate the escapes and the JIS X 0208 pairs arithmetically. Stateless; the
// hub creates one on the stack for each conversion. Bytes that cannot be converted are dropped
// or copied, and the conversion stops where the input ends inside a character or an escape
// sequence. A conversion that dropped a character reports false, so that the hub can tell its
// caller that text was lost; escape sequences are not text, so skipping one costs nothing.
#pragma once
#include <cstdint>

class DataBuffer;

class Japanese {
public:
    Japanese() = default;
    virtual ~Japanese();

    // Appends the Shift_JIS form. Understands ESC $ B, ESC $ @ and ESC $ ( B / @ (JIS X 0208),
    // ESC ( B and ESC ( J (one-byte), ESC ( I (JIS X 0201 katakana, written as half-width
    // katakana) and ESC $ ( D (JIS X 0212, whose pairs have no Shift_JIS form and are skipped).
    // CR and LF return to one-byte mode; other escapes are skipped. False when a JIS X 0212
    // pair was skipped or the input ended inside a pair.
    bool iso2022ToShiftJis(const unsigned char* bytes, uint32_t count, DataBuffer& out);
    // Appends the ISO-2022-JP form, seven-bit throughout: half-width katakana become their
    // full-width JIS X 0208 forms, and what has no JIS form is dropped: a lead byte without a
    // valid trail, the user-defined and IBM extension characters (leads 0xF0-0xFC), and the
    // bytes 0x80, 0xA0 and 0xFD-0xFF. Every line and the text end in one-byte mode. False when
    // anything was dropped.
    bool shiftJisToIso2022(const unsigned char* bytes, uint32_t count, DataBuffer& out);

    // Replaces the half-width katakana byte in *firstByte (0xA1-0xDF) by the lead and trail of
    // its full-width Shift_JIS form, combining the voiced or semi-voiced mark that may follow
    // when a full-width character for the pair exists. Returns how many of the following bytes
    // were used (0 or 1). A byte outside 0xA1-0xDF is left as it is, with *secondByte set to 0.
    int widenKatakana(const unsigned char* following, uint32_t followingCount, unsigned char* firstByte,
                      unsigned char* secondByte);
};
