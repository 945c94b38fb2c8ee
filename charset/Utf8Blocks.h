// Utf8Blocks.h: UTF-8 to and from UTF-16LE over whole blocks, for the conversion legs.
//
// The one-character UTF-8 coder holds a character in one UTF-16 unit, so it knows nothing above
// U+FFFF, and calling it once per character costs more than the conversion itself on a long
// text. These loops read and write exactly what the coder does, character by character, and in
// addition turn four-byte sequences into surrogate pairs and pairs back into four bytes; a
// surrogate without its partner has no UTF-8 form and is written as U+FFFD.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "charset/LegOutput.h"

namespace utf8blocks {

// Writes a unit little-endian at `to` and returns the position after it.
inline unsigned char* storeUnit(unsigned char* to, uint32_t unit) {
    to[0] = static_cast<unsigned char>(unit);
    to[1] = static_cast<unsigned char>(unit >> 8);
    return to + 2;
}

// Writes a packed UTF-8 form (the bytes from the lowest, their count in the top byte; 0 writes
// nothing). Four bytes are stored, so the room at `to` must allow for one more than is kept.
inline unsigned char* storeForm(unsigned char* to, uint32_t form) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &form, 4);
    } else {
        to[0] = static_cast<unsigned char>(form);
        to[1] = static_cast<unsigned char>(form >> 8);
        to[2] = static_cast<unsigned char>(form >> 16);
    }
    return to + (form >> 24);
}

// One UTF-8 character: its code point and length, or length 0 when the byte it starts at
// begins no character (that byte alone is skipped).
struct Utf8Char {
    uint32_t codePoint;
    int length;
};

// The character at `at` (`end` bounds the read).
Utf8Char readChar(const unsigned char* at, const unsigned char* end);
// Writes a code point, a unit or a character above U+FFFF, as 1-4 bytes; room for 4 is needed.
unsigned char* storeChar(unsigned char* to, uint32_t codePoint);

// The result of a decode loop that runs its steps from some position while a step starts before
// `stop`, reading ahead up to the true end, and writes units where the caller has room for two
// bytes per input byte up to `stop` + 3 (a step never writes more units than it reads bytes).
// Stopping at a step boundary lets a long text go in chunks with exactly the result of one pass.
struct Span {
    const unsigned char* next;  // where the next step starts
    unsigned char* to;          // the end of what was written
    bool complete;              // no byte was dropped
};

// UTF-8 to UTF-16LE; bytes that start no character are skipped, so the span is always complete.
Span decode(const unsigned char* at, const unsigned char* stop, const unsigned char* end, unsigned char* to);

// `count` UTF-16LE units to UTF-8, appended through `out`; false when the output cannot grow.
bool encode(const unsigned char* units, uint32_t count, LegOutput& out);

}  // namespace utf8blocks
