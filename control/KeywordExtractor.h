// KeywordExtractor.h: suggests tags for a fetched page from the words it uses most.
//
// The page fetcher makes one per page and asks it for the page's tags. Tag extraction is not
// built yet: for now a page gets no tags.
#pragma once

class StringBuffer;
class WordList;

class KeywordExtractor {
public:
    KeywordExtractor() = default;
    virtual ~KeywordExtractor() = default;

    // `page` is the page's HTML as UTF-8 text, `stopWords` the words never suggested, `count`
    // the number of tags wanted. `out` is emptied and receives the tags as UTF-8 text,
    // separated by single blanks.
    void tagsFromHtml(const StringBuffer& page, WordList& stopWords, int count, StringBuffer& out);
};
