// CharacterReferences.h: turns the character references of HTML text into the characters.
//
// A page's title and description reach a bookmark as text, so "Tom &amp; Jerry" must become
// "Tom & Jerry" there. Decoded are numeric references ("&#233;", "&#xE9;") and the named
// references of HTML 4 plus "&apos;", each only with its closing ';'. Names are case-sensitive
// ("&Eacute;" and "&eacute;" differ). Anything else that starts with '&' (an unknown name, a
// reference without ';' or without digits) stays as written. A numeric reference to 0, to a
// surrogate or beyond U+10FFFF gives U+FFFD. A numeric reference from 128 to 159 gives the
// windows-1252 character of that byte, as browsers read it ("&#146;" is U+2019): pages written on
// Windows put the byte values there, never the C1 controls. The five bytes windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) name no character and give U+FFFD, so no C1 control
// reaches the text. Text is UTF-8 in and out, and decoding is one pass: "&amp;lt;" gives "&lt;".
#pragma once

#include <cstddef>
#include <cstdint>

class StringBuffer;

class CharacterReferences {
public:
    virtual ~CharacterReferences() = default;

    // Replaces every reference in the UTF-8 `text` by the character's UTF-8 bytes.
    static void decodeInPlace(StringBuffer& text);

    // The code point of an HTML 4 entity name (or "apos"); 0 when the name is not one.
    static uint32_t codePointOfName(const char* name, size_t length);

    // The character a numeric reference to `value` stands for, by the rules above.
    static uint32_t codePointOfNumber(uint64_t value);
};
