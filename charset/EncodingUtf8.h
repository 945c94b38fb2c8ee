// EncodingUtf8.h: the UTF-8 one-character coder (code page 65001) against UTF-16 units.
//
// It decodes one- to three-byte sequences only: a four-byte sequence stands for a code point
// above U+FFFF, which no single UTF-16 unit can hold, so it is reported invalid and the caller
// (the conversion hub) deals with it. Encoding writes each unit by itself, surrogates included.
// The process-wide instance is globalUtf8Coder() in UnicodeCodecs.h.
#pragma once
#include "charset/EncodingBase.h"

class EncodingUtf8 : public EncodingBase {
public:
    EncodingUtf8() = default;
    ~EncodingUtf8() override;

    int32_t decodeChar(ConvertState& state, const unsigned char* bytes, int32_t count, uint16_t& unit) const override;
    int32_t encodeChar(ConvertState& state, uint16_t unit, DataBuffer& out) const override;
    bool isMultiByte() const override;
};
