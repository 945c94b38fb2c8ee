// StopWordSourceTest.cpp: the built-in stop-word text byte for byte (entries, length, the
// Windows-1252 bytes), and the list it fills: its words, their plurals, and the client's own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "control/BookmarkServiceClient.h"
#include "control/StopWordSource.h"
#include "control/tests/ControlTestSupport.h"
#include "markup/WordList.h"

namespace {

// Splits at every occurrence of `separator` and keeps empty parts. For example, "a\r\n\r\nb" gives
// {"a", "", "b"}. A trailing separator gives a final empty part, and text without a separator
// gives one part, the whole text.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The next search starts past the whole separator, so the two bytes of "\r\n" never split into
    // two matches.
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

TEST(StopWordSourceTest, TheTextIsTheStoredEntriesJoinedByCrLfThenTheExtraWords) {
    StopWordSource source;
    // Built with an explicit size, so every byte of the buffer is kept, not just those up to a
    // first NUL.
    const std::string text(source.getText().getString(), size_t(source.getText().getSize()));
    const std::string extra = StopWordSource::kExtraWords;
    ASSERT_GT(text.size(), extra.size());
    // The extra words are appended after the stored entries, so the stored text is whatever comes
    // before them.
    ASSERT_EQ(text.substr(text.size() - extra.size()), extra);
    const std::string stored = text.substr(0, text.size() - extra.size());

    EXPECT_EQ(stored.size(), 9271u);
    const std::vector<std::string> entries = split(stored, "\r\n");
    // 1237 entries come from 9271 bytes, and the count must agree with entryCount().
    EXPECT_EQ(entries.size(), 1237u);
    EXPECT_EQ(int(entries.size()), StopWordSource::entryCount());
    // Only 1210 entries are distinct, so 27 entries repeat an earlier one.
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), 1210u);
    EXPECT_EQ(entries.front(), "eros");
    EXPECT_EQ(entries.back(), "keyword10");
    EXPECT_EQ(stored.find('\n'), stored.find("\r\n") + 1);  // no bare line ends
    // entryAt returns the entries in stored order, and gives null both below 0 and at the count
    // itself.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i], StopWordSource::entryAt(int(i)));
    EXPECT_EQ(StopWordSource::entryAt(-1), nullptr);
    EXPECT_EQ(StopWordSource::entryAt(1237), nullptr);

    // The only bytes above 0x7F are the four single-byte entries », •, – and à.
    std::string high;
    for (char c : stored) {
        if (static_cast<unsigned char>(c) >= 0x80) high.push_back(c);
    }
    EXPECT_EQ(high, "\xBB\x95\x96\xE0");
    // Single bytes, a trailing space ("e "), an inner space ("q r") and punctuation-only entries
    // must each be stored exactly as written.
    for (const char* entry : {"\xBB", "\x95", "\x96", "\xE0", "e ", "e", "q r", "--", "a.m.", "Homepage"}) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
    }
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "e "), 1);
}

TEST(StopWordSourceTest, TheListHoldsTheWordsAndTheirPlurals) {
    WordList list;
    StopWordSource().addTo(list);
    const struct {
        const char* word;
        bool listed;
    } cases[] = {
        // Entries as the word list reads them: case, full stops at the end, trimmed characters.
        {"the", true}, {"The", true}, {"THE", true}, {"homepage", true}, {"a.m", true},
        {"q", true}, {"r", true}, {"e", true}, {"--", true}, {"", true}, {"'quality'", true},
        {"\xBB", true}, {"\x95", true}, {"\x96", true}, {"\xE0", true}, {"\xC0", true},
        // The extra words.
        {"will", true}, {"copyright", true}, {"rights", true}, {"down", true}, {"llc", true},
        // Plurals of listed words.
        {"directories", true}, {"assortments", true}, {"dinkumwares", true}, {"keyword10s", true},
        {"guarantees", true}, {"businesses", false}, {"wolves", false},
        // Not listed.
        {"bridge", false}, {"river", false}, {"mostar", false}, {"previous", false}, {"starting", false},
        {"q r", false}, {"\xE1", false},
    };
    // contains() is asked the same way for every row. "\xC0" is listed though only "\xE0" is
    // stored, and "q r" is not listed though it is stored.
    for (const auto& c : cases) EXPECT_EQ(list.contains(c.word, false), c.listed) << c.word;
}

TEST(StopWordSourceTest, TheServiceClientAddsItsOwnWords) {
    // The client's word list is built when the client is constructed, so the settings must be
    // isolated, and ok(), before that.
    controltest::IsolatedSettings settings;
    ASSERT_TRUE(settings.ok());
    BookmarkServiceClient client;
    // "previous" and "starting" are not in the built-in list (see the test above), so finding them
    // here shows the words the client adds itself.
    for (const char* word : {"previous", "next", "starting", "always", "the", "pages", "copyrights", "inc"}) {
        EXPECT_TRUE(client.stopWords.contains(word, false)) << word;
    }
    EXPECT_FALSE(client.stopWords.contains("bridge", false));
    WordList builtIn;
    StopWordSource().addTo(builtIn);
    // The built-in list is rebuilt the same way, so the difference counts only the client's
    // additions.
    EXPECT_EQ(client.stopWords.getSize(), builtIn.getSize() + 3);  // "always" is listed already
}
