// UrlComponents.h: a URI reference taken apart into its five components and put back together.
//
// The split is the regular expression of RFC 3986 appendix B, so it accepts any text and never
// fails; it only tells which components are present. A scheme that does not have the form of
// one (a letter, then letters, digits, "+", "-" or ".") is not taken as a scheme, so a relative
// reference such as "a b:c" keeps its colon in the path. UrlResolver and the link filter of
// the HTML helpers use it; it is free of the library's buffers so that platform/ stays at the
// bottom of the build.
#pragma once
#include <string>

namespace platform {

class UrlComponents {
public:
    // Replaces every component with those of `text`.
    void split(const std::string& text);
    // The components joined as RFC 3986 section 5.3 joins them.
    std::string recompose() const;

    // The host of the authority: no user information, no port, ASCII lower-cased. Empty when
    // there is no authority.
    std::string host() const;

    std::string scheme;
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

// True when `text` has the form of a scheme name.
bool isSchemeName(const std::string& text);

}  // namespace platform
