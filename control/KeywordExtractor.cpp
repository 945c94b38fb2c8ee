// KeywordExtractor.cpp: the tag extractor.
#include "control/KeywordExtractor.h"

#include "core/StringBuffer.h"
#include "markup/WordList.h"

void KeywordExtractor::tagsFromHtml(const StringBuffer& page, WordList& stopWords, int count, StringBuffer& out) {
    // Tag extraction is not built yet: no page has tags until it is.
    (void)page;
    (void)stopWords;
    (void)count;
    out.clear();
}
