// PageText.h: a page's title or description made into the plain text a bookmark carries.
//
// The text is UTF-8. Whitespace runs (space, TAB, CR, LF and U+00A0 as its two bytes C2 A0)
// become one blank and the ends are trimmed; a byte 0xA0 that is part of another character (the
// second byte of "à", C3 A0) is left alone. Then character references are decoded, so markup
// such as "Tom &amp; Jerry" reads "Tom & Jerry", and the ends are trimmed once more, so that an
// "&nbsp;" at either end goes too.
#pragma once

class StringBuffer;

class PageText {
public:
    virtual ~PageText() = default;

    // Collapses, trims, decodes and trims `text` in place.
    static void clean(StringBuffer& text);
    // Whitespace runs become one blank; no trimming.
    static void collapseWhitespace(StringBuffer& text);
    // Removes whitespace from both ends.
    static void trim(StringBuffer& text);
};
