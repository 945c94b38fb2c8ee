// WordList.h: a counted set of words, kept in ascending order of a 28-bit hash of each word.
//
// The service client keeps its stop words in one and asks whether a word is there; the tag
// extractor feeds one a page's text and asks for the most frequent words. A whole text is
// tokenised at once: words not yet in the list collect in a side store indexed by hash, and the
// end of addText merges them with the sorted store into one packed buffer, so that every word of
// the list shares a single block. Text is 8-bit (single-byte code page); nothing is ever removed.
//
// A word is normalised before it is hashed, looked up or stored: blanks (space, TAB, LF, CR,
// 0xA0) and then the characters " ' * - / @ are trimmed from both ends, and it is lower-cased,
// through the case table of the text's code page when the list has one.
//
// Packed buffer records, in store order, integers 32-bit little-endian:
//   hash (4) | count (4, signed) | length (4) | word bytes (length) | NUL (1)
// followed by the end marker 0xFFFFFFFF, which no 28-bit hash can equal.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/DataBuffer.h"
#include "core/ExtIntArray.h"
#include "core/StringBuffer.h"

class WordList {
public:
    WordList();
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;
    virtual ~WordList();

    void setSkipDigitWords(bool skip) { m_skipDigitWords = skip; }
    // Counted word by word, a word shorter than `length` bytes once normalised is left out (0 or
    // less: no minimum).
    void setMinWordLength(int length) { m_minWordLength = length; }
    // The lower-case byte of each byte (256 entries) in the code page of the text the list
    // counts; the caller keeps the table alive as long as the list. Set it before adding text.
    // Without one, ASCII letters and 0xC0-0xDF are lowered by adding 0x20, which is right for
    // the capitals of Latin-1 only.
    void setLowerCaseTable(const unsigned char* table) { m_lowerCase = table; }

    // Tokenises `text` on blanks and counts its words into the list. `other`, when given, is a
    // stop list: its words are not counted here. A word's first sighting counts `initialCount`,
    // every later one 1. With `pairMode` each word is counted together with the pair
    // "previous+word" it forms with the word before it; a stop word breaks the chain.
    // A null or empty text changes nothing. False only when the words could not be held (the
    // packed store would pass 32-bit sizes, or memory ran out): the words new to the list are
    // then dropped, and those it already held keep what this text added to their counts.
    bool addText(const char* text, WordList* other, int initialCount, bool pairMode);

    // Whether the normalised `word` is in the list; with `bump` its count grows by 1.
    bool contains(const char* word, bool bump);

    int getSize() const { return m_hashes->getCount(); }

    // The text of entry `index` in store order (valid until the next addText) and, when
    // `count` is given, its count. Null and count 0 outside 0 .. size-1.
    const char* getWordAt(int index, int* count) const;

    // Up to `n` of the most frequent words, separated by single blanks; `out` is emptied
    // first, and n < 1 gives the empty text. With no more than n words: all of them in store
    // order. Otherwise the n highest counts (equal counts at the cut go to the earlier word in
    // store order; counts below 1 never qualify), in store order, except that words of count 1
    // come after the others. False only when `out` could not grow.
    bool getTopWords(StringBuffer& out, int n) const;

    // The CRC-32 of the bytes ANDed with 0x0FFFFFFF; 0 for no bytes.
    static uint32_t hashWord(const char* bytes, int length);

private:
    // A word met by the current addText that the sorted store does not hold. `order` numbers
    // the words as they were met; the count is the only part that changes once stored.
    struct AppendedWord {
        std::string text;
        uint32_t hash;
        int32_t order;
        mutable int32_t count;
    };
    // What a lookup in the appended store asks for, so that no string is built to ask.
    struct AppendedProbe {
        uint32_t hash;
        std::string_view text;
    };
    // The word's own hash indexes the appended store; both accept a probe as well.
    struct AppendedHash {
        using is_transparent = void;
        size_t operator()(const AppendedWord& word) const noexcept { return word.hash; }
        size_t operator()(const AppendedProbe& probe) const noexcept { return probe.hash; }
    };
    struct AppendedEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return a.hash == b.hash && std::string_view(a.text) == std::string_view(b.text);
        }
    };

    void normalizeWord(StringBuffer& word) const;
    // The next run of bytes other than space, TAB, CR and LF at or after `*cursor`, which
    // moves past it; empty at the end of the text (its NUL).
    static std::string_view nextToken(const char*& cursor);

    // Counts the normalised word, unless it is shorter than `minLength` bytes: the minimum holds
    // for the word as it is stored, its trimmed punctuation and full stops gone.
    bool addWord(std::string_view text, int initialCount, size_t minLength = 0);
    bool containsWord(std::string_view word, bool bump);
    int findSorted(uint32_t hash, std::string_view word, bool bump);
    bool findAppended(uint32_t hash, std::string_view word, bool bump);
    bool tokenizeWords(const char* text, WordList* other, int initialCount);
    bool tokenizePairs(const char* text, WordList* other, int initialCount);
    bool mergeAppended();
    void clearAppended();

    uint32_t wordLengthAt(int index) const;
    std::string_view sortedWord(int index) const;
    std::vector<int32_t> pickTopWords(int n) const;

    // The sorted store: hash, count and the word's offset in the packed buffer, per entry.
    std::unique_ptr<ExtIntArray> m_hashes;
    std::unique_ptr<ExtIntArray> m_counts;
    std::unique_ptr<ExtIntArray> m_offsets;
    DataBuffer m_packed;

    std::unordered_set<AppendedWord, AppendedHash, AppendedEqual> m_appended;

    bool m_skipDigitWords = false;
    int32_t m_minWordLength = 0;
    const unsigned char* m_lowerCase = nullptr;

    // Scratch text reused for every token, so that counting a page allocates per new word only.
    StringBuffer m_pair;
    StringBuffer m_word;
    StringBuffer m_probe;
};
