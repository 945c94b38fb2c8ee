// CodePageLetters.h: which characters a single-byte code page holds, and how it lower-cases its
// letters.
//
// Text counted word by word is reduced to one single-byte page first, and then lower-cased in
// that page. Adding 0x20 to the bytes 0xC0-0xDF is right for the capitals of Latin-1 only: in
// ISO-8859-5 it turns а-п into other letters, in ISO-8859-7 ά έ ή ί into ό ύ ώ and an unused
// byte, and everywhere ß into ÿ. So each page gets its own byte table, made from the page's
// mapping to Unicode and the simple lower-case mapping of the scripts these pages carry (Latin,
// Greek and Cyrillic). Tables are built on first use, once per page, and then only read.
//
// Characters are also sorted into letters, marks and symbols (CharacterClasses.h), so that a
// caller can tell the letters a page must hold from the punctuation it may blank, and letters by
// script: those of the scripts the pages carry, and the rest. A letter of those scripts that a
// page lacks may still count there as the base letter of its canonical decomposition (ā as a on
// Latin-1), when the page holds that letter.
#pragma once

#include <bitset>
#include <cstdint>

#include "markup/CharacterClasses.h"

class CodePageLetters {
public:
    enum class Kind { Letter, Mark, Symbol };

    CodePageLetters(const CodePageLetters&) = delete;
    CodePageLetters& operator=(const CodePageLetters&) = delete;
    virtual ~CodePageLetters() = default;

    // The tables of a single-byte page, built once and kept for the life of the process; null
    // for a page that is not a single-byte table page. Safe from any thread.
    static const CodePageLetters* forCodePage(int codePage);

    int getCodePage() const { return m_codePage; }
    // 256 bytes: the lower-case byte of each byte of the page (a byte without one maps to itself).
    const unsigned char* lowerTable() const { return m_lower; }
    // Whether the page has a byte for the code point.
    bool holds(uint32_t codePoint) const { return codePoint < m_held.size() && m_held.test(codePoint); }
    // The same for its letters and marks only: one test, for the characters that most text is
    // made of.
    bool holdsLetterOrMark(uint32_t codePoint) const {
        return codePoint < m_heldLettersAndMarks.size() && m_heldLettersAndMarks.test(codePoint);
    }
    // The base letter of the canonical decomposition of `codePoint` when the page holds that
    // letter and not `codePoint` itself (ễ gives e on Latin-1); 0 otherwise.
    uint32_t heldBaseLetter(uint32_t codePoint) const;

    static Kind classify(uint32_t codePoint);
    // Whether a letter belongs to the scripts the pages carry (Latin, Greek, Cyrillic), by its
    // block. Only the BMP is sorted: letters beyond it belong to other scripts here.
    static bool inPageScripts(uint32_t codePoint) {
        return characterClass(codePoint) == CharacterClass::PageScriptLetter;
    }
    // The simple lower-case mapping for Latin, Greek and Cyrillic; other code points map to
    // themselves.
    static uint32_t toLowerCodePoint(uint32_t codePoint);

private:
    explicit CodePageLetters(int codePage) : m_codePage(codePage) {}
    // Fills the tables from the page's decode table; false when the page has none.
    bool build();

    int m_codePage;
    unsigned char m_lower[256] = {};
    std::bitset<0x10000> m_held;
    std::bitset<0x10000> m_heldLettersAndMarks;
};
