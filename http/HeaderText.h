// HeaderText.h: the small text rules that the header-field classes share.
//
// Header names and values are trimmed of ASCII blanks only: values are UTF-8, and a byte such
// as 0xA0 may be the tail of a character (U+00E0 is C3 A0), so it must never be trimmed as a
// no-break space. The wire checks live here too, so that MIME and HTTP rendering refuse the
// same bytes.
#pragma once

class StringBuffer;

namespace headertext {

// Space, TAB, CR and LF.
bool isBlank(char c);
void trimBlanks(StringBuffer& text);
bool hasHighByte(const char* bytes, int count);
// CR, LF or NUL anywhere in the buffer (NUL counted within the buffer's size).
bool hasLineBreakOrNul(const StringBuffer& text);
// RFC 5322 field name: not empty, printable ASCII without ':'.
bool isFieldName(const StringBuffer& name);
// RFC 9110 token, the stricter rule for HTTP field names.
bool isToken(const StringBuffer& name);
bool beginsWithNoCase(const char* text, const char* prefix);
// "name=value": the name trimmed; the value with blanks, then one leading and one trailing
// double quote removed. Without '=' the whole piece is the name and the value is empty.
void splitNameValue(const StringBuffer& piece, StringBuffer& name, StringBuffer& value);

// True when the comma-separated list (RFC 9110 section 5.6.1) holds the token as one of its
// elements: blanks around the commas and empty elements are ignored, ASCII case is not.
bool listHasToken(const char* list, const char* token);

// Appends a request target with the bytes that may not stand in one as they are (blanks,
// controls and 8-bit bytes) written as "%" and two upper-case hex digits.
void appendRequestTarget(const char* text, StringBuffer& out);

}  // namespace headertext
