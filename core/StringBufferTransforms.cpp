// StringBufferTransforms.cpp: StringBuffer operations that treat the content as text: escaping,
// line ends, case, whitespace, comparisons, system error text and English plural/singular forms.
//
// Case folding uses fixed ASCII and Latin-1 rules, never the C library's locale, so the result is
// the same on every machine.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/StringBuffer.h"
#include "core/TextHelpers.h"
#include "platform/LastError.h"

namespace {

// Only A to Z are folded. Every other byte compares as it is.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equalsAsciiNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b)) return false;
    }
    // The loop ends at either NUL. The texts are equal only when both ended together.
    return *a == *b;
}

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

}  // namespace

// The other buffer's counted length is used, so embedded NULs are copied. Appending a buffer to
// itself works because appendBytesGrowingBy re-bases a source that lies in this block.
bool StringBuffer::appendBuffer(const StringBuffer& other) { return appendBytes(other.m_data, other.m_length); }

bool StringBuffer::setString(const char* text) {
    checkMagic();
    std::string copy(text ? text : "");  // taken first: `text` may point into this buffer
    clear();
    return append(copy.c_str());
}

bool StringBuffer::setBuffer(const StringBuffer& other) {
    if (&other == this) return true;  // clearing first would lose the text
    clear();
    // Only the text up to the other buffer's first NUL is copied, because append reads a C string.
    return append(other.getString());
}

char StringBuffer::lastChar() const {
    checkMagic();
    return m_length > 0 ? m_data[m_length - 1] : '\0';
}

// An index outside the text gives NUL rather than reading the block.
char StringBuffer::charAt(int index) const { return (index >= 0 && index < m_length) ? m_data[index] : '\0'; }

const char* StringBuffer::removeChar(char c) {
    checkMagic();
    if (m_length > 0) removeCharFrom(c, 0);
    return m_data;
}

void StringBuffer::shorten(int count) {
    checkMagic();
    // A count larger than the length empties the buffer. A zero or negative count changes nothing.
    for (int i = 0; i < count && m_length > 0; ++i) m_data[--m_length] = '\0';
}

void StringBuffer::removeRange(int index, int count) {
    checkMagic();
    // An invalid range leaves the buffer untouched. "abcdef" with an index of 1 and a count of 2
    // becomes "adef". The terminator moves with the tail.
    if (index < 0 || count < 0 || index >= m_length || int64_t(index) + count > m_length) return;
    std::memmove(m_data + index, m_data + index + count, static_cast<size_t>(m_length - index - count) + 1);
    m_length -= count;
}

int StringBuffer::countChar(char c) const {
    int count = 0;
    for (int32_t i = 0; i < m_length; ++i) count += (m_data[i] == c);
    return count;
}

bool StringBuffer::is7bit() const {
    checkMagic();
    for (int32_t i = 0; i < m_length; ++i) {
        if (static_cast<unsigned char>(m_data[i]) >= 0x80) return false;
    }
    return true;
}

bool StringBuffer::xmlEscape() {
    checkMagic();
    // The ampersand goes first, so the entities added by the later steps are not escaped again.
    replaceAll("&", "&amp;");
    replaceAll("<", "&lt;");
    replaceAll(">", "&gt;");
    replaceAll("\"", "&quot;");
    return true;
}

bool StringBuffer::toCrlf() {
    checkMagic();
    // Removing every CR first keeps existing CRLF pairs from becoming CR CR LF: "a\r\nb\n" becomes
    // "a\r\nb\r\n".
    removeChar('\r');
    replaceAll("\n", "\r\n");
    return true;
}

bool StringBuffer::crlfToLf() {
    checkMagic();
    replaceAll("\r\n", "\n");
    return true;
}

void StringBuffer::toLowerCase() {
    checkMagic();
    // The loop stops at the first NUL, so bytes after an embedded NUL are not folded. Latin-1
    // capitals 0xC0 to 0xDF move up by 0x20, so 0xC9 becomes 0xE9.
    for (char* p = m_data; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') *p = static_cast<char>(c + 32);
        else if (c >= 0xC0 && c <= 0xDF) *p = static_cast<char>(c + 0x20);
    }
}

void StringBuffer::toUpperCase() {
    checkMagic();
    // Every byte from 0xE0 up moves down by 0x20, so 0xE9 becomes 0xC9. The walk also stops at the
    // first NUL.
    for (char* p = m_data; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 32);
        else if (c >= 0xE0) *p = static_cast<char>(c - 0x20);
    }
}

void StringBuffer::collapseWhitespace() {
    checkMagic();
    int32_t kept = 0;
    for (int32_t i = 0; i < m_length; ++i) {
        auto c = static_cast<unsigned char>(m_data[i]);
        if (c == '\t' || c == '\r' || c == '\n' || c == 0xA0) c = ' ';
        // The check reads the last char already kept, so a run of mixed blanks becomes one space:
        // "a \t\n b" becomes "a b". One leading or trailing space survives.
        if (c == ' ' && kept > 0 && m_data[kept - 1] == ' ') continue;
        m_data[kept++] = static_cast<char>(c);
    }
    m_length = kept;
    m_data[m_length] = '\0';
}

bool StringBuffer::pluralize() {
    checkMagic();
    if (m_length == 0) return true;
    char last = m_data[m_length - 1];
    char before = m_length > 1 ? m_data[m_length - 2] : '\0';
    // Worked cases: "knife" to "knives", "leaf" to "leaves", "church" to "churches", "box" to
    // "boxes", "bus" unchanged, "city" to "cities", "day" to "days", "cat" to "cats".
    switch (last) {
    case 'e':
        if (before == 'f') {
            shorten(2);
            return append("ves");
        }
        return append("s");
    case 'f':
        shorten(1);
        return append("ves");
    case 'h':
        return append((before == 'c' || before == 's') ? "es" : "s");
    case 'x':
    case 'z':
        return append("es");
    case 's':
        return true;
    case 'y':
        // A single "y" has no preceding char and just gets "s".
        if (m_length > 1 && !isVowel(before)) {
            shorten(1);
            return append("ies");
        }
        return append("s");
    default:
        return append("s");
    }
}

void StringBuffer::singularize() {
    checkMagic();
    if (m_length == 0 || m_data[m_length - 1] != 's') return;
    char y = m_length >= 2 ? m_data[m_length - 2] : '\0';
    // An 's' after a digit or after a, i, o or u is kept: "1990s", "gas" and "bus" stay as they
    // are.
    if (m_length >= 2 && ((y >= '0' && y <= '9') || y == 'a' || y == 'i' || y == 'o' || y == 'u')) return;
    // Words of three chars or fewer just lose the 's': "its" becomes "it".
    if (m_length <= 3) {
        shorten(1);
        return;
    }
    if (endsWith("ves")) {
        char c = m_data[m_length - 4];
        // "wolves" becomes "wolf", while "moves" only loses its 's' and becomes "move".
        if (m_length > 4 && (c == 'e' || c == 'i' || c == 'o')) {
            shorten(1);
        } else {
            shorten(3);
            appendChar('f');
        }
        return;
    }
    // These endings are left as they are, so "boss", "class" and "heroes" stay unchanged.
    for (const char* keep : {"oss", "ess", "iss", "ass", "uss", "oes"}) {
        if (endsWith(keep)) return;
    }
    // "cities" becomes "city", "boxes" becomes "box" and "churches" becomes "church".
    if (endsWith("ies")) {
        shorten(3);
        appendChar('y');
    } else if (endsWith("hes") || endsWith("xes")) {
        shorten(2);
    } else if (endsWith("zes")) {
        // "prizes" becomes "prize", because of the 'i' before the 'z', while "waltzes" becomes
        // "waltz".
        shorten(m_data[m_length - 4] == 'i' ? 1 : 2);
    } else if (endsWith("ays") && equalsIgnoreCase("always")) {
        return;
    } else {
        shorten(1);
    }
}

bool StringBuffer::equals(const char* text) const {
    checkMagic();
    // A null text equals only an empty buffer.
    if (text == nullptr) return m_length == 0;
    size_t count = std::strlen(text);
    return count == static_cast<size_t>(m_length) && std::memcmp(m_data, text, count) == 0;
}

bool StringBuffer::equalsBuffer(const StringBuffer& other) const {
    checkMagic();
    // The counted lengths and bytes are compared, so embedded NULs take part.
    return m_length == other.m_length && std::memcmp(m_data, other.m_data, static_cast<size_t>(m_length)) == 0;
}

bool StringBuffer::equalsIgnoreCase(const char* text) const {
    checkMagic();
    if (text == nullptr) return m_length == 0;
    // The ASCII-only fold means Latin-1 letters must match exactly.
    return equalsAsciiNoCase(m_data, text);
}

bool StringBuffer::contains(const char* text) const {
    checkMagic();
    return text != nullptr && std::strstr(m_data, text) != nullptr;
}

bool StringBuffer::containsIgnoreCase(const char* text) const {
    checkMagic();
    return findNoCase(m_data, text) != nullptr;
}

bool StringBuffer::appendSystemMessage(int code) {
    checkMagic();
    std::string message;
    // False, with the buffer unchanged, when the platform gives no message for the code.
    if (!platform::systemMessage(code, message)) return false;
    bool ok = append(message.c_str());
    // trim works on the whole buffer, so blanks before the earlier content go too. It runs even
    // when the append failed.
    trim();
    return ok;
}

bool StringBuffer::appendLastError() { return appendSystemMessage(platform::lastError()); }

const char* intToStaticText(int value) {
    // thread_local gives each thread its own 16 bytes, which hold any int.
    thread_local char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}
