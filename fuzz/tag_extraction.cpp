// The suggested tags of a page, with the built-in stop words and no network. The first bytes
// pick the charset the HTTP response names and the number of tags wanted; the rest is the page.
// The tags, from the page and from its text alone, are at most the number asked for (ten at
// most), each a non-empty UTF-8 word, separated by single blanks, and the same input gives the
// same tags twice. On the way, the word list counts a text split in two the same as the whole,
// and the page text cleaner keeps UTF-8 valid and never lengthens it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "control/KeywordExtractor.h"
#include "control/PageText.h"
#include "control/StopWordSource.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "markup/WordList.h"

namespace {

constexpr size_t kMaxPage = 16 * 1024;
constexpr int kMostTags = 10;

const char* const kHttpCharsets[] = {nullptr,      "utf-8",     "iso-8859-1", "windows-1251", "iso-8859-2",
                                     "iso-8859-7", "shift_jis", "koi8-r",     "windows-1253", "no-such-charset"};

void require(bool condition) {
    if (!condition) std::abort();
}

// The stop words are read once; the extractor only asks the list, never changes it.
WordList& stopWords() {
    static WordList* list = [] {
        auto* words = new WordList();
        StopWordSource().addTo(*words);
        return words;
    }();
    return *list;
}

void checkTags(const StringBuffer& tags, int wanted) {
    const std::string_view text = fuzz::viewOf(tags);
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) blank = text.size();
        const std::string_view tag = text.substr(start, blank - start);
        require(!tag.empty() && fuzz::validUtf8(tag));
        ++count;
        start = blank + 1;
        require(blank == text.size() || start < text.size());  // no blank at the end
    }
    require(count <= wanted && count <= kMostTags);
}

void checkPage(const StringBuffer& page, const char* httpCharset, int wanted) {
    StringBuffer first;
    StringBuffer second;
    KeywordExtractor().tagsFromHtml(page, stopWords(), wanted, first, httpCharset);
    KeywordExtractor().tagsFromHtml(page, stopWords(), wanted, second, httpCharset);
    require(fuzz::viewOf(first) == fuzz::viewOf(second));
    checkTags(first, wanted);
}

void checkText(const StringBuffer& text, const char* charset, int wanted) {
    StringBuffer first;
    StringBuffer second;
    KeywordExtractor().tagsFromText(charset, text, stopWords(), wanted, first);
    KeywordExtractor().tagsFromText(charset, text, stopWords(), wanted, second);
    require(fuzz::viewOf(first) == fuzz::viewOf(second));
    checkTags(first, wanted);
}

std::map<std::string, int> countsOf(const WordList& list) {
    std::map<std::string, int> counts;
    for (int i = 0; i < list.getSize(); ++i) {
        int count = 0;
        const char* word = list.getWordAt(i, &count);
        require(word != nullptr && counts.emplace(word, count).second);
    }
    return counts;
}

// Counting a text in two parts, split at a blank, counts what counting it whole does.
void checkWordListSplit(const std::string& text, size_t splitAt) {
    const std::string head = text.substr(0, splitAt);
    const std::string tail = text.substr(splitAt);
    WordList whole;
    WordList parts;
    for (WordList* list : {&whole, &parts}) {
        list->setSkipDigitWords(true);
        list->setMinWordLength(KeywordExtractor::kMinWordLength);
    }
    require(whole.addText((head + " " + tail).c_str(), &stopWords(), 1, false));
    require(parts.addText(head.c_str(), &stopWords(), 1, false));
    require(parts.addText(tail.c_str(), &stopWords(), 1, false));
    require(countsOf(whole) == countsOf(parts));
    StringBuffer top;
    require(whole.getTopWords(top, kMostTags));
    int words = 0;
    for (const char* at = top.getString(); *at != '\0'; ++at) words += *at == ' ';
    require(top.getSize() == 0 || words + 1 <= kMostTags);
}

void checkPageText(const StringBuffer& text) {
    StringBuffer cleaned(text);
    PageText::clean(cleaned);
    require(cleaned.getSize() <= text.getSize());
    require(!fuzz::validUtf8(fuzz::viewOf(text)) || fuzz::validUtf8(fuzz::viewOf(cleaned)));
    StringBuffer collapsed(text);
    PageText::collapseWhitespace(collapsed);
    StringBuffer again(collapsed);
    PageText::collapseWhitespace(again);
    require(fuzz::viewOf(again) == fuzz::viewOf(collapsed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const char* charset = kHttpCharsets[input.ConsumeIntegralInRange<size_t>(0, std::size(kHttpCharsets) - 1)];
    const int wanted = input.ConsumeIntegralInRange<int>(0, kMostTags);
    const size_t splitAt = input.ConsumeIntegral<uint16_t>();
    const std::string raw = input.ConsumeRemainingBytesAsString();
    // The extractor takes C strings: the page ends at the first NUL.
    const std::string pageText(raw.substr(0, std::min(raw.size(), kMaxPage)).c_str());
    const StringBuffer page(pageText.c_str());

    checkPage(page, charset, wanted);
    checkText(page, charset, wanted);
    checkWordListSplit(pageText, std::min(splitAt, pageText.size()));
    checkPageText(page);
    return 0;
}
