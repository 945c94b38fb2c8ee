// KeywordExtractorPageTest.cpp: tags of whole pages as the page fetcher hands them over (UTF-8
// text with the charset the page or its HTTP response declared): pages in Latin-1, windows-1251,
// UTF-8 Cyrillic and Greek, Shift_JIS, full of character references, made of stop words only,
// and with more than ten frequent words; what the title, keywords and description add; text of
// scripts and styles left out; a page nested 200,000 deep and bounded random mutations of a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/KeywordExtractor.h"
#include "control/StopWordSource.h"
#include "core/StringBuffer.h"
#include "markup/WordList.h"

namespace {

class KeywordExtractorPageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_stopWords = std::make_unique<WordList>();
        StopWordSource().addTo(*s_stopWords);
    }
    static void TearDownTestSuite() { s_stopWords.reset(); }

    static std::string tags(const std::string& page, const char* httpCharset = nullptr, int count = 10) {
        StringBuffer out("stale");
        KeywordExtractor().tagsFromHtml(StringBuffer(page.c_str()), *s_stopWords, count, out, httpCharset);
        return out.getString();
    }

    static std::vector<std::string> words(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string word; in >> word;) out.push_back(word);
        return out;
    }

    static std::vector<std::string> sorted(std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    // What every tag text must be: single blanks between at most ten words, none a stop word,
    // none with a digit.
    static void expectWellFormedTags(const std::string& tagText, const std::string& context) {
        const std::vector<std::string> list = words(tagText);
        EXPECT_LE(list.size(), 10u) << context;
        std::string joined;
        for (const std::string& word : list) {
            joined += (joined.empty() ? "" : " ") + word;
            EXPECT_FALSE(s_stopWords->contains(word.c_str(), false)) << word << " in " << context;
            EXPECT_EQ(word.find_first_of("0123456789"), std::string::npos) << word << " in " << context;
        }
        EXPECT_EQ(tagText, joined) << context;
    }

    static std::unique_ptr<WordList> s_stopWords;
};

std::unique_ptr<WordList> KeywordExtractorPageTest::s_stopWords;

const char kMetaCharset[] = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";

std::string pageIn(const std::string& charset, const std::string& head, const std::string& body) {
    return "<html><head>" + std::string(kMetaCharset) + charset + "\">" + head + "</head><body>" + body +
           "</body></html>";
}

}  // namespace

TEST_F(KeywordExtractorPageTest, FixturePagesGiveTheirTags) {
    std::string frequent;
    const char* names[] = {"amber", "basil", "cedar", "delta", "ember", "fjord", "grove",
                           "heath", "inlet", "jetty", "knoll", "lagoon", "marsh", "nettle"};
    for (int i = 0; i < 14; ++i) {
        for (int k = 0; k < 15 - i; ++k) frequent += std::string(names[i]) + (k % 3 == 0 ? ". " : " ");
    }
    const struct {
        const char* what;
        std::string page;
        std::string tags;  // in any order
    } cases[] = {
        {"Latin-1",
         pageIn("iso-8859-1", "<title>Café Müller – Straße</title>",
                "<p>CAFÉ MÜLLER, STRASSE 5. Kaffee &amp; <b>Kuchen</b>!</p>"),
         "café müller straße strasse kaffee kuchen"},
        {"windows-1251",
         pageIn("windows-1251", "<title>Новости Москвы</title>", "<p>Москва — столица России. МОСКВА и Россия.</p>"),
         "новости москвы москва столица россии россия"},
        {"UTF-8 Cyrillic",
         pageIn("utf-8", "<title>Погода в Санкт-Петербурге</title>",
                "<p>«Погода» — прогноз… “Солнечно” • завтра</p>"),
         "погода санкт-петербурге прогноз солнечно завтра"},
        {"UTF-8 Cyrillic, charset in quotes",
         pageIn("'utf-8'", "<title>Погода в Санкт-Петербурге</title>", "<p>Прогноз: солнечно завтра</p>"),
         "погода санкт-петербурге прогноз солнечно завтра"},
        {"windows-1251, charset in quotes",
         pageIn("'windows-1251'", "<title>Новости Москвы</title>", "<p>Москва — столица России.</p>"),
         "новости москвы москва столица россии"},
        {"UTF-8 Greek", pageIn("utf-8", "<title>Αθήνα – Ελλάδα</title>", "<p>ΑΘΉΝΑ: η πρωτεύουσα. Καλημέρα!</p>"),
         "αθήνα ελλάδα πρωτεύουσα καλημέρα"},
        {"Shift_JIS",
         pageIn("Shift_JIS", "<title>東京タワー Tokyo Tower</title>", "<p>東京の観光 Sightseeing in Tokyo</p>"),
         "tokyo tower sightseeing"},
        {"entities",
         pageIn("utf-8", "<title>&Eacute;t&eacute; &amp; Caf&eacute;</title>",
                "<p>Na&iuml;ve caf&eacute; don&rsquo;t &lt;tag&gt; &bogus;word &#233;l&#232;ve &#x2014; "
                "r&eacute;sum&eacute;&hellip;</p>"),
         "été café naïve don tag word élève résumé"},
        {"stop words only",
         pageIn("utf-8", "<title>Welcome to our site</title>",
                "<p>The best information about us, all rights reserved 2005. More here!</p>"),
         ""},
        {"frequent words", pageIn("utf-8", "<title></title>", "<p>" + frequent + "</p>"),
         "amber basil cedar delta ember fjord grove heath inlet jetty"},
        {"scripts and styles",
         pageIn("utf-8", "<style>.hiddenclass { color: red }</style>",
                "<script>var secretword = 1; if (a < b) {}</script><noscript>fallback</noscript><p>visible</p>"),
         "fallback visible"},
        {"no markup at all", "plain words plain", "plain words"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        const std::string got = tags(c.page);
        EXPECT_EQ(sorted(words(got)), sorted(words(c.tags))) << c.what << " gave " << got;
        expectWellFormedTags(got, c.what);
    }
}

TEST_F(KeywordExtractorPageTest, TitleKeywordsAndDescriptionCountOnTopOfTheText) {
    const std::string page =
        "<html><head><title>alpha</title><meta name=\"keywords\" content=\"alpha\">"
        "<meta name=\"description\" content=\"alpha\"></head><body><p>beta beta beta alpha</p></body></html>";
    EXPECT_EQ(tags(page, nullptr, 1), "alpha");
    EXPECT_EQ(tags("<p>beta beta beta alpha</p>", nullptr, 1), "beta");
}

TEST_F(KeywordExtractorPageTest, TheHttpCharsetCountsWhenThePageDeclaresNone) {
    const std::string page = "<html><head><title>Привет мир</title></head><body>Привет</body></html>";
    EXPECT_EQ(sorted(words(tags(page, "windows-1251"))), sorted(words("привет мир")));
    EXPECT_EQ(sorted(words(tags(page, "utf-8"))), sorted(words("привет мир")));
    EXPECT_EQ(tags(page, nullptr), "");  // Latin-1 holds no Cyrillic
    EXPECT_EQ(tags(page, ""), "");
    // The page's own declaration comes first.
    EXPECT_EQ(tags(pageIn("iso-8859-1", "<title>Привет мир</title>", ""), "windows-1251"), "");
}

TEST_F(KeywordExtractorPageTest, APageNestedDeeperThanAnyStack) {
    std::string page = "<html><head><title>Deep</title></head><body>";
    for (int i = 0; i < 200000; ++i) page += "<div><span>";
    page += "deepest words here";
    EXPECT_EQ(sorted(words(tags(page))), sorted(words("deep deepest words")));
}

TEST_F(KeywordExtractorPageTest, MutatedPagesNeverFault) {
    const std::string seed =
        pageIn("utf-8", "<title>Café &amp; Bar – Αθήνα</title><meta name=\"keywords\" content=\"a, b\">",
               "<!-- c --><table><td>Москва<td>x</table><script>if (a<b) {}</script><p>Na&iuml;ve "
               "&#233;t&eacute; &bogus; <a href='x'>link</a><ul><li>one<li>two</ul><pre>raw &amp;</pre>") +
        "<form><select><option>q</select></form><dl><dt>t<dd>d</dl>";
    std::mt19937 random(7771);
    const std::string alphabet = "<>/!-\"'&#;= \nabpxtdlirscmuй€";
    for (int round = 0; round < 300; ++round) {
        std::string page = seed;
        const int edits = 1 + int(random() % 10);
        for (int e = 0; e < edits && !page.empty(); ++e) {
            const size_t at = random() % page.size();
            const size_t length = std::min<size_t>(1 + random() % 30, page.size() - at);
            switch (random() % 4) {
            case 0: page.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            case 1: page.erase(at, length); break;
            case 2: page.insert(at, page.substr(at, length)); break;
            default: page[at] = char(1 + random() % 255); break;
            }
        }
        expectWellFormedTags(tags(page), page);
    }
}
