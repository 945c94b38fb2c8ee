// XString.cpp: the three forms of one value and the conversions that fill them on demand.
#include "core/XString.h"

#include <cstring>

#include "charset/Charset.h"
#include "charset/EncodingConvert.h"
#include "platform/CodePages.h"

namespace {

constexpr int kUtf16Page = 1200;
constexpr int kUtf8Page = 65001;

// Converts `count` bytes into `out` (emptied first); false when a character was dropped.
bool convertInto(int source, int target, const void* bytes, uint32_t count, DataBuffer& out) {
    // The output is emptied first, so a failed conversion leaves no bytes of an earlier value
    // behind.
    out.clear();
    EncodingConvert converter;
    return converter.convert(source, target, static_cast<const unsigned char*>(bytes), count, out);
}

// The byte count of a UTF-16 form without its terminating zero unit.
uint32_t unitBytes(const DataBuffer& utf16) { return utf16.getSize() >= 2 ? utf16.getSize() - 2 : 0; }

// The old contents are replaced entirely and the capacity is trimmed to fit the converted bytes.
void setText(StringBuffer& form, const DataBuffer& bytes) {
    form.clear();
    form.appendBytes(bytes.getData(), static_cast<int>(bytes.getSize()));
    form.shrinkToFit();
}

// Only 'A'-'Z' are folded (adding 32 moves each to 'a'-'z'); every other unit compares as itself.
char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

XString::XString() { clear(); }

// A form marked invalid keeps its stale bytes, but each getter rebuilds it before that form is
// read.
void XString::markOnlyValid(bool utf16, bool ansi, bool utf8) {
    m_utf16Valid = utf16;
    m_ansiValid = ansi;
    m_utf8Valid = utf8;
}

// The empty value has all three forms valid, with the UTF-16 form holding only its zero
// terminator.
void XString::clear() {
    m_utf16.clear();
    m_utf16.appendUtf16z(nullptr);
    m_ansi.clear();
    m_ansi.shrinkToFit();
    m_utf8.clear();
    m_utf8.shrinkToFit();
    markOnlyValid(true, true, true);
    m_ansiExact = kUndetermined;
}

// Set directly, the ANSI text is the value itself, so it counts as exact without any conversion.
void XString::setAnsi(const char* text) {
    if (text == nullptr || *text == '\0') return clear();
    m_ansi.setString(text);
    m_ansi.shrinkToFit();
    markOnlyValid(false, true, false);
    m_ansiExact = kExact;
}

void XString::setUtf8(const char* text) {
    if (text == nullptr || *text == '\0') return clear();
    m_utf8.setString(text);
    m_utf8.shrinkToFit();
    markOnlyValid(false, false, true);
    m_ansiExact = kUndetermined;
}

void XString::setAnsiOrUtf8(const char* text, bool isUtf8) {
    if (isUtf8) setUtf8(text);
    else setAnsi(text);
}

void XString::setUtf16(const char16_t* units) {
    if (units == nullptr || units[0] == 0) return clear();
    m_utf16.clear();
    m_utf16.appendUtf16z(units);
    markOnlyValid(true, false, false);
    m_ansiExact = kUndetermined;
}

void XString::setUtf16Units(const char16_t* units, uint32_t count) {
    bool leadingZeros = count == 0 || (units && units[0] == 0 && (count < 2 || units[1] == 0));
    if (units == nullptr || leadingZeros) return clear();
    m_utf16.clear();
    m_utf16.append(units, count * 2);
    m_utf16.appendUtf16z(nullptr);
    markOnlyValid(true, false, false);
    m_ansiExact = kUndetermined;
}

// When the ANSI form is exact, it is built first so the new text extends the current value, and it
// stays exact.
bool XString::appendAnsi(const char* text) {
    if (text == nullptr) return true;
    if (isAnsiExact()) {
        getAnsi();
        bool ok = m_ansi.append(text);
        markOnlyValid(false, true, false);
        return ok;
    }
    // The ANSI form lost characters of the value: append to the UTF-8 form instead, so that
    // nothing of the value goes.
    DataBuffer converted;
    EncodingConvert converter;
    // The appended text still goes in when this reports a lost character; `ok` then carries that
    // failure to the caller.
    bool ok = converter.convertFromAnsi(kUtf8Page, reinterpret_cast<const unsigned char*>(text),
                                        static_cast<int64_t>(std::strlen(text)), converted);
    // The UTF-8 form is brought up to date before appending, or the text would extend a stale
    // form.
    getUtf8();
    ok = m_utf8.appendData(converted) && ok;
    markOnlyValid(false, false, true);
    m_ansiExact = kUndetermined;
    return ok;
}

bool XString::appendUtf8(const char* text) {
    if (text == nullptr) return true;
    getUtf8();
    bool ok = m_utf8.append(text);
    markOnlyValid(false, false, true);
    m_ansiExact = kUndetermined;
    return ok;
}

int XString::replaceAllUtf8(const char* find, const char* replacement) {
    getUtf8();
    int count = m_utf8.replaceAll(find, replacement);
    // With no replacement made, the other forms still match the value and stay valid.
    if (count > 0) {
        markOnlyValid(false, false, true);
        m_ansiExact = kUndetermined;
    }
    return count;
}

// UTF-8 is preferred as the source, and ANSI is used only when trusted; otherwise the whole value
// is cleared. A lossy conversion is still kept, because the result of convertInto is ignored here.
void XString::buildUtf16() {
    DataBuffer converted;
    if (m_utf8Valid) {
        convertInto(kUtf8Page, kUtf16Page, m_utf8.getString(), static_cast<uint32_t>(m_utf8.getSize()), converted);
    } else if (ansiIsTrustworthy()) {
        convertInto(platform::ansiCodePage(), kUtf16Page, m_ansi.getString(), static_cast<uint32_t>(m_ansi.getSize()),
                    converted);
    } else {
        return clear();
    }
    m_utf16.takeFrom(converted);
    // takeFrom leaves the converted units without a terminator, so one is added to keep getUtf16
    // returning zero-ended text.
    m_utf16.appendUtf16z(nullptr);
    m_utf16Valid = true;
}

void XString::buildAnsi() {
    DataBuffer converted;
    bool exact;
    if (m_utf8Valid) {
        exact = convertInto(kUtf8Page, platform::ansiCodePage(), m_utf8.getString(),
                            static_cast<uint32_t>(m_utf8.getSize()), converted);
    } else if (m_utf16Valid) {
        exact = convertInto(kUtf16Page, platform::ansiCodePage(), m_utf16.getData(), unitBytes(m_utf16), converted);
    } else {
        return clear();
    }
    setText(m_ansi, converted);
    m_ansiValid = true;
    // Exactness is recorded from the conversion, so later isAnsiExact calls need no new
    // conversion.
    m_ansiExact = exact ? kExact : kLossy;
}

// Here UTF-16 is preferred over ANSI; unitBytes keeps the terminator out of the converted text.
void XString::buildUtf8() {
    DataBuffer converted;
    if (m_utf16Valid) {
        convertInto(kUtf16Page, kUtf8Page, m_utf16.getData(), unitBytes(m_utf16), converted);
    } else if (ansiIsTrustworthy()) {
        convertInto(platform::ansiCodePage(), kUtf8Page, m_ansi.getString(), static_cast<uint32_t>(m_ansi.getSize()),
                    converted);
    } else {
        return clear();
    }
    setText(m_utf8, converted);
    m_utf8Valid = true;
}

const char16_t* XString::getUtf16() {
    if (!m_utf16Valid) buildUtf16();
    return reinterpret_cast<const char16_t*>(m_utf16.getData());
}

const char* XString::getAnsi() {
    if (!m_ansiValid) buildAnsi();
    return m_ansi.getString();
}

const char* XString::getUtf8() { return getUtf8Buffer().getString(); }

StringBuffer& XString::getUtf8Buffer() {
    if (!m_utf8Valid) buildUtf8();
    return m_utf8;
}

int XString::getSizeAnsi() {
    getAnsi();
    return m_ansi.getSize();
}

// A valid ANSI form gives its byte count. Otherwise the UTF-16 units are counted: for example,
// three units plus the terminator make 8 bytes, unitBytes gives 6, and 6 / 2 = 3.
int XString::getNumChars() {
    if (m_ansiValid) return m_ansi.getSize();
    getUtf16();
    return static_cast<int>(unitBytes(m_utf16) / 2);
}

// With neither UTF-16 nor UTF-8 valid, the ANSI text is the only source, so it is exact. Otherwise
// buildAnsi converts, which overwrites the ANSI form and caches the answer.
bool XString::isAnsiExact() {
    if (m_ansiExact == kExact) return true;
    if (m_ansiExact == kLossy) return false;
    if (!m_utf16Valid && !m_utf8Valid) return true;
    buildAnsi();
    return m_ansiExact == kExact;
}

// A valid UTF-16 form is converted directly. Otherwise the UTF-8 form, built if needed, is the
// source. An empty value gives an empty `out` and true.
bool XString::convertToCharset(const Charset& charset, DataBuffer& out) {
    out.clear();
    if (m_utf16Valid) {
        uint32_t count = unitBytes(m_utf16);
        if (count == 0) return true;
        EncodingConvert converter;
        return converter.convert(kUtf16Page, charset.getCodePage(), m_utf16.getData(), count, out);
    }
    StringBuffer& utf8 = getUtf8Buffer();
    if (utf8.getSize() == 0) return true;
    EncodingConvert converter;
    return converter.convert(kUtf8Page, charset.getCodePage(), reinterpret_cast<const unsigned char*>(utf8.getString()),
                             utf8.getSize(), out);
}

// The other text is brought to UTF-16 and compared unit by unit, with only ASCII letters folded.
// For example, "Ab" and "aB" are both 4 bytes and fold to "ab", so they match. A null text leaves
// `other` empty and matches only the empty value.
bool XString::equalsIgnoreCase(const char* utf8Text) {
    DataBuffer other;
    if (utf8Text != nullptr) {
        convertInto(kUtf8Page, kUtf16Page, utf8Text, static_cast<uint32_t>(std::strlen(utf8Text)),
                    other);
    }
    getUtf16();
    uint32_t count = unitBytes(m_utf16);
    if (count != other.getSize()) return false;
    const char16_t* mine = reinterpret_cast<const char16_t*>(m_utf16.getData());
    for (uint32_t i = 0; i < count / 2; ++i) {
        // Each unit is assembled from two bytes, low byte first.
        char16_t theirs = static_cast<char16_t>(other.getData()[2 * i] | (other.getData()[2 * i + 1] << 8));
        if (asciiLower(mine[i]) != asciiLower(theirs)) return false;
    }
    return true;
}

// The comparison runs on the ANSI form, which is built first if needed, so characters lost in that
// form can make different values compare equal.
bool XString::equalsIgnoreCaseAnsi(const char* ansiText) {
    getAnsi();
    return m_ansi.equalsIgnoreCase(ansiText);
}
