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
#include "testsupport/PythonReference.h"

namespace {

class KeywordExtractorPageTest : public testing::Test {
protected:
    // Stop words are loaded once for the whole suite; every test reads the same list through
    // s_stopWords.
    static void SetUpTestSuite() {
        s_stopWords = std::make_unique<WordList>();
        StopWordSource().addTo(*s_stopWords);
    }
    static void TearDownTestSuite() { s_stopWords.reset(); }

    static std::string tags(const std::string& page, const char* httpCharset = nullptr, int count = 10) {
        // The "stale" content shows whether tagsFromHtml replaces the output, since an empty
        // result must read as empty; a null httpCharset stands for no HTTP charset at all.
        StringBuffer out("stale");
        KeywordExtractor().tagsFromHtml(StringBuffer(page.c_str()), *s_stopWords, count, out, httpCharset);
        return out.getString();
    }

    // Splits on whitespace and drops runs of blanks, so comparisons ignore spacing;
    // expectWellFormedTags checks the spacing on its own.
    static std::vector<std::string> words(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string word; in >> word;) out.push_back(word);
        return out;
    }

    // Sorting lets two tag lists be compared regardless of order.
    static std::vector<std::string> sorted(std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    // What every tag text must be: single blanks between at most ten words, none a stop word,
    // none with a digit.
    static void expectWellFormedTags(const std::string& tagText, const std::string& context) {
        // Rebuilding the text with single blanks and comparing it with the original catches
        // leading, trailing or doubled blanks.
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

// The content attribute is left open so pageIn can append the charset and the closing quote; for
// example "'utf-8'" gives content="text/html; charset='utf-8'".
const char kMetaCharset[] = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";

std::string pageIn(const std::string& charset, const std::string& head, const std::string& body) {
    return "<html><head>" + std::string(kMetaCharset) + charset + "\">" + head + "</head><body>" + body +
           "</body></html>";
}

// A label of the Encoding Standard whose encoding is one the tags are counted in, the name of
// that encoding, and words (UTF-8) that the encoding writes.
struct LabelledWords {
    std::string label;
    std::string name;
    std::string words;
};

// Every such label, as Python's webencodings resolves it; each gets the words of `pool` that are
// not plain ASCII and that its encoding's codec writes.
std::vector<LabelledWords> labelsOfCountedEncodings(const std::string& pool) {
    // Reads the pool as UTF-8 from the file named by its first argument and, in sorted label
    // order, prints one tab-separated line for each label whose encoding is among the thirteen
    // counted names: label, encoding name, and the pool words that are not ASCII and that the
    // codec can encode.
    static const std::string program =
        "import sys, webencodings\n"
        "pool = open(sys.argv[1], \"rb\").read().decode(\"utf-8\").split()\n"
        "counted = {\"windows-1250\", \"windows-1251\", \"windows-1252\", \"windows-1253\", \"windows-1254\",\n"
        "           \"windows-1257\", \"windows-1258\", \"iso-8859-2\", \"iso-8859-3\", \"iso-8859-4\",\n"
        "           \"iso-8859-5\", \"iso-8859-7\", \"iso-8859-15\"}\n"
        "def writes(codec, word):\n"
        "    try:\n"
        "        codec.encode(word)\n"
        "        return not word.isascii()\n"
        "    except UnicodeError:\n"
        "        return False\n"
        "for label in sorted(webencodings.LABELS):\n"
        "    encoding = webencodings.lookup(label)\n"
        "    if encoding.name in counted:\n"
        "        words = \" \".join(w for w in pool if writes(encoding.codec_info, w))\n"
        "        sys.stdout.buffer.write(\"\\t\".join([label, encoding.name, words]).encode(\"utf-8\") + b\"\\n\")\n";
    std::vector<LabelledWords> labels;
    for (const std::vector<std::string>& fields : pythonref::tabSeparatedRecords(pythonref::runOverBytes(program, pool))) {
        // A line with any other number of fields is reported and skipped, so the remaining labels
        // are still checked.
        if (fields.size() != 3) {
            ADD_FAILURE() << "a line of the reference has " << fields.size() << " fields";
            continue;
        }
        labels.push_back({fields[0], fields[1], fields[2]});
    }
    return labels;
}

}  // namespace

TEST_F(KeywordExtractorPageTest, FixturePagesGiveTheirTags) {
    std::string frequent;
    const char* names[] = {"amber", "basil", "cedar", "delta", "ember", "fjord", "grove",
                           "heath", "inlet", "jetty", "knoll", "lagoon", "marsh", "nettle"};
    // names[i] is written 15 - i times, so amber appears 15 times, basil 14 and so on down to
    // nettle at 2, with a full stop after every third one; with the default count of ten, jetty at
    // 6 is the last kept and knoll at 5 is the first dropped.
    for (int i = 0; i < 14; ++i) {
        for (int k = 0; k < 15 - i; ++k) frequent += std::string(names[i]) + (k % 3 == 0 ? ". " : " ");
    }
    // In the Latin-1 case "5" gives no tag and "&amp;" no word; in the Shift_JIS case only Latin
    // words are expected; "&bogus;word" still yields "word"; the script and style text is absent
    // from the tags, while the noscript text is counted.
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
        {"windows-1251, blanks after the '='",
         pageIn(" windows-1251", "<title>Новости Москвы</title>", "<p>Москва — столица России.</p>"),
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
        // Each result must hold exactly the expected words, in any order, and must also be well
        // formed.
        EXPECT_EQ(sorted(words(got)), sorted(words(c.tags))) << c.what << " gave " << got;
        expectWellFormedTags(got, c.what);
    }
}

TEST_F(KeywordExtractorPageTest, TitleKeywordsAndDescriptionCountOnTopOfTheText) {
    const std::string page =
        "<html><head><title>alpha</title><meta name=\"keywords\" content=\"alpha\">"
        "<meta name=\"description\" content=\"alpha\"></head><body><p>beta beta beta alpha</p></body></html>";
    // With a count of 1, alpha (once in the body plus in the title, keywords and description) must
    // outrank beta's three body occurrences; without the head, beta wins.
    EXPECT_EQ(tags(page, nullptr, 1), "alpha");
    EXPECT_EQ(tags("<p>beta beta beta alpha</p>", nullptr, 1), "beta");
}

TEST_F(KeywordExtractorPageTest, TheHttpCharsetCountsWhenThePageDeclaresNone) {
    // This page declares no charset, so the HTTP charset decides how its text is counted.
    const std::string page = "<html><head><title>Привет мир</title></head><body>Привет</body></html>";
    EXPECT_EQ(sorted(words(tags(page, "windows-1251"))), sorted(words("привет мир")));
    EXPECT_EQ(sorted(words(tags(page, "utf-8"))), sorted(words("привет мир")));
    EXPECT_EQ(tags(page, nullptr), "");  // Latin-1 holds no Cyrillic
    // An empty HTTP charset gives the same result as none.
    EXPECT_EQ(tags(page, ""), "");
    // The page's own declaration comes first.
    EXPECT_EQ(tags(pageIn("iso-8859-1", "<title>Привет мир</title>", ""), "windows-1251"), "");
}

// A page's tags are counted as its text was read: every label of the Encoding Standard whose
// encoding is counted (cp1251, x-cp1251, iso8859-2, l2, iso-8859-9, latin1...) gives, in the
// Content-Type and in the meta tag, the tags that the encoding's own name gives, and some.
TEST_F(KeywordExtractorPageTest, EveryLabelOfACountedEncodingGivesTheTagsOfItsName) {
    // Non-ASCII words in several scripts; the reference keeps, for each label, only those its
    // encoding can write.
    const std::string pool =
        "\u043A\u0430\u0442\u0430\u043B\u043E\u0433 \u043A\u043D\u0438\u0433\u0438 "
        "\u0431\u0438\u0431\u043B\u0438\u043E\u0442\u0435\u043A\u0430 "                             // каталог книги библиотека
        "\u03B2\u03B9\u03B2\u03BB\u03B9\u03BF\u03B8\u03AE\u03BA\u03B7 "
        "\u03BA\u03B1\u03C4\u03AC\u03BB\u03BF\u03B3\u03BF\u03C2 "                                   // βιβλιοθήκη κατάλογος
        "ksi\u0105\u017Cki \u017Ar\u00F3d\u0142o "                                                  // książki źródło
        "k\u00FCt\u00FCphane kitapl\u0131\u011F\u0131 "                                              // kütüphane kitaplığı
        "\u0109efurbo \u015Dipoj \u011Dardeno "                                                      // ĉefurbo ŝipoj ĝardeno
        "gr\u0101matas bibliot\u0113ka \u0137\u0113ni\u0146\u0161 "                                 // grāmatas bibliotēka ķēniņš
        "c\u0153ur \u0153uvre \u0160koda B\u00FCcherei Stra\u00DFe "                                  // cœur œuvre Škoda Bücherei Straße
        "\u0111\u01B0a b\u01A1i";                                                                    // đưa bơi
    const std::vector<LabelledWords> labels = labelsOfCountedEncodings(pool);
    // At least 90 labels are expected, since the Standard lists many labels for these thirteen
    // encodings.
    EXPECT_GE(labels.size(), 90u) << "webencodings lists the Standard's labels";
    for (const LabelledWords& l : labels) {
        SCOPED_TRACE(l.label + " is " + l.name);
        const std::string head = "<title>" + l.words + "</title>";
        const std::string body = "<p>" + l.words + "</p>";
        const std::string unlabelled = "<html><head>" + head + "</head><body>" + body + "</body></html>";
        const std::string byName = tags(unlabelled, l.name.c_str());
        // A non-empty result here keeps the comparisons below from passing trivially between two
        // empty results.
        EXPECT_FALSE(byName.empty());
        EXPECT_EQ(tags(unlabelled, l.label.c_str()), byName) << "in the Content-Type";
        // The label must give the same tags as the encoding's name, both as the HTTP charset and
        // in the meta tag.
        EXPECT_EQ(tags(pageIn(l.label, head, body)), tags(pageIn(l.name, head, body))) << "in the meta tag";
    }
}

TEST_F(KeywordExtractorPageTest, APageNestedDeeperThanAnyStack) {
    std::string page = "<html><head><title>Deep</title></head><body>";
    // 200,000 div and span pairs, none closed, leave 400,000 elements open around the text; the
    // title's "Deep" joins the body words, and "here" is not expected.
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
    // A fixed seed makes every run build the same 300 pages.
    std::mt19937 random(7771);
    // Besides markup characters and ASCII letters, the alphabet holds the bytes of й and €; since
    // single bytes are picked, an insert can leave a partial UTF-8 sequence.
    const std::string alphabet = "<>/!-\"'&#;= \nabpxtdlirscmuй€";
    for (int round = 0; round < 300; ++round) {
        std::string page = seed;
        const int edits = 1 + int(random() % 10);
        for (int e = 0; e < edits && !page.empty(); ++e) {
            const size_t at = random() % page.size();
            // The length is clamped to the page's end so that erase and substr stay in range.
            const size_t length = std::min<size_t>(1 + random() % 30, page.size() - at);
            switch (random() % 4) {
            case 0: page.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            case 1: page.erase(at, length); break;
            case 2: page.insert(at, page.substr(at, length)); break;
            // The replacement byte is 1 to 255 and never NUL, since the page reaches the extractor
            // through c_str and would otherwise end there.
            default: page[at] = char(1 + random() % 255); break;
            }
        }
        // Only the shape of the tags is checked; the mutated page is passed as context so a
        // failing round can be reproduced.
        expectWellFormedTags(tags(page), page);
    }
}
