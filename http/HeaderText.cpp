// HeaderText.cpp: blanks, wire checks and name=value splitting for the header-field classes.
#include "http/HeaderText.h"

#include <cstring>

#include "core/StringBuffer.h"
#include "core/TextHelpers.h"

namespace headertext {

namespace {

// Letters are tested with their case folded by OR with 0x20: 'A' (0x41) becomes 'a' (0x61). The c
// != 0 test is needed because strchr also finds the terminator.
bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Compares exactly `count` bytes, so both texts must hold at least that many.
bool equalsNoCase(const char* text, const char* other, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (toUpperAscii(text[i]) != toUpperAscii(other[i])) return false;
    }
    return true;
}

// [begin, end) of `text` less ASCII blanks at both ends.
void trimRange(const char* text, int& begin, int& end) {
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
}

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end is cut first, so `begin` is still a valid offset for the removal. An all-blank text ends
// up empty.
void trimBlanks(StringBuffer& text) {
    const char* data = text.getString();
    int begin = 0;
    int end = text.getSize();
    trimRange(data, begin, end);
    if (end < text.getSize()) text.shorten(text.getSize() - end);
    if (begin > 0) text.removeRange(0, begin);
}

// Scans exactly `count` bytes and does not stop at a NUL.
bool hasHighByte(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return true;
    }
    return false;
}

bool hasLineBreakOrNul(const StringBuffer& text) {
    const char* data = text.getString();
    // Scans the full stored size, so a NUL inside the buffer is found.
    for (int i = 0; i < text.getSize(); ++i) {
        if (data[i] == '\r' || data[i] == '\n' || data[i] == '\0') return true;
    }
    return false;
}

// Any visible ASCII byte but ':' is allowed, which is wider than a token; an empty name is
// refused.
bool isFieldName(const StringBuffer& name) {
    const char* data = name.getString();
    if (name.getSize() == 0) return false;
    for (int i = 0; i < name.getSize(); ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c < 33 || c > 126 || c == ':') return false;
    }
    return true;
}

bool isToken(const StringBuffer& name) {
    const char* data = name.getString();
    if (name.getSize() == 0) return false;
    for (int i = 0; i < name.getSize(); ++i) {
        if (!isTokenChar(static_cast<unsigned char>(data[i]))) return false;
    }
    return true;
}

bool beginsWithNoCase(const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) return false;
    // An empty prefix matches any non-null text. A shorter text fails when its NUL meets a prefix
    // byte.
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0' || toUpperAscii(*text) != toUpperAscii(*prefix)) return false;
    }
    return true;
}

// Splits at the first '='. With no '=' the whole piece is the name and the value is empty.
// Example: ` a = "x=y" ` gives name "a" and value "x=y".
void splitNameValue(const StringBuffer& piece, StringBuffer& name, StringBuffer& value) {
    const char* data = piece.getString();
    const int size = piece.getSize();
    const void* found = std::memchr(data, '=', static_cast<size_t>(size));
    const int equals = found ? static_cast<int>(static_cast<const char*>(found) - data) : size;
    int nameBegin = 0;
    int nameEnd = equals;
    trimRange(data, nameBegin, nameEnd);
    int valueBegin = equals < size ? equals + 1 : size;
    int valueEnd = size;
    trimRange(data, valueBegin, valueEnd);
    // Each end loses one quote on its own, so a lone `"` gives an empty value and `"abc` gives
    // abc.
    if (valueBegin < valueEnd && data[valueBegin] == '"') ++valueBegin;
    if (valueBegin < valueEnd && data[valueEnd - 1] == '"') --valueEnd;
    // Copies first: `piece` may be `name` or `value` itself.
    StringBuffer nameText(data + nameBegin, nameEnd - nameBegin, 0);
    StringBuffer valueText(data + valueBegin, valueEnd - valueBegin, 0);
    name.clear();
    name.appendBuffer(nameText);
    value.clear();
    value.appendBuffer(valueText);
}

// Matches whole comma-separated elements, trimmed and compared without case: "gzip, Chunked" holds
// "chunked", but "chunked-x" does not match it.
bool listHasToken(const char* list, const char* token) {
    if (list == nullptr || token == nullptr) return false;
    const size_t tokenLength = std::strlen(token);
    for (const char* element = list;;) {
        const char* comma = std::strchr(element, ',');
        int begin = 0;
        int end = comma != nullptr ? static_cast<int>(comma - element) : static_cast<int>(std::strlen(element));
        trimRange(element, begin, end);
        if (static_cast<size_t>(end - begin) == tokenLength && equalsNoCase(element + begin, token, tokenLength)) {
            return true;
        }
        if (comma == nullptr) return false;
        element = comma + 1;
    }
}

void appendRequestTarget(const char* text, StringBuffer& out) {
    static const char kHex[] = "0123456789ABCDEF";
    // Appends to `out` without clearing it. Spaces, control bytes, DEL and bytes of 0x80 and above
    // become %XX, so "/a b" gives "/a%20b". '%' passes through, so escapes already in the text
    // stay as they are.
    for (const char* p = text; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte <= 0x20 || byte >= 0x7F) {
            const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
            out.appendBytes(escaped, 3);
        } else {
            out.appendChar(*p);
        }
    }
}

}  // namespace headertext
