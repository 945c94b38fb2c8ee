// CharsetTest.cpp: the Charset value: its setters by page and by name, the special names, and
// the process's ANSI and OEM settings behind "ansi" and "oem".
#include "charset/Charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/CodePages.h"

namespace {

struct Expected {
    int codePage;
    std::string name;
};

void expectCharset(const Charset& charset, const Expected& expected) {
    EXPECT_EQ(charset.getCodePage(), expected.codePage);
    EXPECT_STREQ(charset.getName(), expected.name.c_str());
}

// Changes the process's code-page settings for one test and puts the previous ones back.
class CodePageSettings {
public:
    CodePageSettings(int ansi, int oem) : m_ansi(platform::ansiCodePage()), m_oem(platform::oemCodePage()) {
        platform::setAnsiCodePage(ansi);
        platform::setOemCodePage(oem);
    }
    ~CodePageSettings() {
        platform::setAnsiCodePage(m_ansi);
        platform::setOemCodePage(m_oem);
    }

private:
    int m_ansi;
    int m_oem;
};

}  // namespace

TEST(Charset, StartsEmptyAndClears) {
    Charset charset;
    expectCharset(charset, {0, ""});
    charset.setByCodePage(65001);
    expectCharset(charset, {65001, "utf-8"});
    charset.clear();
    expectCharset(charset, {0, ""});
}

TEST(Charset, SetByCodePage) {
    const std::pair<int, Expected> cases[] = {
        {65001, {65001, "utf-8"}},
        {1201, {1201, "unicodefffe"}},
        {20932, {20932, "euc-jp"}},        // a page its own canonical name does not lead back to
        {50222, {50222, "iso-2022-jp"}},
        {50000, {0, ""}},                  // no canonical name: cleared
        {709, {0, ""}},
        {0, {0, ""}},
        {-5, {0, ""}},
        {12345, {0, ""}},
    };
    for (const auto& [page, expected] : cases) {
        SCOPED_TRACE(page);
        Charset charset;
        charset.setByName("iso-8859-2");  // something to replace
        charset.setByCodePage(page);
        expectCharset(charset, expected);
    }
}

// Every case starts from a set value, so a clear is told apart from "nothing changed".
TEST(Charset, SetByName) {
    CodePageSettings settings(1252, 437);
    const std::pair<const char*, Expected> cases[] = {
        {"x-user-defined", {0, ""}},
        {"X-user-defined", {50000, ""}},   // not the exact special text: the table keeps the page
        {" x-user-defined", {50000, ""}},
        {"default", {0, ""}},
        {"Default", {0, ""}},              // goes to the table, which does not hold it
        {"ansi", {1252, "windows-1252"}},
        {"ANSI", {1252, "windows-1252"}},
        {" ansi", {0, ""}},
        {"oem", {437, "ibm437"}},
        {"OeM", {437, "ibm437"}},
        {"oem ", {0, ""}},
        {"UTF_8", {65001, "utf-8"}},
        {"\tShift_JIS ", {932, "shift_jis"}},
        {"cp930", {50930, ""}},            // reached by name, so kept without a canonical name
        {"euc-jp", {51932, "euc-jp"}},
        {"iso-2022-jp-2", {50222, "iso-2022-jp"}},
        {"utf8", {0, ""}},
        {"l1", {0, ""}},
        {"", {0, ""}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        Charset charset;
        charset.setByCodePage(1250);
        charset.setByName(name);
        expectCharset(charset, expected);
    }
}

TEST(Charset, SetByNullNameChangesNothing) {
    Charset charset;
    charset.setByName("koi8-r");
    charset.setByName(nullptr);
    expectCharset(charset, {20866, "koi8-r"});
}

TEST(Charset, AnsiAndOemDefaultTo1252And437) {
    if (std::getenv("QUILLMARK_ANSI_CODEPAGE") != nullptr) GTEST_SKIP() << "ANSI page overridden";
    Charset charset;
    charset.setByName("ansi");
    expectCharset(charset, {1252, "windows-1252"});
    charset.setByName("oem");
    expectCharset(charset, {437, "ibm437"});
}

TEST(Charset, AnsiAndOemFollowTheProcessSettings) {
    const int ansiBefore = platform::ansiCodePage();
    const int oemBefore = platform::oemCodePage();
    {
        CodePageSettings settings(1251, 850);
        Charset charset;
        charset.setByName("Ansi");
        expectCharset(charset, {1251, "windows-1251"});
        charset.setByName("OEM");
        expectCharset(charset, {850, "ibm850"});
    }
    {
        // A setting without a canonical name clears, as setByCodePage does.
        CodePageSettings settings(50000, 709);
        Charset charset;
        charset.setByName("utf-8");
        charset.setByName("ansi");
        expectCharset(charset, {0, ""});
        charset.setByName("utf-8");
        charset.setByName("oem");
        expectCharset(charset, {0, ""});
    }
    EXPECT_EQ(platform::ansiCodePage(), ansiBefore);
    EXPECT_EQ(platform::oemCodePage(), oemBefore);
}

TEST(Charset, CopiesAreIndependent) {
    Charset original;
    original.setByName("cp937");
    Charset copy;
    copy.copyFrom(original);
    expectCharset(copy, {50937, ""});
    copy.copyFrom(copy);
    expectCharset(copy, {50937, ""});

    original.setByCodePage(28605);
    Charset constructed(original);
    Charset assigned;
    assigned = original;
    original.clear();
    expectCharset(constructed, {28605, "iso-8859-15"});
    expectCharset(assigned, {28605, "iso-8859-15"});
    expectCharset(copy, {50937, ""});
}

// A page's label: the Standard's encoding first, then the charset name; what neither knows, or
// what names no page, is 0.
TEST(CodePageOfPageLabel, TheStandardsEncodingFirstThenTheName) {
    CodePageSettings settings(1251, 850);
    const struct {
        const char* label;
        int codePage;
    } cases[] = {
        {"cp1251", 1251},         {"X-CP1253", 1253},         {"l2", 28592},     {"iso-8859-9", 1254},
        {"ISO-8859-1", 1252},     {"euc-kr", 949},            {" utf8 ", 65001}, {"ibm037", 37},
        {"gb18030-2000", 54936},  {"iso-8859-1:1987", 28591}, {"cp937", 50937},  {"Ansi", 1251},
        {"oem", 850},             {"x-user-defined", 0},      {"default", 0},    {"no-such-charset", 0},
        {"", 0},                  {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(codePageOfPageLabel(c.label), c.codePage) << (c.label ? c.label : "null");
}
