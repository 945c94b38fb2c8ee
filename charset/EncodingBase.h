// EncodingBase.h: the interface of a one-character coder between a byte coding and UTF-16.
//
// The table-driven conversion legs walk their input one character at a time through a coder.
// A coder holds no data (any shift state lives in the caller's ConvertState), so one instance
// serves every thread. The base bodies do nothing; EncodingUtf8 is the only coder in use.
#pragma once
#include <cstdint>

class ConvertState;
class DataBuffer;

class EncodingBase {
public:
    // decodeChar results besides a positive byte count.
    static constexpr int32_t kInvalidSequence = -1;     // the leading bytes are not a character
    static constexpr int32_t kIncompleteSequence = -2;  // the bytes end inside a character
    // encodeChar result when the unit has no form in this coding (or the output cannot grow).
    static constexpr int32_t kUnrepresentable = -1;

    EncodingBase() = default;
    virtual ~EncodingBase();

    // Decodes the character at the start of `bytes` (`count` of them available) into `unit`
    // and returns the number of bytes it used, or one of the negative results above.
    virtual int32_t decodeChar(ConvertState& state, const unsigned char* bytes, int32_t count, uint16_t& unit) const;
    // Appends the coding of `unit` to `out` and returns the number of bytes appended.
    virtual int32_t encodeChar(ConvertState& state, uint16_t unit, DataBuffer& out) const;
    // True when a character may take more than one byte.
    virtual bool isMultiByte() const;
};
