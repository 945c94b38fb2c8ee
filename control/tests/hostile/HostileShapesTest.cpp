// HostileShapesTest.cpp: tag extraction and the cleaning of page text go through every hostile
// page shape. The ctest time-out of this program, far above what one pass over the page needs,
// is what fails a stage whose work grows faster than the page.
#include <gtest/gtest.h>

#include <string>

#include "control/KeywordExtractor.h"
#include "control/PageText.h"
#include "control/StopWordSource.h"
#include "core/StringBuffer.h"
#include "markup/WordList.h"
#include "testsupport/HostileMarkup.h"

namespace {

constexpr size_t kPageBytes = HOSTILE_PAGE_BYTES;
constexpr int kTags = 10;

class HostileShapes : public testing::TestWithParam<hostile::Shape> {
protected:
    void SetUp() override {
        m_page.setString(GetParam().make(kPageBytes).c_str());
        StopWordSource().addTo(m_stopWords);
    }

    StringBuffer m_page;
    WordList m_stopWords;
};

std::string shapeName(const testing::TestParamInfo<hostile::Shape>& info) { return info.param.name; }

int wordCount(const StringBuffer& text) {
    int words = 0;
    bool inWord = false;
    for (int i = 0; i < text.getSize(); ++i) {
        const bool blank = text.charAt(i) == ' ';
        words += !blank && !inWord ? 1 : 0;
        inWord = !blank;
    }
    return words;
}

}  // namespace

TEST_P(HostileShapes, TagExtractionGivesAtMostTheTagsAsked) {
    StringBuffer tags("stale");
    KeywordExtractor().tagsFromHtml(m_page, m_stopWords, kTags, tags, "utf-8");
    EXPECT_LE(wordCount(tags), kTags) << tags.getString();
}

TEST_P(HostileShapes, PageTextCleaningNeverLengthens) {
    StringBuffer text(m_page);
    PageText::clean(text);
    EXPECT_LE(text.getSize(), m_page.getSize());
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileShapes, testing::ValuesIn(hostile::shapes()), shapeName);
