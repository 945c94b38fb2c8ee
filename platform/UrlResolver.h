// UrlResolver.h: resolves a relative reference against a base URL (RFC 3986 section 5.2).
//
// It takes the place of the desktop platform's URL combiner: the HTML link extraction makes page
// links absolute with it, and the HTTP connection follows redirects with it, so both read a
// Location or an href the same way. Like the combiner it refuses results longer than 1999
// characters instead of cutting them short, and it writes spaces and control bytes of the
// result as percent escapes so that the result can go into a request line as it is.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

class UrlResolver {
public:
    static constexpr size_t kMaxResultLength = 1999;

    // `out` receives the target URI. False, `out` untouched, when the base has no scheme or the
    // result would be longer than kMaxResultLength. The reference is resolved strictly: a
    // scheme in it, even the base's own, makes it absolute.
    static bool resolve(const std::string& base, const std::string& reference, std::string& out);

    // Section 5.2.4: "." and ".." segments removed from a path.
    static std::string removeDotSegments(const std::string& path);

    // Section 5.2.3: the reference's path appended to the directory of the base's path.
    static std::string mergePaths(bool baseHasAuthority, const std::string& basePath,
                                  const std::string& referencePath);

    // Every byte <= 0x20 and 0x7F written as "%" and two upper-case hex digits.
    static std::string escapeSpacesAndControls(const std::string& text);
};

}  // namespace platform
