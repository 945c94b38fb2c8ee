// Gb18030Text.h: GB18030 text read through the GBK table (code page 936).
//
// GB18030 keeps GBK's one- and two-byte codes and adds four-byte ones (0x81-0xFE, 0x30-0x39,
// 0x81-0xFE, 0x30-0x39) for the rest of Unicode. Only the GBK table is built in, so such text is
// read through it with each four-byte code dropped whole: read through the table alone, a
// four-byte code would leave its two digits behind as text. A four-byte code cut off by the end of
// the text goes the same way.
#pragma once
#include <cstdint>

class DataBuffer;

// Appends the text as UTF-8 to `out`. Codes are found as the 936 table pairs bytes, so a byte
// that ends a two-byte code never starts a four-byte one; the text on either side of a dropped
// code is read apart, so no code is made of bytes from both sides. False when a code was dropped
// or a byte had no mapping, as for any table page.
bool gb18030ToUtf8(const unsigned char* bytes, uint32_t count, DataBuffer& out);
