// UrlForm.cpp: the form URL coding.
//
// The decoder reads the two chars after a "%" as hex digits without checking them, as the
// senders it talks to expect: a stray "%zz" still becomes one byte rather than failing the
// whole value.
#include "core/UrlForm.h"

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Any char maps to some nibble; letters of either case give 10..15 for a-f.
unsigned char nibbleOf(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>((c - 'a' + 10) & 0x0F);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>((c - 'A' + 10) & 0x0F);
    return static_cast<unsigned char>(c & 0x0F);
}

}  // namespace

void urlEncodeForm(const DataBuffer& data, StringBuffer& out) {
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned char* bytes = data.getData();
    uint32_t count = data.getSize();
    if (!bytes || count == 0) return;
    // Worst case three chars a byte; reserving once keeps long values from regrowing per byte.
    if (uint64_t(count) * 3 < uint64_t(0x7FFFFFFF) - uint64_t(out.getSize())) {
        out.reserve(int(count * 3));
    }
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        if (isAsciiAlnum(c)) {
            out.appendChar(char(c));
        } else if (c == ' ') {
            out.appendChar('+');
        } else {
            const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0x0F]};
            out.appendBytes(escaped, 3);
        }
    }
}

void urlDecodeForm(const StringBuffer& text, DataBuffer& out) {
    const char* p = text.getString();
    int length = text.getSize();
    for (int i = 0; i < length; ++i) {
        char c = p[i];
        if (c == '+') {
            out.appendByte(' ');
        } else if (c == '%') {
            if (length - i < 3) return;
            out.appendByte(static_cast<unsigned char>((nibbleOf(p[i + 1]) << 4) | nibbleOf(p[i + 2])));
            i += 2;
        } else {
            out.appendByte(static_cast<unsigned char>(c));
        }
    }
}
