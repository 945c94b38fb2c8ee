// PageReadingTest.cpp: page shapes common on the web whose title, description and tags the
// component must read as a browser shows them: windows-1252 text under an ISO-8859-1 or US-ASCII
// label and in the references 128-159, 7-bit ISO-2022 pages whose charset only the meta tag
// names, meta tags that name a charset the page cannot be in, UTF-8 pages that begin with the
// byte-order mark under another label, no-break spaces at the ends of a title or description,
// GB18030 pages, named as Chinese sites name them, pages named by other labels of the Encoding
// Standard (cp1251, x-cp1253, l2), title tags with attributes or behind other
// titles' markup, and words of scripts the tags are not counted in. nginx serves the pages and the
// component reads them through FetchPageInfo.
#include <gtest/gtest.h>

#include <string>

#include "control/QuillmarkSubmit.h"
#include "control/tests/ControlTestSupport.h"
#include "core/XString.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/PythonReference.h"

using controltest::IsolatedSettings;

namespace {

const char kServers[] = R"(
  server {
    listen 127.0.0.1:{PORT};
    root {ROOT};
    location /latin1-by-header/ { charset iso-8859-1; }
    location /ascii-by-header/ { charset us-ascii; }
    location /gb18030-by-header/ { charset gb18030; }
    location /cp1251-by-header/ { charset cp1251; }
    location /l2-by-header/ { charset l2; }
  }
)";

// Text written on Windows: a right single quote, curly double quotes, an en dash and an ellipsis
// in windows-1252 (0x92, 0x93, 0x94, 0x96, 0x85), and the same as references to those numbers.
const char kSmartBytes[] = "It\x92s \x93Smart\x94 \x96 Quotes\x85";
const char kSmartReferences[] = "It&#146;s &#147;Smart&#148; &#150; Quotes&#x85;";
const char16_t kSmartTitle[] = u"It\u2019s \u201CSmart\u201D \u2013 Quotes\u2026";
const char16_t kSmartDescription[] = u"It\u2019s \u201CSmart\u201D \u2013 Quotes\u2026 on typography";

std::string smartPage(const std::string& head, const std::string& smart) {
    return "<html><head>" + head + "<title>" + smart + "</title><meta name=\"description\" content=\"" + smart +
           " on typography\"></head><body><p>" + smart + " and typography, smart quotes for typography.</p>" +
           "</body></html>\n";
}

bool holdsC1(const std::u16string& text) {
    for (char16_t unit : text) {
        if (unit >= 0x80 && unit <= 0x9F) return true;
    }
    return false;
}

struct PageResult {
    std::u16string title;
    std::u16string extended;
    std::u16string tags;
};

class PageReadingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settings.ok());
        if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_pages.start(kServers));
    }

    // The component's three results for the page at `path`.
    PageResult fetched(const std::string& path) {
        QuillmarkSubmit component;
        XString url;
        url.setUtf8(m_pages.url(path).c_str());
        PageResult page;
        EXPECT_TRUE(component.FetchPageInfo(url)) << path;
        XString out;
        component.LastTitle(out);
        page.title = out.getUtf16();
        component.LastExtended(out);
        page.extended = out.getUtf16();
        component.LastTags(out);
        page.tags = out.getUtf16();
        return page;
    }

    // Serves `bytes` at `file` and `reference` at `referenceFile`: the first reads with the title
    // `shown` (UTF-8) and the reference's description and tags, and has tags.
    void expectReadAsReference(const std::string& file, const std::string& bytes, const std::string& referenceFile,
                               const std::string& reference, const std::string& shown) {
        ASSERT_FALSE(bytes.empty());
        ASSERT_FALSE(reference.empty());
        m_pages.writeFile(file, bytes);
        m_pages.writeFile(referenceFile, reference);
        const PageResult read = fetched("/" + file);
        const PageResult expected = fetched("/" + referenceFile);
        XString title;
        title.setUtf8(shown.c_str());
        EXPECT_EQ(read.title, std::u16string(title.getUtf16()));
        EXPECT_EQ(read.extended, expected.extended);
        EXPECT_EQ(read.tags, expected.tags);
        EXPECT_FALSE(expected.tags.empty());
    }

    IsolatedSettings m_settings;
    NginxPeer m_pages;
};

}  // namespace

TEST_F(PageReadingTest, Windows1252TextUnderLatin1LabelsAndInReferences) {
    const std::string metaLatin1 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";
    m_pages.writeFile("latin1-by-header/page.html", smartPage("", kSmartBytes));
    m_pages.writeFile("latin1-by-meta.html", smartPage(metaLatin1, kSmartBytes));
    m_pages.writeFile("latin1-by-meta-charset.html", smartPage("<meta charset=\"latin1\">", kSmartBytes));
    m_pages.writeFile("ascii-by-header/page.html", smartPage("", kSmartBytes));
    m_pages.writeFile("references.html", smartPage("<meta charset=\"utf-8\">", kSmartReferences));
    m_pages.writeFile("references-latin1.html", smartPage(metaLatin1, kSmartReferences));
    // The label decides, as in browsers, also where the bytes would read as UTF-8.
    m_pages.writeFile("ascii-by-header/utf8-bytes.html", "<title>Caf\xC3\xA9 cr\xC3\xA8me</title>");

    const struct {
        const char* path;
        std::u16string title;
        std::u16string extended;
        const char16_t* tags;  // not compared when null
    } cases[] = {
        {"/latin1-by-header/page.html", kSmartTitle, kSmartDescription, u"quotes smart typography"},
        {"/latin1-by-meta.html", kSmartTitle, kSmartDescription, u"quotes smart typography"},
        {"/latin1-by-meta-charset.html", kSmartTitle, kSmartDescription, u"quotes smart typography"},
        {"/ascii-by-header/page.html", kSmartTitle, kSmartDescription, u"quotes smart typography"},
        {"/references.html", kSmartTitle, kSmartDescription, u"quotes smart typography"},
        {"/references-latin1.html", kSmartTitle, kSmartDescription, u"quotes smart typography"},
        {"/ascii-by-header/utf8-bytes.html", u"Caf\u00C3\u00A9 cr\u00C3\u00A8me", u"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PageResult page = fetched(c.path);
        EXPECT_EQ(page.title, c.title);
        EXPECT_EQ(page.extended, c.extended);
        if (c.tags != nullptr) {
            EXPECT_EQ(page.tags, c.tags);
        }
        EXPECT_FALSE(holdsC1(page.title));
        EXPECT_FALSE(holdsC1(page.extended));
        EXPECT_FALSE(holdsC1(page.tags));
    }
}

TEST_F(PageReadingTest, SevenBitCharsetsNamedOnlyInTheMetaTag) {
    const struct {
        const char* file;
        std::string head;
        const char* codec;
        std::u16string title;
    } cases[] = {
        {"iso-2022-jp.html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\">", "iso2022_jp",
         u"\u6771\u4EAC\u306E\u56F3\u66F8\u9928"},  // 東京の図書館
        {"iso-2022-kr.html", "<meta charset=\"ISO-2022-KR\">", "iso2022_kr",
         u"\uC11C\uC6B8\uC758 \uB3C4\uC11C\uAD00"},  // 서울의 도서관
        // A meta tag is read in ASCII, so a page it says is UTF-16 or UTF-32 is read as UTF-8.
        {"utf-16-named.html", "<meta charset=\"utf-16\">", "ascii", u"Plain title"},
        {"utf-32-named.html", "<meta charset=\"UTF-32\">", "ascii", u"Plain title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        XString title;
        title.setUtf16(c.title.c_str());
        const std::string page = pythonref::encodedByPython(
            "<html><head>" + c.head + "<title>" + title.getUtf8() + "</title></head></html>\n", c.codec);
        ASSERT_FALSE(page.empty());
        for (unsigned char byte : page) ASSERT_LT(byte, 0x80) << "the page is 7-bit";
        m_pages.writeFile(c.file, page);
        EXPECT_EQ(fetched(std::string("/") + c.file).title, c.title);
    }
}

// A meta tag is read as ASCII, so a 7-bit page whose tag names EBCDIC, UTF-7 or an IA5 variant
// reads as written, as browsers show it: the same title, description and tags as the page
// without a tag.
TEST_F(PageReadingTest, SevenBitPagesUnderMetaCharsetsTheyCannotBeIn) {
    const auto page = [](const std::string& head) {
        return "<html><head>" + head + "<title>C++ Tips + Tricks [2] {x}</title>" +
               "<meta name=\"description\" content=\"Tips [and] {tricks} for C++ templates ~ macros\">" +
               "</head><body><p>Templates, macros and templates for C++ programmers: C:\\src\\macros.</p></body></html>\n";
    };
    m_pages.writeFile("unlabelled.html", page(""));
    const PageResult asWritten = fetched("/unlabelled.html");
    ASSERT_EQ(asWritten.title, u"C++ Tips + Tricks [2] {x}");
    ASSERT_EQ(asWritten.extended, u"Tips [and] {tricks} for C++ templates ~ macros");
    ASSERT_FALSE(asWritten.tags.empty());
    for (const char* charset : {"ibm037", "ebcdic-cp-us", "ibm01140", "utf-7", "x-ia5-german", "x-ia5-swedish"}) {
        SCOPED_TRACE(charset);
        const std::string file = std::string(charset) + ".html";
        m_pages.writeFile(file, page(std::string("<meta charset=\"") + charset + "\">"));
        const PageResult labelled = fetched("/" + file);
        EXPECT_EQ(labelled.title, asWritten.title);
        EXPECT_EQ(labelled.extended, asWritten.extended);
        EXPECT_EQ(labelled.tags, asWritten.tags);
    }
}

// An EBCDIC meta tag is ignored on a page of 8-bit bytes too: UTF-8 reads as UTF-8 and other
// bytes as windows-1252. A UTF-8 page that begins with the byte-order mark reads as UTF-8 under
// any label, as browsers let the mark decide.
TEST_F(PageReadingTest, EbcdicMetaTagsAndTheByteOrderMark) {
    const std::string ebcdic = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ebcdic-cp-us\">";
    const auto page = [](const std::string& head, const std::string& title) {
        return "<html><head>" + head + "<title>" + title + "</title><meta name=\"description\" content=\"" + title +
               " recipes\"></head></html>\n";
    };
    const std::string utf8 = "Caf\xC3\xA9 Cr\xC3\xA8me";
    const std::string mark = "\xEF\xBB\xBF";
    m_pages.writeFile("utf8-ebcdic.html", page(ebcdic, utf8));
    m_pages.writeFile("cp1252-ebcdic.html", page("<meta charset=\"ibm037\">", "Caf\xE9 Cr\xE8me"));
    m_pages.writeFile("ascii-by-header/marked.html", mark + page("", utf8));
    m_pages.writeFile("latin1-by-header/marked.html", mark + page("", utf8));
    m_pages.writeFile("marked-cp1252-meta.html", mark + page("<meta charset=\"windows-1252\">", utf8));
    for (const char* path : {"/utf8-ebcdic.html", "/cp1252-ebcdic.html", "/ascii-by-header/marked.html",
                             "/latin1-by-header/marked.html", "/marked-cp1252-meta.html"}) {
        SCOPED_TRACE(path);
        const PageResult result = fetched(path);
        EXPECT_EQ(result.title, u"Caf\u00E9 Cr\u00E8me");
        EXPECT_EQ(result.extended, u"Caf\u00E9 Cr\u00E8me recipes");
    }
}

TEST_F(PageReadingTest, NoBreakSpacesAtTheEndsOfTitleAndDescription) {
    m_pages.writeFile("padded.html",
                      "<html><head><title>&nbsp;Padded&nbsp;</title>"
                      "<meta name=\"description\" content=\"&nbsp; Padded&nbsp;description &nbsp; \"></head></html>");
    const PageResult page = fetched("/padded.html");
    EXPECT_EQ(page.title, u"Padded");
    EXPECT_EQ(page.extended, u"Padded\u00A0description");
}

// A GB18030 page, named in the Content-Type, in <meta charset> or in <meta http-equiv>, reads
// through the GBK table: its title, description and tags are those of the same page in UTF-8.
// A character written in four bytes (U+3400) is dropped whole, leaving no digits behind.
TEST_F(PageReadingTest, Gb18030PagesNamedInTheHeaderOrTheMetaTag) {
    const auto page = [](const std::string& head, const std::string& title) {
        return "<html><head>" + head + "<title>" + title + "</title><meta name=\"description\" content=\"" + title +
               "\u2014Peking University library catalogue\"></head><body><p>" + title +
               " library catalogue: the catalogue of the library.</p></body></html>\n";
    };
    const std::string library = "\u5317\u4EAC\u5927\u5B66\u56FE\u4E66\u9986";  // 北京大学图书馆
    const std::string withExtensionA = "\u56FE\u4E66\u9986\u3400\u76EE\u5F55";   // 图书馆㐀目录
    const std::string withoutIt = "\u56FE\u4E66\u9986\u76EE\u5F55";
    const struct {
        const char* file;
        std::string head;
        std::string title;
        std::string shown;
    } cases[] = {
        {"gb18030-by-header/page.html", "", library, library},
        {"meta-charset.html", "<meta charset=\"GB18030\">", library, library},
        {"meta-http-equiv.html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb18030\">", library,
         library},
        {"gb18030-by-header/extension-a.html", "", withExtensionA, withoutIt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectReadAsReference(c.file, pythonref::encodedByPython(page(c.head, c.title), "gb18030"),
                              std::string("utf-8/") + c.file, page("<meta charset=\"utf-8\">", c.shown), c.shown);
    }
}

// Title tags as sites write them, with attributes (React Helmet, Nuxt, schema.org) or white
// space inside (DocBook), after an inline SVG icon with its own title or one whose markup breaks
// off, and behind comments and scripts that hold title markup: the bookmark gets the page's own
// title. The tags come from the same title, and on a Japanese page the Latin words beside the
// Japanese ones stay words of their own, whole where Latin-1 lacks one of their letters.
TEST_F(PageReadingTest, TitlesAsBrowsersFindThemAndWordsOfOtherScripts) {
    const std::string icon = "<svg style=\"display:none\"><symbol id=\"x\"><title>Close icon</title></symbol></svg>";
    m_pages.writeFile("helmet.html", "<html><head><title data-rh=\"true\">Tom &amp; Jerry | Cartoons</title></head>"
                                     "</html>\n");
    m_pages.writeFile("nuxt.html", "<html><head><meta charset=\"utf-8\"><title data-n-head=\"ssr\" "
                                   "lang=\"en\">Nuxt &#8211; Guide</title></head></html>\n");
    m_pages.writeFile("docbook.html", "<html><head><TITLE\n>Users and Groups</TITLE\n></head></html>\n");
    m_pages.writeFile("icon-first.html", "<html><body>" + icon +
                                             "<!-- <title>Draft</title> --><script>var t = \"<title>x</title>\";"
                                             "</script><title>Spring Gardening Guide</title></body></html>\n");
    m_pages.writeFile("icon-only.html", "<html><body>" + icon + "<p>Gardening</p></body></html>\n");
    m_pages.writeFile("icon-cut-off.html", "<html><body><div class=\"logo\"><svg viewBox=\"0 0 8 8\"><path d=\"M0 0\">"
                                           "</div><title>Spring Gardening Guide</title></body></html>\n");
    m_pages.writeFile("kindle.html", "<html><head><meta charset=\"utf-8\"><title itemprop=\"name\">"
                                     "Kindle for PC\xE3\x82\x92" "Ctrl\xE3\x81\xA7</title></head></html>\n");
    m_pages.writeFile("maori.html", "<html><head><meta charset=\"utf-8\"><title>M\xC4\x81ori Guide "
                                    "\xE6\x97\xA5\xE6\x9C\xAC</title></head></html>\n");
    const struct {
        const char* path;
        std::u16string title;
        const char16_t* tags;  // in hash order; not compared when null (the icon's title is page text)
    } cases[] = {
        {"/helmet.html", u"Tom & Jerry | Cartoons", u"jerry tom cartoons"},
        {"/nuxt.html", u"Nuxt \u2013 Guide", u"nuxt guide"},
        {"/docbook.html", u"Users and Groups", u"groups users"},
        {"/icon-first.html", u"Spring Gardening Guide", nullptr},
        {"/icon-only.html", u"", nullptr},
        {"/icon-cut-off.html", u"Spring Gardening Guide", nullptr},
        {"/kindle.html", u"Kindle for PC\u3092Ctrl\u3067", u"ctrl kindle"},
        // Counted in Latin-1, which lacks the ā: it counts as a.
        {"/maori.html", u"M\u0101ori Guide \u65E5\u672C", u"guide maori"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PageResult page = fetched(c.path);
        EXPECT_EQ(page.title, c.title);
        if (c.tags != nullptr) {
            EXPECT_EQ(page.tags, c.tags);
        }
    }
}

// A page named by a label of the Encoding Standard that is not a charset name (cp1251 in the
// Content-Type, x-cp1251 and cp1253 in a meta tag, l2 and iso8859-2) reads as the page named by
// the encoding's own name: the same title, description and tags, and some tags.
TEST_F(PageReadingTest, PagesNamedByTheStandardsOtherLabelsGetTheirTags) {
    const auto page = [](const std::string& head, const std::string& words) {
        return "<html><head>" + head + "<title>" + words + "</title><meta name=\"description\" content=\"" + words +
               "\"></head><body><p>" + words + "</p></body></html>\n";
    };
    const auto meta = [](const std::string& label) {
        return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label + "\">";
    };
    const std::string cyrillic = "\u041A\u0430\u0442\u0430\u043B\u043E\u0433 \u043A\u043D\u0438\u0433\u0438 "
                                 "\u0431\u0438\u0431\u043B\u0438\u043E\u0442\u0435\u043A\u0430";  // Каталог книги библиотека
    const std::string greek = "\u0392\u03B9\u03B2\u03BB\u03B9\u03BF\u03B8\u03AE\u03BA\u03B7 "
                              "\u03BA\u03B1\u03C4\u03AC\u03BB\u03BF\u03B3\u03BF\u03C2";  // Βιβλιοθήκη κατάλογος
    const std::string polish = "Ksi\u0105\u017Cki \u017Ar\u00F3d\u0142o \u0142\u0105ka";  // Książki źródło łąka
    const struct {
        const char* file;
        std::string head;
        const char* codec;
        std::string words;
        std::string nameHead;  // the same page named by the encoding's name
    } cases[] = {
        {"cp1251-by-header/page.html", "", "cp1251", cyrillic, meta("windows-1251")},
        {"x-cp1251.html", meta("x-cp1251"), "cp1251", cyrillic, meta("windows-1251")},
        {"cp1253.html", "<meta charset=\"cp1253\">", "cp1253", greek, meta("windows-1253")},
        {"l2-by-header/page.html", "", "iso8859_2", polish, meta("iso-8859-2")},
        {"iso8859-2.html", meta("iso8859-2"), "iso8859_2", polish, meta("iso-8859-2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        expectReadAsReference(c.file, pythonref::encodedByPython(page(c.head, c.words), c.codec),
                              std::string("named/") + c.file,
                              pythonref::encodedByPython(page(c.nameHead, c.words), c.codec), c.words);
    }
}
