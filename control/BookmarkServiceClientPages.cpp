// BookmarkServiceClientPages.cpp: the page operations of the service client: fetch a page, work
// out its title, description and tags, collect its links to its own site, and post it.
//
// The links are resolved against, and kept to the site of, the URL the page really came from
// after redirects: a page that moved to another site links relative to where it now is.
#include "control/BookmarkServiceClient.h"

#include "control/KeywordExtractor.h"
#include "control/PageText.h"
#include "http/HttpMan.h"
#include "http/UrlHelpers.h"
#include "markup/ClsHtmlUtil.h"
#include "markup/HtmlHelp.h"

namespace {

constexpr int kFetchConnectTimeout = 10;
constexpr int kFetchReadTimeout = 20;

}  // namespace

bool BookmarkServiceClient::fetchPageInfoInto(const char* givenUrl, StringBuffer& title, StringBuffer& extended,
                                              StringBuffer& tags) {
    // Links are resolved against the URL without its blank ends, as the page is fetched.
    StringBuffer trimmedUrl;
    stripUrlBlankEnds(givenUrl, trimmedUrl);
    const char* url = trimmedUrl.getString();
    HttpMan http;
    http.setUserAgent(kCrawlerUserAgent);
    http.setConnectTimeout(cappedTimeout(kFetchConnectTimeout));
    http.setReadTimeout(cappedTimeout(kFetchReadTimeout));
    StringBuffer page;
    if (givenUrl == nullptr || !http.QuickGetHtml(url, page)) {
        StringBuffer message("Failed to fetch ");
        message.append(url);
        logMessage(message.getString());
        return false;
    }

    HtmlHelp::getTitle(page.getString(), title);
    PageText::clean(title);
    HtmlHelp::getMetaDescription(page, extended);
    PageText::clean(extended);
    // A page that declares no charset is counted in the one its HTTP response named.
    StringBuffer httpCharset;
    http.getLastResult().header.getCharset(httpCharset);
    KeywordExtractor().tagsFromHtml(page, stopWords, kSuggestedTags, tags, httpCharset.getString());

    const StringBuffer& finalUrl = http.getLastResult().finalUrl;
    const char* pageUrl = finalUrl.getSize() > 0 ? finalUrl.getString() : url;
    StringBuffer host;
    getUrlHost(pageUrl, host);
    StringBuffer domain;
    getBaseDomain(host, domain);
    ClsHtmlUtil::getUrls(pageUrl, page, links, domain.getString());
    return true;
}

bool BookmarkServiceClient::fetchPageInfo(const char* url, StringBuffer& title, StringBuffer& extended,
                                          StringBuffer& tags) {
    title.clear();
    extended.clear();
    tags.clear();
    return fetchPageInfoInto(url, title, extended, tags);
}

bool BookmarkServiceClient::submitUrl(const char* url, StringBuffer& title, StringBuffer& extended,
                                      StringBuffer& tags) {
    if (!fetchPageInfo(url, title, extended, tags)) {
        logMessage("Failed to fetch URL info.");
        return false;
    }
    return submitExplicit(url, title.getString(), extended.getString(), tags.getString());
}
