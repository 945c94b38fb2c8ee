// TextHelpers.cpp: ASCII letters and folding, case-blind search, the '*' matcher and char replacement.
//
// Everything here folds with toUpperAscii so the results never depend on the process locale.
#include "core/TextHelpers.h"

#include <cstring>

namespace {

// Compares `count` chars of a and b. `b` has no NUL among them, so a NUL in `a` is a mismatch
// and the loop never reads past a's end.
bool sameChars(const char* a, const char* b, size_t count, bool caseSensitive) {
    for (size_t i = 0; i < count; ++i) {
        char x = a[i];
        char y = b[i];
        if (!caseSensitive) {
            x = toUpperAscii(x);
            y = toUpperAscii(y);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool isAllStars(const char* pattern) {
    return pattern[std::strspn(pattern, "*")] == '\0';
}

// Leftmost place in `text` (of `textLength` chars) where the `pieceLength` chars of `piece`
// match, or null.
const char* findPiece(const char* text, size_t textLength, const char* piece, size_t pieceLength,
                      bool caseSensitive) {
    if (pieceLength > textLength) {
        return nullptr;
    }
    for (size_t i = 0; i + pieceLength <= textLength; ++i) {
        if (sameChars(text + i, piece, pieceLength, caseSensitive)) {
            return text + i;
        }
    }
    return nullptr;
}

// Matches the pattern tail after the first '*' against the text that remains once the leading
// piece has been checked.
bool matchAfterFirstStar(const char* text, const char* pattern, bool caseSensitive) {
    size_t textLength = std::strlen(text);
    for (;;) {
        while (*pattern == '*') {
            ++pattern;
        }
        if (*pattern == '\0') {
            return true;
        }
        const char* star = std::strchr(pattern, '*');
        size_t pieceLength = star ? size_t(star - pattern) : std::strlen(pattern);
        if (!star) {
            // The last piece has to sit at the very end of the text.
            return pieceLength <= textLength &&
                   sameChars(text + textLength - pieceLength, pattern, pieceLength, caseSensitive);
        }
        const char* hit = findPiece(text, textLength, pattern, pieceLength, caseSensitive);
        if (!hit) {
            return false;
        }
        size_t consumed = size_t(hit - text) + pieceLength;
        text += consumed;
        textLength -= consumed;
        pattern = star;
    }
}

}  // namespace

char toUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char* findNoCase(const char* haystack, const char* needle) {
    if (!haystack || !needle || *needle == '\0') {
        return nullptr;
    }
    const char first = toUpperAscii(*needle);
    const size_t rest = std::strlen(needle + 1);
    for (const char* p = haystack; *p != '\0'; ++p) {
        if (toUpperAscii(*p) == first && sameChars(p + 1, needle + 1, rest, false)) {
            return p;
        }
    }
    return nullptr;
}

char* findNoCase(char* haystack, const char* needle) {
    return const_cast<char*>(findNoCase(static_cast<const char*>(haystack), needle));
}

bool wildcardMatch(const char* text, const char* pattern, bool caseSensitive) {
    if (!text || !pattern) {
        return false;
    }
    return wildcardMatchCore(text, pattern, caseSensitive);
}

bool wildcardMatchCore(const char* text, const char* pattern, bool caseSensitive) {
    if (!text || *text == '\0') {
        return !pattern || isAllStars(pattern);
    }
    if (!pattern || *pattern == '\0') {
        return false;
    }
    const char* star = std::strchr(pattern, '*');
    if (!star) {
        size_t length = std::strlen(pattern);
        return std::strlen(text) == length && sameChars(text, pattern, length, caseSensitive);
    }
    size_t headLength = size_t(star - pattern);
    if (!sameChars(text, pattern, headLength, caseSensitive)) {
        return false;
    }
    return matchAfterFirstStar(text + headLength, star, caseSensitive);
}

void replaceCharInPlace(char* text, char from, char to) {
    if (!text) {
        return;
    }
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == from) {
            text[i] = to;
        }
    }
}
