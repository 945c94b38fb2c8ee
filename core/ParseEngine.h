// ParseEngine.h: a cursor over a text that skips, seeks and captures pieces of it.
//
// The XML parser, the HTML functions, the header-field code and the word list walk their input
// with it. The engine owns a copy of the text; the scan always stops at the first NUL, so a text
// taken from a DataBuffer with a NUL inside ends there. The position is a signed index, and any
// position outside the text counts as the end: every operation then finds nothing and captures
// nothing. Captures append to the caller's StringBuffer and never clear it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/StringBuffer.h"

class DataBuffer;

class ParseEngine {
public:
    ParseEngine();
    explicit ParseEngine(const char* text);
    // Takes the buffer's bytes; a buffer too large for a StringBuffer leaves the text empty.
    explicit ParseEngine(const DataBuffer& data);
    ParseEngine(const ParseEngine&) = delete;
    ParseEngine& operator=(const ParseEngine&) = delete;
    virtual ~ParseEngine();

    // Replacing and extending the text. False (and nothing changed) when the copy could not
    // be made.
    bool setText(const char* text);     // null gives an empty text; position 0
    bool appendText(const char* text);  // null does nothing; the position stays

    const StringBuffer& getText() const { return m_text; }
    int32_t getPosition() const { return m_position; }
    void setPosition(int32_t position) { m_position = position; }
    char currentChar() const;  // NUL at the end
    bool atEnd() const;

    // Skipping.
    void skipChars(char a, char b, char c, char d);
    void skipToChar(char c);
    bool skipToCharBefore(char wanted, char barrier);

    // Capturing up to a stop char. These append the chars before the stop (or up to the end)
    // and leave the position on the stop. Their result is false only when `out` could not take
    // the chars, in which case the position stays.
    bool captureUntilInSet(const char* set, StringBuffer& out);
    bool captureUntilChar(char c, StringBuffer& out);
    bool captureUntilAnyOf2(const char* set, StringBuffer& out);
    bool captureUntilAnyOf5(const char* set, StringBuffer& out);
    bool captureUntilAnyOf7(const char* set, StringBuffer& out);
    bool captureUntilCharOutsideQuotes(char c, StringBuffer& out);
    bool captureUntilCharOutsideQuotesNoReopen(char c, StringBuffer& out);

    // Copies chars while `depth` is not 0: a close char lowers it, an open char raises it.
    // True when the depth reached 0.
    bool captureBalanced(char open, char close, int depth, StringBuffer& out);

    // Searching. On a miss these return false and leave the position where it was.
    bool seekNoCase(const char* text);
    bool skipPastNoCase(const char* text);
    bool skipPast(const char* text);  // an empty text is found at once
    bool captureThroughNoCase(const char* text, StringBuffer& out);

private:
    bool inText() const { return m_position >= 0 && m_position < m_text.getSize(); }
    const char* cursor() const { return m_start + m_position; }
    void refreshStart() { m_start = m_text.getString(); }
    // Index of the first char from the position that is NUL or one of the `count` chars of
    // `stops`; a position outside the text is returned as it is.
    int32_t findStop(const char* stops, size_t count) const;
    bool captureUntilFirstOf(const char* set, size_t count, StringBuffer& out);
    // Appends the chars from the position up to `stop` and moves there.
    bool captureTo(int32_t stop, StringBuffer& out);
    bool captureOutsideQuotes(char c, bool noReopen, StringBuffer& out);

    StringBuffer m_text;
    const char* m_start;
    int32_t m_position;
};
