// XString.h: one string value held in up to three forms at once: ANSI (the process ANSI code
// page), UTF-8 and UTF-16LE.
//
// Each form has a valid flag. A form that is asked for and not valid is built from a valid one
// and kept, so a name or a text converts at most once per form. A form built with loss (ANSI from
// text that the ANSI page cannot hold) is never used to rebuild the others: the value stays whole
// in its UTF-8 or UTF-16 form. The file functions use the ANSI exactness to choose a name form.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class Charset;

class XString : public TolvaneObject {
public:
    XString();
    XString(const XString&) = delete;
    XString& operator=(const XString&) = delete;
    ~XString() override = default;

    // Setters: the form set becomes the only valid one. Null or empty text clears.
    void clear();
    void setAnsi(const char* text);
    void setUtf8(const char* text);
    void setAnsiOrUtf8(const char* text, bool isUtf8);
    void setUtf16(const char16_t* units);                 // zero-terminated
    void setUtf16Units(const char16_t* units, uint32_t count);
    bool appendAnsi(const char* text);
    bool appendUtf8(const char* text);
    int replaceAllUtf8(const char* find, const char* replacement);

    // Getters build their form when it is not valid. The pointers stay valid until the next
    // change of the value.
    const char16_t* getUtf16();
    const char* getAnsi();
    const char* getUtf8();
    StringBuffer& getUtf8Buffer();
    int getSizeAnsi();
    int getNumChars();
    bool hasAnsi() const { return m_ansiValid; }
    bool isAnsiExact();
    // `out` is emptied and receives the value in the charset's code page; false when a
    // character could not be represented there.
    bool convertToCharset(const Charset& charset, DataBuffer& out);

    // Comparisons with ASCII letters folded.
    bool equalsIgnoreCase(const char* utf8Text);
    bool equalsIgnoreCaseAnsi(const char* ansiText);

private:
    enum AnsiExact : int32_t { kUndetermined = 0, kExact = 1, kLossy = 2 };

    void markOnlyValid(bool utf16, bool ansi, bool utf8);
    void buildUtf16();
    void buildAnsi();
    void buildUtf8();
    bool anyValid() const { return m_utf16Valid || m_ansiValid || m_utf8Valid; }
    // The ANSI form may stand in for the value only when it holds it exactly.
    bool ansiIsTrustworthy() const { return m_ansiValid && m_ansiExact != kLossy; }

    int32_t m_ansiExact = kUndetermined;
    bool m_utf16Valid = true;
    bool m_ansiValid = true;
    bool m_utf8Valid = true;
    DataBuffer m_utf16;
    StringBuffer m_ansi;
    StringBuffer m_utf8;
};
