// WordListTest.cpp: WordList's hash, normalisation, counting, store order and top words.
//
// The hash is checked against values from zlib's crc32 (computed with Python's zlib.crc32(w) &
// 0x0FFFFFFF), and counts on random text against a plain std::map count made here with the
// same tokenising and normalising rules.
#include "markup/WordList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/StringBuffer.h"

namespace {

using Counts = std::map<std::string, int>;

// Every entry in store order.
std::vector<std::pair<std::string, int>> entriesOf(const WordList& list) {
    // Entries are read by index from 0 to getSize() - 1, which is the list's store order.
    // getWordAt returns the word and puts its count through the pointer.
    std::vector<std::pair<std::string, int>> entries;
    for (int i = 0; i < list.getSize(); ++i) {
        int count = 0;
        const char* word = list.getWordAt(i, &count);
        entries.emplace_back(word, count);
    }
    return entries;
}

// The list holds each normalised word once, so no entry overwrites another in the map.
Counts countsOf(const WordList& list) {
    Counts counts;
    for (auto& [word, count] : entriesOf(list)) counts[word] = count;
    return counts;
}

std::string topWords(const WordList& list, int n) {
    // Starting the buffer as "stale" shows that getTopWords replaces its text: an empty list must
    // give "", not "stale".
    StringBuffer out("stale");
    EXPECT_TRUE(list.getTopWords(out, n));
    return out.getString();
}

uint32_t hashOf(const std::string& word) {
    return WordList::hashWord(word.data(), static_cast<int>(word.size()));
}

// A text in which each word appears `count` times, the words interleaved.
std::string textWithCounts(const std::vector<std::pair<std::string, int>>& wanted) {
    // Each round writes, in the given order, every word still owed an appearance, so words are
    // first met in the order given. {{"beta", 1}, {"alpha", 2}} gives "beta alpha alpha ".
    std::string text;
    for (int round = 0;; ++round) {
        bool any = false;
        for (auto& [word, count] : wanted) {
            if (round < count) {
                text += word + " ";
                any = true;
            }
        }
        if (!any) return text;
    }
}

// ---- a reference count with the list's rules, on std::string ----

constexpr const char* kSeparators = " \t\r\n";

// The text is split on runs of space, tab, CR and LF. 0xA0 is not a separator and stays inside
// tokens, so "  a\tb " gives {"a", "b"}.
std::vector<std::string> tokensOf(const std::string& text) {
    std::vector<std::string> tokens;
    size_t at = text.find_first_not_of(kSeparators);
    while (at != std::string::npos) {
        size_t end = text.find_first_of(kSeparators, at);
        tokens.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    return tokens;
}

// Characters of set are stripped from both ends; a word made only of them gives "".
std::string trimmed(std::string word, const std::string& set) {
    const size_t first = word.find_first_not_of(set);
    if (first == std::string::npos) return "";
    return word.substr(first, word.find_last_not_of(set) - first + 1);
}

// White space, 0xA0 included, is trimmed before the punctuation, so a 0xA0 enclosed by punctuation
// survives: "'\xA0word'" gives "\xA0word". Lowering adds 0x20 to ASCII capitals and to bytes 0xC0
// through 0xDF, taking 0xC9 to 0xE9.
std::string normalised(const std::string& token) {
    std::string word = trimmed(trimmed(token, std::string(" \t\n\r\xA0")), "\"'*-/@");
    for (char& c : word) {
        const auto byte = static_cast<unsigned char>(c);
        const bool capital = (byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF);
        if (capital) c = static_cast<char>(byte + 0x20);
    }
    return word;
}

// These settings are shared by the list under test and the reference model. initialCount is the
// count a word gets when first met.
struct Options {
    int minWordLength = 0;
    bool skipDigitWords = false;
    int initialCount = 1;
    bool pairMode = false;
    bool withStopList = false;
};

// This recounts a text by the list's rules in plain std::string code, so the two counts can be
// compared word for word.
class ReferenceCount {
public:
    ReferenceCount(const Options& options, std::set<std::string> stopWords)
        : m_options(options), m_stopWords(std::move(stopWords)) {}

    void addText(const std::string& text) {
        if (m_options.pairMode) addPairs(tokensOf(text));
        else addWords(tokensOf(text));
    }
    const Counts& counts() const { return m_counts; }

private:
    bool isStopWord(const std::string& token) const { return m_stopWords.count(normalised(token)) > 0; }

    // A word not yet in the map starts at initialCount; one already there gains 1, whatever
    // initialCount is.
    void add(const std::string& token) {
        auto [at, inserted] = m_counts.emplace(normalised(token), m_options.initialCount);
        if (!inserted) ++at->second;
    }

    void addWords(const std::vector<std::string>& tokens) {
        // The order of checks matters. '@' rejects the whole token first. Full stops are cut
        // before normalising, so "-abc-." counts as "abc". Length is measured on the normalised
        // form.
        for (std::string token : tokens) {
            if (token.find('@') != std::string::npos) continue;
            while (!token.empty() && token.back() == '.') token.pop_back();
            if (m_options.minWordLength > 0 && int(normalised(token).size()) < m_options.minWordLength) continue;
            // The digit test looks at the token before normalising, so a digit anywhere in it
            // drops the token.
            if (m_options.skipDigitWords && token.find_first_of("0123456789") != std::string::npos) continue;
            if (isStopWord(token)) continue;
            add(token);
        }
    }

    // A pair joins the raw previous token and the current one with '+' and is normalised as one
    // word, so only its outer ends lose punctuation: "'Big' Cat." yields "big'+cat.". No '@',
    // full-stop, length or digit rule applies here, only the stop list.
    void addPairs(const std::vector<std::string>& tokens) {
        std::string previous;
        for (const std::string& token : tokens) {
            const std::string pair = previous.empty() ? "" : previous + "+" + token;
            previous = token;
            // A stop word is neither counted nor kept as previous, so no pair is formed on either
            // side of it.
            if (isStopWord(token)) {
                previous.clear();
                continue;
            }
            add(token);
            if (!pair.empty()) add(pair);
        }
    }

    Options m_options;
    std::set<std::string> m_stopWords;
    Counts m_counts;
};

// Tokens that exercise every rule: case, Latin-1 capitals, digits, '@', full stops, the trimmed
// punctuation and 0xA0 on either side (inside or outside the punctuation), empty results.
std::string randomText(std::mt19937& rng, int tokenCount) {
    // Stems, edge and tail punctuation and separators are combined at random, so every rule in
    // ReferenceCount is hit many times.
    static const std::vector<std::string> stems = {
        "the", "and", "of", "a", "cat", "dog", "bird", "mp3", "web2", "x", "ab", "abc", "long-word",
        "e.g", "\xC9t\xE9", "caf\xC9", "q", "zz", "page", "pages", "tag", "tags", "hello", "world",
    };
    static const std::vector<std::string> edges = {"", "", "", "'", "\"", "*", "-", "/", "@", "\xA0", "--"};
    static const std::vector<std::string> tails = {"", "", "", ".", "..", "'", "*.", "\xA0", "@", "/"};
    static const std::vector<std::string> separators = {" ", " ", "  ", "\t", "\r\n", "\n"};
    auto pick = [&rng](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    std::string text;
    for (int i = 0; i < tokenCount; ++i) {
        std::string stem = pick(stems);
        // A quarter of the stems are turned into ASCII capitals. Bytes outside a to z, such as the
        // Latin-1 letters, are left as they are.
        if (rng() % 4 == 0) std::transform(stem.begin(), stem.end(), stem.begin(), [](char c) {
                return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
            });
        if (rng() % 20 == 0) stem += std::to_string(rng() % 100);  // rare words
        text += pick(edges) + stem + pick(tails) + pick(separators);
    }
    return text;
}

}  // namespace

// ---- hash ----------------------------------------------------------------------------------

TEST(WordListHashTest, IsZlibCrc32Masked) {
    // Every byte value from 1 to 255 goes into one word, so the hash is checked over all of them
    // except zero.
    const std::string allBytes = [] {
        std::string bytes;
        for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
        return bytes;
    }();
    const struct {
        std::string word;
        uint32_t hash;
    } cases[] = {
        {"", 0x0},
        {"a", 0x8b7be43},
        {"hello", 0x610a686},
        {"hello+world", 0x78de146},
        {"\xE9t\xE9", 0xbf7d413},
        {"The quick brown fox jumps over the lazy dog", 0x14fa339},
        {allBytes, 0x161f87},
        {std::string(100, 'x'), 0xe0e5d8f},
    };
    for (const auto& c : cases) EXPECT_EQ(hashOf(c.word), c.hash) << c.word;
}

TEST(WordListHashTest, StoreIsInAscendingHashOrder) {
    WordList list;
    // Two texts added one after the other still give a single store in hash order, not in the
    // order the words were met.
    ASSERT_TRUE(list.addText("alpha beta gamma delta", nullptr, 1, false));
    ASSERT_TRUE(list.addText("epsilon zeta eta theta iota kappa", nullptr, 1, false));
    std::vector<std::string> words;
    for (auto& [word, count] : entriesOf(list)) words.push_back(word);
    // Sorted by their zlib hashes (see IsZlibCrc32Masked for the function).
    const std::vector<std::string> expected = {"eta",   "alpha", "gamma", "iota", "delta",
                                               "kappa", "zeta",  "theta", "epsilon", "beta"};
    EXPECT_EQ(words, expected);
}

// ---- counting ------------------------------------------------------------------------------

TEST(WordListTest, CountsTokensByTheNormalisingRules) {
    const struct {
        const char* name;
        const char* text;
        Options options;
        Counts expected;
    } cases[] = {
        {"spellings of one word", "word Word word. 'word' *word* WORD.. \"word\" /word- \xA0word\xA0", {},
         {{"word", 9}}},
        {"first sighting counts initialCount", "cat dog cat cat", {.initialCount = 3}, {{"cat", 5}, {"dog", 3}}},
        {"tokens with @ are never counted", "me@example.com @home mail@ mail", {}, {{"mail", 1}}},
        {"digit words kept by default", "mp3 player", {}, {{"mp3", 1}, {"player", 1}}},
        {"digit words skipped on request", "mp3 player 4th", {.skipDigitWords = true}, {{"player", 1}}},
        {"minimum length of the word once trimmed", "ab. ab abc -ab -xy- 'cd' *ab* -abc-. a-b",
         {.minWordLength = 3}, {{"abc", 2}, {"a-b", 1}}},
        {"all blanks separate", "one\ttwo\r\nthree  one\n", {}, {{"one", 2}, {"two", 1}, {"three", 1}}},
        {"only end stops go", "e.g. .net", {}, {{"e.g", 1}, {".net", 1}}},
        {"Latin-1 capitals lowered", "\xC9T\xC9 \xE9t\xE9", {}, {{"\xE9t\xE9", 2}}},
        {"0xA0 inside the punctuation stays", "'\xA0word' word", {}, {{"\xA0word", 1}, {"word", 1}}},
        {"punctuation-only tokens are the empty word", "-- ... word", {}, {{"", 2}, {"word", 1}}},
    };
    // In the minimum-length case, "ab.", "-ab", "-xy-", "'cd'" and "*ab*" shrink to two letters
    // and are dropped. "abc" and "-abc-." both become "abc", for a count of 2. The inner hyphen of
    // "a-b" stays, giving three letters.
    for (const auto& c : cases) {
        WordList list;
        // The settings are made before any text is added, since they apply while words are
        // counted.
        list.setMinWordLength(c.options.minWordLength);
        list.setSkipDigitWords(c.options.skipDigitWords);
        ASSERT_TRUE(list.addText(c.text, nullptr, c.options.initialCount, false)) << c.name;
        EXPECT_EQ(countsOf(list), c.expected) << c.name;
    }
}

// In "x y x y" the pairs are x+y, y+x and x+y, so x+y counts 2 and y+x counts 1.
TEST(WordListTest, PairModeCountsWordsAndNeighbourPairs) {
    const struct {
        const char* name;
        const char* text;
        const char* stopWords;
        Counts expected;
    } cases[] = {
        {"chain", "a b c", "", {{"a", 1}, {"b", 1}, {"c", 1}, {"a+b", 1}, {"b+c", 1}}},
        {"repeats", "x y x y", "", {{"x", 2}, {"y", 2}, {"x+y", 2}, {"y+x", 1}}},
        {"stop word breaks both sides", "a The c d", "the", {{"a", 1}, {"c", 1}, {"d", 1}, {"c+d", 1}}},
        {"pair normalised whole", "'Big' Cat.", "", {{"big", 1}, {"cat.", 1}, {"big'+cat.", 1}}},
    };
    for (const auto& c : cases) {
        WordList stop;
        // The stop list is itself a WordList filled from text; an empty stop text gives a list
        // that stops nothing.
        ASSERT_TRUE(stop.addText(c.stopWords, nullptr, 1, false));
        WordList list;
        ASSERT_TRUE(list.addText(c.text, &stop, 1, true)) << c.name;
        EXPECT_EQ(countsOf(list), c.expected) << c.name;
    }
}

TEST(WordListTest, StopListSkipsItsWordsAndKeepsItsCounts) {
    WordList stop;
    ASSERT_TRUE(stop.addText("the of", nullptr, 1, false));
    WordList list;
    ASSERT_TRUE(list.addText("The cat of the hat.", &stop, 1, false));
    EXPECT_EQ(countsOf(list), (Counts{{"cat", 1}, {"hat", 1}}));
    // Looking words up in the stop list does not raise their counts: "the", met twice in the text,
    // is still counted once there.
    EXPECT_EQ(countsOf(stop), (Counts{{"the", 1}, {"of", 1}}));
}

// The first text gives alpha and beta 5 each. Null and empty texts are accepted and add nothing.
// The last text adds 1 per sighting (alpha 5 + 2, gamma 5 + 1), since only a new word gets
// initialCount.
TEST(WordListTest, LaterTextsCountKnownWordsByOne) {
    WordList list;
    ASSERT_TRUE(list.addText("alpha beta", nullptr, 5, false));
    const char* nothing[] = {nullptr, ""};
    for (const char* text : nothing) ASSERT_TRUE(list.addText(text, nullptr, 5, false));
    ASSERT_TRUE(list.addText("alpha gamma alpha gamma", nullptr, 5, false));
    EXPECT_EQ(countsOf(list), (Counts{{"alpha", 7}, {"beta", 5}, {"gamma", 6}}));
}

TEST(WordListTest, ContainsNormalisesAndBumps) {
    WordList list;
    ASSERT_TRUE(list.addText("cat", nullptr, 1, false));
    const struct {
        const char* word;
        bool found;
    } cases[] = {
        {"cat", true}, {"CAT", true}, {" *Cat' ", true}, {"cat.", false}, {"dog", false}, {nullptr, false},
    };
    // contains normalises as addText does but does not cut full stops, so "cat." is not found.
    // With bump false, no count moves.
    for (const auto& c : cases) EXPECT_EQ(list.contains(c.word, false), c.found) << (c.word ? c.word : "null");
    EXPECT_EQ(countsOf(list), (Counts{{"cat", 1}}));
    // With bump true a found word gains one; a word not found is not added.
    EXPECT_TRUE(list.contains("Cat", true));
    EXPECT_FALSE(list.contains("dog", true));
    EXPECT_EQ(countsOf(list), (Counts{{"cat", 2}}));
}

TEST(WordListTest, GetWordAtOutsideTheStore) {
    WordList list;
    ASSERT_TRUE(list.addText("one two", nullptr, 1, false));
    // -1, one past the end and a huge index all give null and set the count to 0. A null count
    // pointer is also accepted for a valid index.
    for (int index : {-1, 2, 1 << 30}) {
        int count = 7;
        EXPECT_EQ(list.getWordAt(index, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    EXPECT_NE(list.getWordAt(1, nullptr), nullptr);
}

// Two words of one 28-bit hash, found by brute force with Python's zlib: "ksfcms" and
// "yiolubfv" share 0x2CEF (below any other word used here, so they start the store);
// "shedyzz" and "wxuqilz" share 0x0FFD5A17 (above them, so they end it).
TEST(WordListTest, WordsSharingAHashAreBothFound) {
    // Both orders and both ways of adding are tried, so a collision met within one addText and one
    // met against an earlier text are both covered.
    const std::pair<std::string, std::string> collisions[] = {{"ksfcms", "yiolubfv"}, {"shedyzz", "wxuqilz"}};
    ASSERT_EQ(hashOf("ksfcms"), 0x2CEFu);
    ASSERT_EQ(hashOf("shedyzz"), 0x0FFD5A17u);
    for (const auto& [x, y] : collisions) {
        ASSERT_EQ(hashOf(x), hashOf(y));
        for (const auto& [first, second] : {std::pair{x, y}, std::pair{y, x}}) {
            for (bool sameText : {false, true}) {
                WordList list;
                const std::string filler = " apple banana cherry ";
                if (sameText) {
                    // Either way, first is met once and second twice. The bumping contains below
                    // raises first to 2, and the non-bumping one leaves second at 2.
                    const std::string text = first + filler + second + " " + second;
                    ASSERT_TRUE(list.addText(text.c_str(), nullptr, 1, false));
                } else {
                    ASSERT_TRUE(list.addText((first + filler).c_str(), nullptr, 1, false));
                    ASSERT_TRUE(list.addText((second + " " + second).c_str(), nullptr, 1, false));
                }
                const std::string at = first + " then " + second + (sameText ? " in one text" : " in two texts");
                EXPECT_TRUE(list.contains(first.c_str(), true)) << at;
                EXPECT_TRUE(list.contains(second.c_str(), false)) << at;
                const auto counts = countsOf(list);
                EXPECT_EQ(counts.at(first), 2) << at;
                EXPECT_EQ(counts.at(second), 2) << at;
                // Met first, stored first among the words of its hash.
                const auto entries = entriesOf(list);
                const auto firstAt =
                    std::find_if(entries.begin(), entries.end(), [&](auto& entry) { return entry.first == first; });
                // Words of one hash sit next to each other, the one met first coming first. The
                // collisions at the lowest and highest hashes test both ends of the store.
                ASSERT_NE(firstAt + 1, entries.end()) << at;
                EXPECT_EQ((firstAt + 1)->first, second) << at;
            }
        }
    }
}

TEST(WordListTest, CountsOnRandomTextMatchAReferenceCount) {
    const std::set<std::string> stopWords = {"the", "and", "of", "a"};
    const struct {
        const char* name;
        Options options;
    } cases[] = {
        {"plain", {}},
        {"initial count 3 and minimum length 3", {.minWordLength = 3, .initialCount = 3}},
        {"skip digit words with stop list", {.skipDigitWords = true, .withStopList = true}},
        {"pairs", {.pairMode = true}},
        {"pairs with stop list", {.pairMode = true, .withStopList = true}},
    };
    std::mt19937 rng(2024);
    for (const auto& c : cases) {
        WordList stop;
        // The stop list holds the same four words as the reference's set.
        ASSERT_TRUE(stop.addText("the and of a", nullptr, 1, false));
        WordList list;
        list.setMinWordLength(c.options.minWordLength);
        list.setSkipDigitWords(c.options.skipDigitWords);
        ReferenceCount reference(c.options, c.options.withStopList ? stopWords : std::set<std::string>{});
        // Three texts per case mean that words met again in a later text test the add-one rule
        // against initialCount.
        for (int part = 0; part < 3; ++part) {
            const std::string text = randomText(rng, 8000);
            WordList* stopList = c.options.withStopList ? &stop : nullptr;
            ASSERT_TRUE(list.addText(text.c_str(), stopList, c.options.initialCount, c.options.pairMode));
            reference.addText(text);
        }
        EXPECT_EQ(countsOf(list), reference.counts()) << c.name;
        const auto entries = entriesOf(list);
        // Words of equal hash may sit side by side, so only non-decreasing order is checked.
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                                   [](auto& a, auto& b) { return hashOf(a.first) < hashOf(b.first); }))
            << c.name;
    }
}

// ---- top words -----------------------------------------------------------------------------
// Store (hash) order of the words used: eta < alpha < banana < gamma < iota < delta < pear
// < beta.

TEST(WordListTopWordsTest, ChoosesTheMostFrequentInStoreOrder) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int>> counts;
        int n;
        std::string expected;
    } cases[] = {
        {"empty list", {}, 10, ""},
        {"no more words than asked", {{"beta", 1}, {"alpha", 7}, {"eta", 2}}, 3, "eta alpha beta"},
        {"n below 1", {{"beta", 1}, {"alpha", 7}}, 0, ""},
        {"n negative", {{"beta", 1}, {"alpha", 7}}, -1, ""},
        // Counts above 1 go out first, then the first words of count 1 in store order.
        {"fill up with count 1", {{"gamma", 5}, {"delta", 5}, {"eta", 1}, {"iota", 1}, {"beta", 1}}, 3,
         "gamma delta eta"},
        // The word of count 9 sits last in store order and must not be crowded out by the 4s.
        {"most frequent kept", {{"alpha", 4}, {"gamma", 4}, {"delta", 4}, {"beta", 9}}, 2, "alpha beta"},
        {"ties at the cut go to store order", {{"beta", 3}, {"pear", 3}, {"eta", 3}, {"alpha", 1}}, 2, "eta pear"},
        {"mixed", {{"banana", 2}, {"iota", 6}, {"eta", 2}, {"beta", 8}, {"pear", 1}}, 3, "eta iota beta"},
    };
    // The chosen words are written in store order, not by count. In "mixed", beta 8 and iota 6 are
    // taken, and eta beats banana on their tie at 2 by coming first in store order, giving "eta
    // iota beta".
    for (const auto& c : cases) {
        WordList list;
        ASSERT_TRUE(list.addText(textWithCounts(c.counts).c_str(), nullptr, 1, false)) << c.name;
        EXPECT_EQ(topWords(list, c.n), c.expected) << c.name;
    }
}

TEST(WordListTopWordsTest, WordsCountedLessThanOnceAreNotRanked) {
    WordList list;
    // With initialCount 0, a first sighting gives 0. Eta and alpha stay at 0, and beta reaches 1
    // only through the second text.
    ASSERT_TRUE(list.addText("eta alpha beta", nullptr, 0, false));
    ASSERT_TRUE(list.addText("beta", nullptr, 0, false));
    EXPECT_EQ(topWords(list, 2), "beta");
    EXPECT_EQ(topWords(list, 3), "eta alpha beta");  // every word when none is left out
}

// The rule is checked on random counts: however ties are broken, no word left out has a higher
// count than the lowest of the chosen words.
TEST(WordListTopWordsTest, NoLeftOutWordOutranksAChosenOne) {
    std::mt19937 rng(7);
    WordList list;
    ASSERT_TRUE(list.addText(randomText(rng, 3000).c_str(), nullptr, 1, false));
    ASSERT_GT(list.getSize(), 10);
    const Counts counts = countsOf(list);
    for (int n : {1, 3, 10}) {
        std::set<std::string> chosen;
        for (const auto& word : tokensOf(topWords(list, n))) chosen.insert(word);
        // The chosen words are distinct and exactly n in number, as the list holds more than ten
        // words.
        ASSERT_EQ(chosen.size(), size_t(n));
        int lowestChosen = INT32_MAX;
        for (const auto& word : chosen) lowestChosen = std::min(lowestChosen, counts.at(word));
        for (const auto& [word, count] : counts) {
            if (!chosen.count(word)) {
                EXPECT_LE(count, lowestChosen) << word << " n=" << n;
            }
        }
    }
}
