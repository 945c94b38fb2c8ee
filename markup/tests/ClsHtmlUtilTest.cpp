// ClsHtmlUtilTest.cpp: link collection: resolution against the page URL, the scheme test and
// the domain filter, which compares hosts rather than searching the link's text.
#include "markup/ClsHtmlUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ClsStringArray.h"
#include "core/StringBuffer.h"

namespace {

using Texts = std::vector<std::string>;

// Collects the links getUrls finds in `page`, resolved against `base` and filtered by `domain`. It
// copies them out of the ClsStringArray in the order the array holds them, so each test compares
// plain strings.
Texts urls(const char* base, const std::string& page, const char* domain, bool unique = false) {
    ClsStringArray out;
    // Set before getUrls fills the array; UniqueListDropsRepeats relies on this choice being in
    // place.
    out.setUnique(unique);
    ClsHtmlUtil::getUrls(base, StringBuffer(page.c_str()), out, domain);
    Texts texts;
    for (int i = 0; i < out.getCount(); ++i) texts.push_back(out.getString(i));
    return texts;
}

// One anchor per link, each on its own line, so getUrls meets the links as href values in the
// order given.
std::string anchors(const Texts& links) {
    std::string page;
    for (auto& link : links) page += "<a href=\"" + link + "\">x</a>\n";
    return page;
}

const char kBase[] = "http://www.example.com/dir/page.html?old=1";

}  // namespace

TEST(ClsHtmlUtil, LinksAreMadeAbsolute) {
    std::string page = anchors({"../up.html", "#top", "sub/a b.html", "?q=1&amp;r=2", "/root", "//cdn.example.net/x.js",
                                "HTTPS://Other.Example/Keep", "mailto:someone@example.com", "javascript:void(0)",
                                "ftp://files.example.com/f"});
    // "../up.html" climbs out of /dir/, and the space in "sub/a b.html" becomes %20.
    // "?q=1&amp;r=2" keeps the page path, replaces the base query and has its entity decoded to
    // '&'. "//cdn…" takes the base's http scheme, and the HTTPS link keeps its case. "#top",
    // mailto, javascript and ftp links are left out.
    EXPECT_EQ(urls(kBase, page, nullptr), (Texts{"http://www.example.com/up.html",
                                                 "http://www.example.com/dir/sub/a%20b.html",
                                                 "http://www.example.com/dir/page.html?q=1&r=2",
                                                 "http://www.example.com/root", "http://cdn.example.net/x.js",
                                                 "HTTPS://Other.Example/Keep"}));
}

TEST(ClsHtmlUtil, DomainFilterComparesHosts) {
    std::string page = anchors({"http://example.com/a", "http://www.example.com/b", "https://deep.sub.EXAMPLE.com:8443/c",
                                "http://notexample.com/d", "http://other.org/?ref=example.com", "http://example.com.evil.org/e",
                                "http://user@example.com@evil.org/f", "relative.html"});
    EXPECT_EQ(urls(kBase, page, "example.com"),
              (Texts{"http://example.com/a", "http://www.example.com/b", "https://deep.sub.EXAMPLE.com:8443/c",
                     "http://www.example.com/dir/relative.html"}));
    // The domain argument is matched without regard to case.
    EXPECT_EQ(urls(kBase, page, "Example.COM").size(), 4u);
    EXPECT_EQ(urls(kBase, page, ""), Texts{});
}

TEST(ClsHtmlUtil, UniqueListDropsRepeats) {
    std::string page = anchors({"a.html", "/dir/a.html", "a.html", "b.html"});
    // "a.html" and "/dir/a.html" resolve to the same URL, so with unique on only the first of its
    // three copies stays.
    EXPECT_EQ(urls(kBase, page, nullptr, true),
              (Texts{"http://www.example.com/dir/a.html", "http://www.example.com/dir/b.html"}));
    EXPECT_EQ(urls(kBase, page, nullptr, false).size(), 4u);
}

TEST(ClsHtmlUtil, UnusableBaseKeepsOnlyAbsoluteLinks) {
    std::string page = anchors({"httpdocs/page.html", "http://kept.example/", "rel.html"});
    // With no scheme in the base, relative links cannot be resolved and are dropped. "httpdocs/…"
    // begins with "http" but is not taken as absolute.
    EXPECT_EQ(urls("not a url", page, nullptr), (Texts{"http://kept.example/"}));
    EXPECT_EQ(urls(nullptr, page, nullptr), (Texts{"http://kept.example/"}));
}

TEST(ClsHtmlUtil, MakeAbsoluteUrl) {
    const struct {
        const char* link;
        const char* base;
        bool ok;
        const char* expected;
    } cases[] = {
        {"http://a/b c", "http://x/", true, "http://a/b c"},
        {"Https:x", "http://x/", true, "Https:x"},
        {"../g", "http://a/b/c/d", true, "http://a/b/g"},
        {"g", "relative/base", false, "g"},
        {"g", nullptr, false, "g"},
        {"mailto:m@x", "http://a/", true, "mailto:m@x"},
    };
    for (auto& c : cases) {
        StringBuffer link(c.link);
        EXPECT_EQ(ClsHtmlUtil::makeAbsoluteUrl(link, c.base), c.ok) << c.link;
        EXPECT_STREQ(link.getString(), c.expected) << c.link;
    }
    StringBuffer longLink(std::string(1995, 'x').c_str());
    // A 1995-character link fails, and the unchanged size shows it was neither cut nor rewritten.
    EXPECT_FALSE(ClsHtmlUtil::makeAbsoluteUrl(longLink, "http://a/"));
    EXPECT_EQ(longLink.getSize(), 1995);
}
