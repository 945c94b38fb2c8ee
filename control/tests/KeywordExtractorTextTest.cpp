// KeywordExtractorTextTest.cpp: the counting stage of the tag extractor on UTF-8 text: the
// working code page (against Python's codecs), case and letters of that page, the cleaning, the
// stop list, the limit on the number of tags and their order (against Python's CRC-32), and the
// decoding of character references.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/KeywordExtractor.h"
#include "control/StopWordSource.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/WordList.h"
#include "testsupport/PythonReference.h"

namespace {

class KeywordExtractorTextTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_stopWords = std::make_unique<WordList>();
        StopWordSource().addTo(*s_stopWords);
    }
    static void TearDownTestSuite() { s_stopWords.reset(); }

    static std::string tags(const char* charset, const std::string& text, int count = 10) {
        StringBuffer out("stale");
        KeywordExtractor().tagsFromText(charset, StringBuffer(text.c_str()), *s_stopWords, count, out);
        return out.getString();
    }

    static std::vector<std::string> sortedWords(const std::string& text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;) words.push_back(word);
        std::sort(words.begin(), words.end());
        return words;
    }

    struct TagCase {
        const char* charset;
        std::string text;
        std::string tags;  // in any order
    };

    static void expectTags(const std::vector<TagCase>& cases) {
        for (const TagCase& c : cases) {
            const std::string got = tags(c.charset, c.text);
            EXPECT_EQ(sortedWords(got), sortedWords(c.tags)) << c.text << " gave " << got;
        }
    }

    static std::unique_ptr<WordList> s_stopWords;
};

std::unique_ptr<WordList> KeywordExtractorTextTest::s_stopWords;

// The working page of `text` as UTF-16LE.
int workingPage(const char* charset, const std::u16string& text) {
    DataBuffer units;
    for (char16_t unit : text) {
        units.appendByte(static_cast<unsigned char>(unit & 0xFF));
        units.appendByte(static_cast<unsigned char>(unit >> 8));
    }
    return KeywordExtractor::workingCodePage(charset, units);
}

}  // namespace

TEST_F(KeywordExtractorTextTest, UnicodeTextIsCountedInTheFirstPageThatHoldsItsLetters) {
    // Python decides: the first ISO-8859 page of the order that encodes every letter and digit.
    const char* program =
        "import sys\n"
        "pages = [(28591, \"iso8859_1\"), (28592, \"iso8859_2\"), (28593, \"iso8859_3\"), (28594, \"iso8859_4\"),\n"
        "         (28595, \"iso8859_5\"), (28597, \"iso8859_7\"), (28599, \"iso8859_9\")]\n"
        "for line in open(sys.argv[1], encoding=\"utf-8\").read().split(\"\\n\"):\n"
        "    letters = \"\".join(c for c in line if c.isalpha() or c.isdigit())\n"
        "    chosen = 28591\n"
        "    for page, codec in pages:\n"
        "        try:\n"
        "            letters.encode(codec)\n"
        "            chosen = page\n"
        "            break\n"
        "        except UnicodeEncodeError:\n"
        "            pass\n"
        "    print(chosen)\n";
    const std::u16string texts[] = {
        u"plain ASCII text, 42",
        u"\u041c\u043e\u0441\u043a\u0432\u0430 \u2014 \u0441\u0442\u043e\u043b\u0438\u0446\u0430",  // dash
        u"\u00ab\u041c\u0438\u0440\u00bb \u2026 \u201c\u0434\u0430\u201d \u2022 \u2116 5",          // quotes, bullet
        u"\u041c\u043e\u0441\u043a\u043e\u0301\u0432\u0441\u043a\u0430\u044f",                      // stress mark
        u"\u0397 \u0391\u03b8\u03ae\u03bd\u03b1 \u2013 \u03ac\u03ad\u03ae\u03af",
        u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144",
        u"\u0109u \u015di \u011d\u0125",
        u"\u0122irts \u0136\u0113ni\u0146\u0161",
        u"A\u011fa\u00e7 \u0131\u015f\u0131k \u0130stanbul",
        u"\u041c\u0438\u0440 \u03ba\u03cc\u03c3\u03bc\u03bf\u03c2",  // Cyrillic and Greek together
        u"\u65e5\u672c\u8a9e Tokyo",
        u"smile \U0001F600 \u20ac 5",
        u"",
    };
    std::string input;
    for (const auto& text : texts) {
        XString utf8;
        utf8.setUtf16(text.c_str());
        input += std::string(utf8.getUtf8()) + (&text == &texts[std::size(texts) - 1] ? "" : "\n");
    }
    std::istringstream expected(pythonref::runOverBytes(program, input));
    for (const auto& text : texts) {
        int page = 0;
        ASSERT_TRUE(expected >> page);
        EXPECT_EQ(workingPage("utf-8", text), page)
            << "text " << (&text - texts);
    }
}

TEST_F(KeywordExtractorTextTest, DeclaredCharsetsChooseTheirOwnPageOrLatinOne) {
    const std::u16string cyrillic = u"\u041c\u0438\u0440";
    const struct {
        const char* charset;
        int page;
    } cases[] = {
        {"windows-1251", 1251}, {"WINDOWS-1250", 1250}, {"windows-1252", 1252},      {"windows-1253", 1253},
        {"windows-1254", 1254}, {"windows-1257", 1257}, {"windows-1258", 1258}, {"latin2", 28592},
        {"iso-8859-5", 28595},  {"iso-8859-7", 28597},  {"iso-8859-15", 28605}, {"shift_jis", 28591},
        {"koi8-r", 28591},      {"no-such-charset", 28591}, {"", 28591},        {"UTF-8", 28595},
        // Labels resolve as the page text reads them: ISO-8859-1 and US-ASCII as windows-1252,
        // ISO-8859-9 as windows-1254; a page that declares nothing is counted as ISO-8859-1.
        {"iso-8859-1", 1252},   {"us-ascii", 1252},     {"iso-8859-9", 1254},   {nullptr, 1252},
        {"cp1251", 1251},       {"l2", 28592},          {"iso-ir-148", 1254},   {"utf8", 28595},
        {"ibm037", 28591},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workingPage(c.charset, cyrillic), c.page) << (c.charset ? c.charset : "null");
    }
}

TEST_F(KeywordExtractorTextTest, TagsOfTextsInTheirPages) {
    expectTags({
        // Stop words, numbers, words with digits and short words give nothing.
        {"utf-8", "The and 2005 mp3 ab cd of to. Copyright 2005, all rights reserved.", ""},
        {nullptr, "Bridge bridge BRIDGE river. River stone", "bridge river stone"},
        // Cyrillic with a dash it cannot hold: still counted in ISO-8859-5, lower-cased there.
        {"utf-8", "Москва — столица России. МОСКВА!", "москва россии столица"},
        // Greek: ά έ ή ί stay themselves, capitals with tonos lower to them.
        {"utf-8", "Η Αθήνα είναι η πρωτεύουσα της Ελλάδας. ΑΘΉΝΑ", "αθήνα είναι ελλάδας πρωτεύουσα της"},
        {"windows-1251", "Привет, мир! Привет.", "мир привет"},
        // Text outside the pages counted: only the Latin words remain.
        {"shift_jis", "東京タワー Tokyo Tower, tokyo", "tokyo tower"},
        {"iso-8859-1", "Straße STRASSE straße", "strasse straße"},
        // The guillemets are blanked as characters, so ť (0xBB in ISO-8859-2) survives.
        {"iso-8859-2", "Šťastný «nový» rok", "nový rok šťastný"},
        {"utf-8", "Šťastný «nový» rok", "nový rok šťastný"},
        // A full stop that ends a word goes, inner hyphens stay, an at sign keeps a token out.
        {"utf-8", "A well-known word. Mail me@example.org or e-mail...", "e-mail mail well-known word"},
        // Runs of full stops, underscores and hyphens shrink to one.
        {"utf-8", "snake__case word...next dash--word end.\tfinal", "dash-word final snake_case word.next"},
        {"utf-8", "Acme widgets. All Rights Reserved. Privacy Policy. This website is developed by Acme",
         "acme widgets"},
        {"utf-8", "see http://example.org/path and https://example.org/path", "example.org path"},
        {"utf-8", "©2004 © Copyright Acme ® Widgets™ — ’quoted’", "acme quoted widgets"},
        // Punctuation beyond Latin-1 ends a word also on the pages that hold it.
        {"windows-1252", "\u201CSmart\u201D quotes\u2026 \u2013Widgets\u2122\u2022caf\u00E9 \u2030\u20ACprice",
         "smart quotes widgets caf\u00E9 price"},
        {"windows-1251", "\u201E\u041C\u043E\u0441\u043A\u0432\u0430\u201C \u043C\u0438\u0440\u2026\u2116\u0434\u043E\u043C",
         "\u043C\u043E\u0441\u043A\u0432\u0430 \u043C\u0438\u0440 \u0434\u043E\u043C"},
        {"iso-8859-7", "\u2018\u0391\u03B8\u03AE\u03BD\u03B1\u2019\u2015\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
         "\u03B1\u03B8\u03AE\u03BD\u03B1 \u03B5\u03BB\u03BB\u03AC\u03B4\u03B1"},
        // Bytes that are not UTF-8 drop out.
        {"utf-8", "bri\xFF" "dge bridge", "bridge"},
    });
}

// A letter of another script that the working page lacks ends a word, as a blank does, rather
// than vanish and glue the words on either side into one; a Latin, Greek or Cyrillic one counts
// as its base letter where the page holds that, and keeps its word out where it does not; a
// combining mark goes with its letter. A word is long enough when it has three letters once its
// dashes and quotes are trimmed.
TEST_F(KeywordExtractorTextTest, LettersThePageLacksAndShortWords) {
    expectTags({
        {"utf-8", "Kindle for PCをCtrl", "kindle ctrl"},
        {"utf-8", "Wi-FiとBluetoothの設定", "wi-fi bluetooth"},
        {"utf-8", "DeepMind新电脑DNC", "deepmind dnc"},
        {"utf-8", "Galaxy갤럭시Tab", "galaxy tab"},
        {"utf-8", "alpha\U00020B9Fbeta", "alpha beta"},  // a letter beyond the BMP
        {"shift_jis", "東京タワーTokyoのTower", "tokyo tower"},
        {"windows-1251", "Привет世界мир", "привет мир"},
        {"utf-8", "Cafe\u0301 menu", "cafe menu"},  // e and a combining acute accent
        {"utf-8", "GE台北車庫-小壕", ""},
        {"utf-8", "-ab -xy 'cd' ab- --ab-- *xy*", ""},
        {"utf-8", "-river- a-b", "river a-b"},
        // Latin letters the page lacks: windows-1252 (as iso-8859-1 is counted), or Latin-1 because
        // no one page holds all the letters.
        {"iso-8859-1", "Māori", "maori"},
        {"utf-8", "Māori 日本", "maori"},
        {"iso-8859-1", "București", "bucuresti"},
        {"iso-8859-1", "Nguyễn", "nguyen"},
        {"windows-1258", "Nguyễn", "nguyen"},
        {"iso-8859-1", "Dvořák", "dvorák"},
        {"iso-8859-1", "Ōsaka Kyōtō", "osaka kyoto"},  // first and last letters
        {"iso-8859-1", "Ma\u0304ori Nguy\u1EC5\u0301n", "maori nguyen"},  // combining marks after
        {"utf-8", "manœuvre moves", "moves"},  // no candidate page holds œ: Latin-1
        {"windows-1252", "manœuvre", "manœuvre"},
        {"iso-8859-1", "Łódź-based Wrocław city", "city"},
        {"windows-1250", "Łódź", "łódź"},
        {"iso-8859-1", "ﬁnance desk", "desk"},
        {"iso-8859-1", "alpha\U0001D41Ebeta", "alpha beta"},  // a Latin letter beyond the BMP
        // Greek and Cyrillic in their pages, and out of the others.
        {"iso-8859-7", "Ἀθῆναι ἀρχαία", "αθηναι αρχαία"},
        {"iso-8859-1", "Ἀθῆναι Athens", "athens"},
        {"iso-8859-5", "Ѝван ѝ ӑвгуст ґанок", "иван август"},
        {"iso-8859-5", "Māori Москва", "maori москва"},
        {"iso-8859-1", "Windowsмир", ""},
        // Other scripts still end words.
        {"utf-8", "Bangkokกรุงเทพfood", "bangkok food"},
        {"utf-8", "Dubaiدبيmall", "dubai mall"},
        {"iso-8859-1", "Tel-Avivתל אביבport", "tel-aviv port"},
    });
}

// Signs that stand among the letters of Latin, Greek and Cyrillic (the Greek koronis that marks
// elision, the breathings and accents written apart, the Slavonic asterisk, the modifier colon)
// end a word as other signs do; they are not letters that keep their words out of the tags. The
// modifier letters U+02B9-U+02FF stay signs, so an apostrophe written as U+02BC leaves a UTF-8
// Ukrainian page countable in ISO-8859-5; digits of other scripts are not signs.
TEST_F(KeywordExtractorTextTest, SignsAmongTheLettersEndWords) {
    expectTags({
        {"utf-8", "κατ᾽ μετ᾽", "κατ μετ"},                      // U+1FBD, counted in ISO-8859-7
        {"iso-8859-7", "κατ᾽ μετ᾽ κατ’ μετ’", "κατ μετ"},       // beside the right single quote
        {"windows-1253", "ἀλλ᾿ ὅμως", "αλλ ομως"},              // U+1FBF psili
        {"utf-8", "kappa᾽lambda", "kappa lambda"},
        {"iso-8859-1", "kappa῾lambda kappa῀lambda", "kappa lambda"},  // U+1FFE, U+1FC0
        {"iso-8859-1", "tenth꞉floor", "tenth floor"},           // U+A789 modifier colon
        {"iso-8859-1", "alpha꞊beta gamma꜠delta", "alpha beta gamma delta"},  // U+A78A, U+A720
        {"iso-8859-1", "alpha϶omega", "alpha omega"},           // U+03F6, a maths symbol
        {"windows-1251", "слово꙳дело книга꙾том", "слово дело книга том"},  // U+A673, U+A67E
        {"utf-8", "книга місто обʼєкт", "книга місто єкт"},     // U+02BC: ISO-8859-5 still
        {"utf-8", "north٣south", "north south"},                // a digit of another script ends a word, as before
    });
}

TEST_F(KeywordExtractorTextTest, AtMostTheTagsAskedForInHashOrder) {
    const char* names[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot",
                           "golf",  "hotel", "india",   "juliet", "kilo", "lima"};
    std::string text;
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k < 13 - i; ++k) text += std::string(names[i]) + " ";
    }
    // The ten most frequent, ordered by the word list's hash: CRC-32 of the word, 28 bits.
    const char* program =
        "import sys, zlib\n"
        "words = open(sys.argv[1]).read().split()\n"
        "print(\" \".join(sorted(words, key=lambda w: zlib.crc32(w.encode()) & 0x0FFFFFFF)), end=\"\")\n";
    const std::string expected =
        pythonref::runOverBytes(program, "alpha bravo charlie delta echo foxtrot golf hotel india juliet");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(tags("utf-8", text), expected);
    EXPECT_EQ(sortedWords(tags("utf-8", text, 3)), sortedWords("alpha bravo charlie"));
    EXPECT_EQ(tags("utf-8", text, 0), "");
    EXPECT_EQ(tags("utf-8", ""), "");
}

TEST_F(KeywordExtractorTextTest, CharacterReferencesDecodeAndUnknownNamesBlank) {
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&eacute;t&eacute; &#233;t&#xE9; &Alpha;", "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xCE\x91"},
        {"don&rsquo;t", "don\xE2\x80\x99t"},
        {"a&bogus;b &zz9;", "a b  "},
        // Decoding is one pass: a decoded ampersand does not start a reference.
        {"&amp;bogus; &amp;amp;", "&bogus; &amp;"},
        {"&apos;&quot;&lt;&gt;", "'\"<>"},
        // Not references: no ';', no name, a digit first, a name too long.
        {"R&D &; &#; &1a; &x", "R&D &; &#; &1a; &x"},
        {"&abcdefghijabcdefghijabcdefghijabc;", "&abcdefghijabcdefghijabcdefghijabc;"},
        {"&abcdefghijabcdefghijabcdefghijab;", " "},
    };
    for (const auto& c : cases) {
        StringBuffer text(c.text);
        KeywordExtractor::decodeReferences(text);
        EXPECT_STREQ(text.getString(), c.decoded) << c.text;
    }
}
