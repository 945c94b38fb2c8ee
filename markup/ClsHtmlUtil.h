// ClsHtmlUtil.h: the absolute http and https links of a page.
//
// The page fetcher and the HTTP component collect a page's links with getUrls. Relative links are
// resolved against the page's URL by RFC 3986 (platform/UrlResolver.h), the same resolver that
// the HTTP connection follows redirects with.
#pragma once

class ClsStringArray;
class StringBuffer;

class ClsHtmlUtil {
public:
    virtual ~ClsHtmlUtil() = default;

    // Appends to `out`, in page order, every anchor's link made absolute against `baseUrl`, that
    // is an http or https URL and, when `domain` is given, whose host is that domain or one of
    // its subdomains (ASCII case ignored). An empty domain keeps nothing. Links to "#..." are
    // skipped.
    static void getUrls(const char* baseUrl, const StringBuffer& page, ClsStringArray& out, const char* domain);

    // An http or https link is kept as it is (true). Any other link is resolved against
    // `baseUrl`; false, the link unchanged, when that fails (no usable base, result longer than
    // 1999 characters).
    static bool makeAbsoluteUrl(StringBuffer& link, const char* baseUrl);

    // True when the URL's host equals `domain` or ends with "." and `domain`, case ignored.
    static bool hostInDomain(const char* url, const char* domain);
};
