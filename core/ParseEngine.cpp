// ParseEngine.cpp: the scanner's walks.
//
// Each operation is one forward walk from the position to a stop char or the NUL, so a scan over
// the whole text costs time in proportion to its length; the quoted-run capture, which may have
// to give up at the end, falls back on one more plain walk rather than rescanning per quote.
#include "core/ParseEngine.h"

#include <climits>
#include <cstring>

#include "core/DataBuffer.h"
#include "core/TextHelpers.h"

ParseEngine::ParseEngine() : m_start(nullptr), m_position(0) {
    refreshStart();
}

ParseEngine::ParseEngine(const char* text) : m_text(text), m_start(nullptr), m_position(0) {
    refreshStart();
}

ParseEngine::ParseEngine(const DataBuffer& data) : m_start(nullptr), m_position(0) {
    uint32_t size = data.getSize();
    if (size > 0 && size <= uint32_t(INT32_MAX)) {
        m_text.appendBytes(data.getData(), int(size));
    }
    refreshStart();
}

ParseEngine::~ParseEngine() = default;

bool ParseEngine::setText(const char* text) {
    if (!m_text.setString(text ? text : "")) {
        return false;
    }
    refreshStart();
    m_position = 0;
    return true;
}

bool ParseEngine::appendText(const char* text) {
    if (!text) {
        return true;
    }
    bool appended = m_text.append(text);
    refreshStart();
    return appended;
}

char ParseEngine::currentChar() const {
    return inText() ? *cursor() : '\0';
}

bool ParseEngine::atEnd() const {
    return currentChar() == '\0';
}

void ParseEngine::skipChars(char a, char b, char c, char d) {
    if (!inText()) {
        return;
    }
    const char* p = cursor();
    while (*p != '\0' && (*p == a || *p == b || *p == c || *p == d)) {
        ++p;
    }
    m_position = int32_t(p - m_start);
}

void ParseEngine::skipToChar(char c) {
    const char stops[2] = {c, '\0'};
    m_position = findStop(stops, 1);
}

bool ParseEngine::skipToCharBefore(char wanted, char barrier) {
    const char stops[3] = {wanted, barrier, '\0'};
    m_position = findStop(stops, 2);
    char found = currentChar();
    return found == '\0' || found == wanted;
}

int32_t ParseEngine::findStop(const char* stops, size_t count) const {
    if (!inText()) {
        return m_position;
    }
    const char* p = cursor();
    while (*p != '\0' && std::memchr(stops, *p, count) == nullptr) {
        ++p;
    }
    return int32_t(p - m_start);
}

bool ParseEngine::captureTo(int32_t stop, StringBuffer& out) {
    if (stop > m_position && !out.appendBytes(cursor(), stop - m_position)) {
        return false;
    }
    m_position = stop;
    return true;
}

bool ParseEngine::captureUntilInSet(const char* set, StringBuffer& out) {
    if (!set || *set == '\0') {
        return true;
    }
    return captureTo(findStop(set, std::strlen(set)), out);
}

bool ParseEngine::captureUntilChar(char c, StringBuffer& out) {
    const char stops[2] = {c, '\0'};
    return captureTo(findStop(stops, 1), out);
}

bool ParseEngine::captureUntilFirstOf(const char* set, size_t count, StringBuffer& out) {
    if (!set) {
        return true;
    }
    // A set shorter than promised is not read past its end: its NUL could only stop the walk
    // at the end of the text, where it stops anyway.
    return captureTo(findStop(set, strnlen(set, count)), out);
}

bool ParseEngine::captureUntilAnyOf2(const char* set, StringBuffer& out) {
    return captureUntilFirstOf(set, 2, out);
}

bool ParseEngine::captureUntilAnyOf5(const char* set, StringBuffer& out) {
    return captureUntilFirstOf(set, 5, out);
}

bool ParseEngine::captureUntilAnyOf7(const char* set, StringBuffer& out) {
    return captureUntilFirstOf(set, 7, out);
}

bool ParseEngine::captureUntilCharOutsideQuotes(char c, StringBuffer& out) {
    return captureOutsideQuotes(c, false, out);
}

bool ParseEngine::captureUntilCharOutsideQuotesNoReopen(char c, StringBuffer& out) {
    return captureOutsideQuotes(c, true, out);
}

bool ParseEngine::captureOutsideQuotes(char c, bool noReopen, StringBuffer& out) {
    if (!inText()) {
        return true;
    }
    char openQuote = '\0';
    bool justClosed = false;
    for (const char* p = cursor(); *p != '\0'; ++p) {
        if (openQuote != '\0') {
            if (*p == openQuote) {
                openQuote = '\0';
                justClosed = true;
            }
            continue;
        }
        if (*p == c) {
            return captureTo(int32_t(p - m_start), out);
        }
        bool isQuote = *p == '"' || *p == '\'';
        if (isQuote && !(noReopen && justClosed)) {
            openQuote = *p;
        }
        // A run of quote chars right after a close keeps the no-reopen rule in force.
        justClosed = justClosed && isQuote;
    }
    // An unclosed run: the quotes cannot be trusted, so the first c ends the capture after all.
    return captureUntilChar(c, out);
}

bool ParseEngine::captureBalanced(char open, char close, int depth, StringBuffer& out) {
    // 64 bits so that a depth near INT_MAX cannot overflow while it rises.
    int64_t level = depth;
    if (!inText()) {
        return level == 0;
    }
    const char* p = cursor();
    while (level != 0 && *p != '\0') {
        char ch = *p++;
        if (ch == close) {
            --level;
        } else if (ch == open) {
            ++level;
        }
    }
    return captureTo(int32_t(p - m_start), out) && level == 0;
}

bool ParseEngine::seekNoCase(const char* text) {
    const char* hit = inText() ? findNoCase(cursor(), text) : nullptr;
    if (!hit) {
        return false;
    }
    m_position = int32_t(hit - m_start);
    return true;
}

bool ParseEngine::skipPastNoCase(const char* text) {
    if (!seekNoCase(text)) {
        return false;
    }
    m_position += int32_t(std::strlen(text));
    return true;
}

bool ParseEngine::skipPast(const char* text) {
    if (!text) {
        return false;
    }
    if (*text == '\0') {
        return true;
    }
    const char* hit = inText() ? std::strstr(cursor(), text) : nullptr;
    if (!hit) {
        return false;
    }
    m_position = int32_t(hit - m_start) + int32_t(std::strlen(text));
    return true;
}

bool ParseEngine::captureThroughNoCase(const char* text, StringBuffer& out) {
    const char* hit = inText() ? findNoCase(cursor(), text) : nullptr;
    if (!hit) {
        return false;
    }
    return captureTo(int32_t(hit - m_start) + int32_t(std::strlen(text)), out);
}
