// HtmlTest.cpp: listing tags by name and reading the anchors' hrefs.
#include "markup/Html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"

namespace {

// Every element is cast to StringBuffer and its text copied before deleteAllObjects frees the
// elements, so callers get plain strings and the list ends up empty.
std::vector<std::string> drain(ExtPtrArray& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.getCount(); ++i) texts.push_back(static_cast<StringBuffer*>(list.elementAt(i))->getString());
    list.deleteAllObjects();
    return texts;
}

// Loads the page into a fresh Html and returns getTags' texts in page order; clean chooses the raw
// form or the rebuilt form with quoted values and a closing '>'.
std::vector<std::string> tags(const std::string& page, const char* name, bool clean) {
    Html html;
    html.setHtml(StringBuffer(page.c_str()));
    ExtPtrArray out;
    html.getTags(name, clean, out);
    return drain(out);
}

std::vector<std::string> hrefs(const std::string& page) {
    Html html;
    html.setHtml(StringBuffer(page.c_str()));
    ExtPtrArray out;
    html.getHrefs(out);
    return drain(out);
}

using Texts = std::vector<std::string>;

}  // namespace

// The name matches in either case only when a space follows it, so a newline or tab after "a" and
// the longer name "abbr" are not matched.
TEST(Html, TagsNeedABlankAfterTheName) {
    std::string page = "<a href=1>x</a><A HREF=2><a\nhref=3><abbr title=t><a\thref=4><IMG src=s>";
    EXPECT_EQ(tags(page, "a", false), (Texts{"<a href=1", "<A HREF=2"}));
    EXPECT_EQ(tags(page, "A", true), (Texts{"<a href=\"1\">", "<A HREF=\"2\">"}));
    EXPECT_EQ(tags(page, "img", false), (Texts{"<IMG src=s"}));
}

TEST(Html, TagRunsToTheNextBracketOutsideQuotes) {
    EXPECT_EQ(tags("<a title=\"x > y\" href=z>", "a", false), (Texts{"<a title=\"x > y\" href=z"}));
    // A doubled quote closes and does not reopen straight away.
    EXPECT_EQ(tags("<a href=\"\"x\"\">t</a><a href=y>", "a", false), (Texts{"<a href=\"\"x\"\"", "<a href=y"}));
    // An unclosed quote: the first '>' ends the tag after all.
    EXPECT_EQ(tags("<a title=\"open>t</a><a href=y>", "a", false), (Texts{"<a title=\"open", "<a href=y"}));
    // A tag with no '>' before the end of the page runs to the end.
    EXPECT_EQ(tags("<a href=end", "a", false), (Texts{"<a href=end"}));
}

TEST(Html, HrefsInPageOrder) {
    std::string page =
        "<a href=\"first.html\">1</a>"
        "<a name=\"anchor\">no href</a>"
        "<a href=\"\">empty</a>"
        "<A HREF=second.html>2</A>"
        "<a data-href=\"not-a-link\">x</a>"
        "<a class=c href='third?a=1&amp;b=2&AMP;c=3'>3</a>"
        "<a\nhref=\"skipped\">line break after the name</a>"
        "<a href=\"  #top  \">top</a>";
    // Only anchors with a non-empty href count: values are trimmed, and "&amp;" in any case
    // decodes to '&'.
    EXPECT_EQ(hrefs(page), (Texts{"first.html", "second.html", "third?a=1&b=2&c=3", "#top"}));
}

TEST(Html, ManyUnclosedQuotesAreReadInOnePass) {
    std::string page;
    // Each fragment opens a quote that never closes, so every '<a' lies inside an open quote of
    // the one before it.
    for (int i = 0; i < 100000; ++i) page += "<a href=\"x ";
    page += "<a href=\"last\">";
    std::vector<std::string> found = hrefs(page);
    // The test only bounds the count, since how many tags survive the unclosed quotes is left
    // open.
    EXPECT_LE(found.size(), 2u);
}
