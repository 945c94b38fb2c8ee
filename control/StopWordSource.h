// StopWordSource.h: the built-in stop words, the words never suggested as tags.
//
// The text is Windows-1252: the entries of the table in StopWordSource.cpp joined by CR LF, then
// a few words the service client adds on a line of their own. A service client fills its
// stop-word list from it once, when it is made.
#pragma once

#include "core/StringBuffer.h"

class WordList;

class StopWordSource {
public:
    static constexpr const char* kExtraWords = " will well llc copyright inc reserved rights down";

    StopWordSource();
    virtual ~StopWordSource() = default;

    // The whole stop-word text, Windows-1252.
    const StringBuffer& getText() const { return m_text; }

    // Counts the text into `list` (word mode, no stop list, initial count 1), then the plural
    // of every word the list then holds, so that a listed noun keeps its plural out of the tags
    // too. The list lower-cases in Windows-1252, the page of the text.
    void addTo(WordList& list) const;

    // The table behind the text, in stored order.
    static int entryCount();
    static const char* entryAt(int index);  // null outside 0 .. entryCount() - 1

private:
    StringBuffer m_text;
};
