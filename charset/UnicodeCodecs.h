// UnicodeCodecs.h: conversions between the Unicode encoding forms that the conversion hub
// needs besides its table-driven legs.
//
// UTF-8 to and from 32-bit code points (code pages 65005 UTF-32LE and 65006 UTF-32BE), UTF-7
// (code page 65000, RFC 2152) to and from UTF-16LE, the UTF-8 legality tests (of one sequence
// and of a whole text), and the one process-wide UTF-8 one-character coder. Every conversion
// works on whole buffers, appends to its output and never clears it; output written before a
// failure stays. Nothing here logs or locks.
#pragma once
#include <cstdint>

class DataBuffer;
class EncodingUtf8;

// True when the `length` bytes (1 to 4) form one legal UTF-8 sequence. Encoded surrogates
// (ED A0 80 to ED BF BF) count as legal.
bool isLegalUtf8(const unsigned char* bytes, int32_t length);

// True when the `count` bytes are UTF-8 text as RFC 3629 defines it: every sequence whole, none
// overlong, no encoded surrogate and nothing past U+10FFFF. No bytes at all are well formed.
bool isWellFormedUtf8(const unsigned char* bytes, uint32_t count);

// UTF-8 to 32-bit code points, least or most significant byte first. False when a sequence
// was illegal or cut short; the conversion stops there.
bool utf8ToUtf32LE(const DataBuffer& in, DataBuffer& out);
bool utf8ToUtf32BE(const DataBuffer& in, DataBuffer& out);

// 32-bit little-endian code points to UTF-8. Surrogates and values above U+10FFFF, which
// have no UTF-8 form, become U+FFFD. False only for an input of 1 to 3 bytes; bytes beyond
// the last whole group of four are ignored.
bool utf32ToUtf8(const DataBuffer& in, DataBuffer& out);

// UTF-16LE to UTF-7 with only the strict direct characters written as themselves; a leading
// byte-order mark is dropped and a trailing odd byte ignored. False only when the output
// could not grow.
bool utf16ToUtf7(const DataBuffer& in, DataBuffer& out);

// UTF-7 to UTF-16LE. Decodes everything it can and returns false when the input broke a
// UTF-7 rule (empty or unit-less run, non-zero pad bits, a byte above 0x7F).
bool utf7ToUtf16(const DataBuffer& in, DataBuffer& out);

// The process-wide UTF-8 coder that the conversion legs share; it has no state.
EncodingUtf8& globalUtf8Coder();
// Makes the coder exist before the first conversion; runs when the library is loaded.
void initGlobalUtf8Coder();
