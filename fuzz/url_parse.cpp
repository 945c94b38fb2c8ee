// URL splitting: the RFC 3986 component split of UrlComponents and the HTTP client's parseUrl,
// both on arbitrary text.
//
// Checked: the five components put back together give the text again, and split again give
// the same components; the host that UrlComponents reports has no upper-case ASCII; the parts
// that parseUrl gives, written back into a URL (credentials percent-escaped), parse to the same
// parts; parseUrl and getUrlHost agree on the host, whose registrable domain is a suffix of it;
// the cache key of a web URL holds nothing
// that parseUrl reads as credentials, and is its own key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/StringBuffer.h"
#include "http/UrlHelpers.h"
#include "http/UrlParts.h"
#include "platform/UrlComponents.h"

namespace {

constexpr size_t kMaxText = 2048;

bool sameComponents(const platform::UrlComponents& a, const platform::UrlComponents& b) {
    return a.hasScheme == b.hasScheme && a.hasAuthority == b.hasAuthority && a.hasQuery == b.hasQuery &&
           a.hasFragment == b.hasFragment && a.scheme == b.scheme && a.authority == b.authority &&
           a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

void checkComponents(const std::string& text) {
    platform::UrlComponents parts;
    parts.split(text);
    const std::string rebuilt = parts.recompose();
    if (rebuilt != text) std::abort();
    platform::UrlComponents again;
    again.split(rebuilt);
    if (!sameComponents(parts, again)) std::abort();
    for (char c : parts.host()) {
        if (c >= 'A' && c <= 'Z') std::abort();
    }
}

std::string text(const StringBuffer& buffer) { return std::string(buffer.getString(), buffer.getSize()); }

bool sameParts(const UrlParts& a, const UrlParts& b) {
    return text(a.scheme) == text(b.scheme) && text(a.host) == text(b.host) && a.port == b.port &&
           text(a.user) == text(b.user) && text(a.password) == text(b.password) && text(a.path) == text(b.path) &&
           text(a.query) == text(b.query) && text(a.fragment) == text(b.fragment) && a.portValid == b.portValid;
}

// Every byte but letters and digits as "%XX", so that nothing in a credential can end it.
std::string percentEscaped(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

int defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// The URL that the parts describe, in the form parseUrl reads.
std::string rebuiltUrl(const UrlParts& parts) {
    const std::string scheme = text(parts.scheme);
    const std::string host = text(parts.host);
    std::string url;
    if (scheme == "file")
        url = "file:///";
    else if (!scheme.empty())
        url = scheme + "://";
    // A host holding '@' needs credentials in front, empty ones included, or its own '@' would
    // be read as their end.
    if (parts.user.getSize() > 0 || parts.password.getSize() > 0 || host.find('@') != std::string::npos)
        url += percentEscaped(text(parts.user)) + ":" + percentEscaped(text(parts.password)) + "@";
    url += host;
    if (!parts.portValid)
        url += ":x";
    else if (parts.port != defaultPort(scheme))
        url += ":" + std::to_string(parts.port);
    url += text(parts.path);
    if (parts.query.getSize() > 0) url += "?" + text(parts.query);
    if (parts.fragment.getSize() > 0) url += "#" + text(parts.fragment);
    return url;
}

// A one-letter host followed by a port reads as a drive letter where paths may have them (no
// scheme, or file), so parts with such a host and a port have no URL of their own.
bool hasUrlForm(const UrlParts& parts) {
    const bool drivesPossible = parts.scheme.getSize() == 0 || parts.scheme.equals("file");
    const bool portWritten = !parts.portValid || parts.port != defaultPort(text(parts.scheme));
    return !(drivesPossible && parts.host.getSize() == 1 && portWritten);
}

void checkHttpParts(const std::string& url) {
    UrlParts parts;
    if (!parseUrl(url.c_str(), parts)) std::abort();
    StringBuffer host;
    if (!getUrlHost(url.c_str(), host) || text(host) != text(parts.host)) std::abort();
    StringBuffer domain;
    getBaseDomain(host, domain);
    const std::string hostText = text(host);
    const std::string domainText = text(domain);
    if (domainText.size() > hostText.size() ||
        hostText.compare(hostText.size() - domainText.size(), domainText.size(), domainText) != 0)
        std::abort();
    if (!hasUrlForm(parts)) return;
    UrlParts again;
    if (!parseUrl(rebuiltUrl(parts).c_str(), again) || !sameParts(parts, again)) std::abort();
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void checkCacheKey(const std::string& url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return;
    StringBuffer key;
    urlCacheKey(url.c_str(), key);
    UrlParts parts;
    if (!parseUrl(key.getString(), parts) || parts.user.getSize() > 0 || parts.password.getSize() > 0) std::abort();
    StringBuffer again;
    urlCacheKey(key.getString(), again);
    if (text(again) != text(key)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size < kMaxText ? size : kMaxText);
    checkComponents(raw);
    // parseUrl reads a C text, up to its first NUL.
    const std::string url(raw.c_str());
    checkHttpParts(url);
    checkCacheKey(url);
    return 0;
}
