// TextHelpers.h: small functions over NUL-terminated C text that several subsystems share.
//
// The scanner, the header-field code and the word list search and match text with ASCII case
// ignored. Folding goes through toUpperAscii alone, never through the C library's locale, so a
// byte above 0x7F always compares as itself whatever locale the process runs in.
#pragma once

// 'a'-'z' become 'A'-'Z'; every other char comes back unchanged.
char toUpperAscii(char c);

// 'a'-'z' and 'A'-'Z', whatever the locale.
bool isAsciiLetter(char c);

// The first occurrence of `needle` in `haystack`, ASCII case ignored. Null when either is null,
// the needle is empty or there is no occurrence.
const char* findNoCase(const char* haystack, const char* needle);
char* findNoCase(char* haystack, const char* needle);

// '*' matches any run of chars (possibly empty); no other char is special. False when either
// argument is null.
bool wildcardMatch(const char* text, const char* pattern, bool caseSensitive);

// The matcher behind wildcardMatch, which also settles null and empty arguments itself: an empty
// or null text matches only a null pattern or one made of '*'s. Middle pieces bind to their first
// occurrence and are never moved later; with '*' as the only special char that loses no match.
bool wildcardMatchCore(const char* text, const char* pattern, bool caseSensitive);

// Every `from` in the text becomes `to`; null does nothing. The text's length is taken before
// any change, so replacing with NUL still reaches every `from`.
void replaceCharInPlace(char* text, char from, char to);
