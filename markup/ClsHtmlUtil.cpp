// ClsHtmlUtil.cpp: link collection over Html's hrefs.
//
// The domain test compares the link's host, not the link's text: a substring test would let
// "notexample.com" and "http://other/?ref=example.com" pass for "example.com".
#include "markup/ClsHtmlUtil.h"

#include <string>

#include "core/ClsStringArray.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "core/TextHelpers.h"
#include "markup/Html.h"
#include "platform/UrlComponents.h"
#include "platform/UrlResolver.h"

namespace {

// ASCII prefix test that ignores case. A text shorter than the prefix fails at its terminating
// null, which matches no prefix character.
bool beginsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (toUpperAscii(*text) != toUpperAscii(*prefix)) return false;
    }
    return true;
}

bool isHttpUrl(const char* text) {
    return beginsWithNoCase(text, "http:") || beginsWithNoCase(text, "https:");
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    size_t offset = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (toUpperAscii(text[offset + i]) != toUpperAscii(suffix[i])) return false;
    }
    return true;
}

}  // namespace

bool ClsHtmlUtil::hostInDomain(const char* url, const char* domain) {
    if (!url || !domain || *domain == '\0') return false;
    platform::UrlComponents parts;
    parts.split(url);
    std::string host = parts.host();
    std::string wanted(domain);
    if (host.size() == wanted.size()) return endsWithNoCase(host, wanted);
    return endsWithNoCase(host, "." + wanted);
}

bool ClsHtmlUtil::makeAbsoluteUrl(StringBuffer& link, const char* baseUrl) {
    if (isHttpUrl(link.getString())) return true;
    if (!baseUrl) return false;
    std::string resolved;
    if (!platform::UrlResolver::resolve(baseUrl, link.getString(), resolved)) return false;
    return link.setString(resolved.c_str());
}

void ClsHtmlUtil::getUrls(const char* baseUrl, const StringBuffer& page, ClsStringArray& out, const char* domain) {
    Html html;
    html.setHtml(page);
    ExtPtrArray hrefs;
    html.getHrefs(hrefs);
    for (int i = 0; i < hrefs.getCount(); ++i) {
        auto* link = static_cast<StringBuffer*>(hrefs.elementAt(i));
        // A fragment-only link points into the page itself.
        if (link->beginsWith("#")) continue;
        // A link that cannot be resolved stays relative and falls out at the scheme test.
        makeAbsoluteUrl(*link, baseUrl);
        // The domain test runs on the resolved link, so a relative link is judged by the base
        // URL's host.
        if (domain && !hostInDomain(link->getString(), domain)) continue;
        if (isHttpUrl(link->getString())) out.append(link->getString());
    }
    // The href buffers are deleted here, after their text has been appended to `out`.
    hrefs.deleteAllObjects();
}
