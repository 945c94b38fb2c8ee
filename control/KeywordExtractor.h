// KeywordExtractor.h: suggests tags for a fetched page from the words it uses most.
//
// The page fetcher makes one per page. The page's visible text (the text of its HTML converted to
// XML, outside script and style), its title, meta keywords and meta description are put together,
// their character references decoded, and the whole reduced to one single-byte code page, the
// working page: the page the charset names, or, for UTF-8 text, the first of the ISO-8859 pages
// that holds every letter of the text. A Latin, Greek or Cyrillic letter the page lacks counts as
// the base letter of its canonical decomposition where the page holds that letter (ā as a), and
// keeps its word out of the tags where it does not (œ on Latin-1); any other letter or sign the
// page lacks, and any sign beyond Latin-1, becomes a blank there, so it ends a word. There it is
// cleaned of punctuation and boilerplate phrases, lower-cased by the page's own case mapping and
// counted in a word list that leaves out words shorter than three letters once trimmed, words
// with digits and the stop words. The most frequent words, back in UTF-8, are the tags.
#pragma once

#include <cstdint>

class DataBuffer;
class StringBuffer;
class WordList;

class KeywordExtractor {
public:
    static constexpr const char* kDefaultCharset = "iso-8859-1";
    static constexpr int kFallbackCodePage = 28591;
    static constexpr int kMinWordLength = 3;

    KeywordExtractor() = default;
    virtual ~KeywordExtractor() = default;

    // `page` is the page's HTML as UTF-8 text, `stopWords` the words never suggested, `count` the
    // number of tags wanted. `httpCharset` is the charset the HTTP response named, used when the
    // page declares none (null or empty: none). `out` is emptied and receives the tags as UTF-8
    // text, separated by single blanks.
    void tagsFromHtml(const StringBuffer& page, WordList& stopWords, int count, StringBuffer& out,
                      const char* httpCharset = nullptr);

    // The counting stage on a UTF-8 `text` whose page declared `charsetName` (null: "iso-8859-1").
    void tagsFromText(const char* charsetName, const StringBuffer& text, WordList& stopWords, int count,
                      StringBuffer& out);

    // The working code page for `utf16` (UTF-16LE text) of a page that declared `charsetName`.
    static int workingCodePage(const char* charsetName, const DataBuffer& utf16);

    // Decodes the character references of the UTF-8 `text`: numeric ones and the named ones of
    // HTML 4 plus apos become their characters, any other named reference becomes a blank.
    static void decodeReferences(StringBuffer& text);

private:
    // Readies UTF-16LE text for conversion to `codePage`: the guillemets, the copyright and
    // registered signs, the right single quote and NUL become blanks, and so does punctuation or a
    // symbol beyond Latin-1 and any letter of another script or sign that the page cannot hold,
    // rather than vanish and
    // join the words on either side ("PCをCtrl" is two words, not "pcctrl"). A Latin, Greek or
    // Cyrillic letter the page lacks becomes its base letter ("Māori" is "maori", not "m ori"),
    // or, without one the page holds, a digit, which keeps its word out of the count.
    static void blankForCodePage(DataBuffer& utf16, int codePage);
    // The cleaning of the single-byte text before it is counted.
    static void cleanText(StringBuffer& text, const unsigned char* lowerTable);
    static void collapseStops(StringBuffer& text);
};
