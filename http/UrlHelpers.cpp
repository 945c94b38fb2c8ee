// UrlHelpers.cpp: URL parsing, registrable domains and cache keys.
//
// parseUrl reads the authority only up to the first "/", "?" or "#", so a colon or an at sign
// in the path, query or fragment never turns into a port or into credentials (a link to
// "http://trusted#@other" goes to "trusted"). The fragment starts at the first "#", as in
// RFC 3986.
#include "http/UrlHelpers.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringBuffer.h"
#include "platform/PosixSockets.h"
#include "platform/UrlComponents.h"

namespace {

using std::string_view;

constexpr size_t npos = string_view::npos;

bool beginsWithNoCase(string_view text, string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void assign(StringBuffer& out, string_view text) {
    out.clear();
    out.appendBytes(text.data(), int(text.size()));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" escapes read as bytes; a malformed escape, and "%00" (which a C text cannot carry), are
// kept as written.
void percentDecode(string_view text, StringBuffer& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            int byte = hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]);
            if (byte != 0) {
                out.appendChar(char(byte));
                i += 2;
                continue;
            }
        }
        out.appendChar(text[i]);
    }
}

// The scheme prefix, its default port and where the rest begins.
size_t stripScheme(string_view url, UrlParts& parts) {
    static const struct {
        const char* prefix;
        const char* scheme;
        int port;
    } kSchemes[] = {
        {"http://", "http", 80}, {"https://", "https", 443}, {"file:///", "file", 80}, {"ftp://", "ftp", 80}};
    for (const auto& known : kSchemes) {
        if (beginsWithNoCase(url, known.prefix)) {
            parts.scheme.setString(known.scheme);
            parts.port = known.port;
            return std::strlen(known.prefix);
        }
    }
    return 0;
}

// Splits "user:password@" off the front; returns where the host part begins.
size_t takeCredentials(string_view rest, UrlParts& parts) {
    size_t at = rest.find('@');
    if (at == npos || rest.find_first_of("/?#") < at) return 0;
    string_view credentials = rest.substr(0, at);
    size_t colon = credentials.find(':');
    if (colon != npos) {
        percentDecode(credentials.substr(0, colon), parts.user);
        percentDecode(credentials.substr(colon + 1), parts.password);
    }
    return at + 1;
}

// Digits only, 1 to 65535; anything else leaves the port as it was and marks it unusable. An
// empty port is allowed (RFC 3986) and means the default.
void takePort(string_view text, UrlParts& parts) {
    if (text.empty()) return;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 65535) {
            parts.portValid = false;
            return;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        parts.portValid = false;
        return;
    }
    parts.port = int(value);
}

// The host as written, before cleanHost lower-cases, trims and cuts it.
string_view takeHostAndPort(string_view authority, UrlParts& parts) {
    size_t colon = authority.find(':');
    // "c:" right after "file:///", or at the start of a URL without a scheme, is a drive
    // letter, not a host. Web and FTP URLs have no drive letters: "http://a:8080/" names host "a".
    const bool mayStartWithDrive = parts.scheme.getSize() == 0 || parts.scheme.equals("file");
    if (colon == 1 && mayStartWithDrive) return {};
    string_view written = authority.substr(0, colon);
    assign(parts.host, written);
    if (colon != npos) takePort(authority.substr(colon + 1), parts);
    return written;
}

void takePathQueryFragment(string_view rest, UrlParts& parts) {
    size_t hash = rest.find('#');
    if (hash != npos) {
        assign(parts.fragment, rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != npos) {
        assign(parts.query, rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.empty()) {
        parts.path.setString("/");
    } else {
        assign(parts.path, rest);
    }
}

// Lower-cased (ASCII only, so a UTF-8 name keeps its bytes), trimmed and cut at the first char
// that cannot belong to a host name.
void cleanHost(StringBuffer& host) {
    for (int i = 0; i < host.getSize(); ++i) {
        char* c = host.charPtrAt(i);
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    }
    host.trim();
    std::string text(host.getString());
    size_t cut = text.find_first_of(":%&?= ");
    if (cut != npos) {
        host.shorten(host.getSize() - int(cut));
        host.trim();
    }
}

void resetParts(UrlParts& parts) {
    parts.scheme.clear();
    parts.host.clear();
    parts.port = 80;
    parts.user.clear();
    parts.password.clear();
    parts.path.clear();
    parts.query.clear();
    parts.fragment.clear();
    parts.portValid = true;
}

// ---- getBaseDomain ----

std::vector<string_view> splitLabels(string_view host) {
    std::vector<string_view> labels;
    size_t start = 0;
    for (;;) {
        size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == npos ? npos : dot - start));
        if (dot == npos) return labels;
        start = dot + 1;
    }
}

bool isOneOf(string_view label, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (label == name) return true;
    }
    return false;
}

// The last `count` labels joined with dots.
string_view lastLabels(string_view host, const std::vector<string_view>& labels, size_t count) {
    const string_view& first = labels[labels.size() - count];
    return host.substr(size_t(first.data() - host.data()));
}

string_view baseDomainOf(string_view host) {
    std::vector<string_view> labels = splitLabels(host);
    size_t n = labels.size();
    if (n < 2) return host;
    string_view last = labels[n - 1];
    string_view second = labels[n - 2];
    if (n == 2 || isOneOf(last, {"com", "org", "edu", "net", "mil", "biz", "info", "coop", "name", "aero", "museum"})) {
        return lastLabels(host, labels, 2);
    }
    if (last == "us") {
        if (second.size() == 2 || second == "dni" || second == "fed") {
            return host.substr(0, 4) == "www." ? host.substr(4) : host;
        }
        return lastLabels(host, labels, 2);
    }
    bool countryGeneric = isOneOf(second, {"co", "com", "edu", "org", "net"});
    bool canadianGov = last == "gov" && second == "ca" && !labels[n - 3].empty();
    return lastLabels(host, labels, countryGeneric || canadianGov ? 3 : 2);
}

}  // namespace

void getBaseDomain(const StringBuffer& host, StringBuffer& out) {
    StringBuffer cleaned(host);
    cleaned.trim();
    std::string text(cleaned.getString());
    size_t cut = text.find_first_of(":%&?= ");
    if (cut != npos) text.resize(cut);
    cleaned.setString(text.c_str());
    cleaned.trim();
    std::string trimmed(cleaned.getString());
    assign(out, baseDomainOf(trimmed));
}

bool isConnectableHost(const char* host) {
    if (host == nullptr || *host == '\0') return false;
    bool onlyDigitsAndDots = true;
    for (const char* c = host; *c != '\0'; ++c) {
        bool digit = *c >= '0' && *c <= '9';
        bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (!digit && !letter && *c != '-' && *c != '.' && *c != '_') return false;
        if (!digit && *c != '.') onlyDigitsAndDots = false;
    }
    // The resolver reads short, octal and hexadecimal address forms ("127.1", "0x7f.1") as
    // addresses too; a host that is an address at all must be one in the plain form.
    bool readsAsAddress = onlyDigitsAndDots || platform::parseDottedIpv4(host) != 0xFFFFFFFFu;
    return !readsAsAddress || platform::isStrictDottedIpv4(host);
}

namespace {

// parseUrl, also handing out the host as the URL wrote it.
void parseInto(const char* url, UrlParts& parts, std::string& writtenHost) {
    std::string text(url);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    string_view rest(text);
    rest.remove_prefix(stripScheme(rest, parts));
    rest.remove_prefix(takeCredentials(rest, parts));
    size_t authorityEnd = rest.find_first_of("/?#");
    if (authorityEnd == npos) authorityEnd = rest.size();
    writtenHost = takeHostAndPort(rest.substr(0, authorityEnd), parts);
    takePathQueryFragment(rest.substr(authorityEnd), parts);
    cleanHost(parts.host);
}

}  // namespace

bool parseUrl(const char* url, UrlParts& parts) {
    resetParts(parts);
    if (!url) return false;
    std::string writtenHost;
    parseInto(url, parts, writtenHost);
    return true;
}

bool parseHttpUrl(const char* url, UrlParts& parts) {
    resetParts(parts);
    if (!url) return false;
    std::string writtenHost;
    parseInto(url, parts, writtenHost);
    bool httpScheme = parts.scheme.equals("http") || parts.scheme.equals("https");
    // The host is judged as written: cutting "127.0.0.1%00" or "127.0.0.1 x" down to an address
    // would fetch from a host the URL does not name.
    return httpScheme && parts.portValid && isConnectableHost(writtenHost.c_str());
}

void stripUrlBlankEnds(const char* url, StringBuffer& out) {
    out.clear();
    if (url == nullptr) return;
    out.setString(url);
    out.trimWhere([](unsigned char c) { return c <= 0x20; });
}

bool getUrlHost(const char* url, StringBuffer& host) {
    UrlParts parts;
    bool parsed = parseUrl(url, parts);
    host.setBuffer(parts.host);
    return parsed;
}

void urlCacheKey(const char* url, StringBuffer& out) {
    out.clear();
    if (!url) return;
    string_view text(url);
    size_t schemeEnd = text.find("://");
    bool hasScheme = schemeEnd != npos && platform::isSchemeName(std::string(text.substr(0, schemeEnd)));
    size_t authorityStart = hasScheme ? schemeEnd + 3 : 0;
    string_view rest = text.substr(authorityStart);
    // User information runs to the authority's last '@': a password may hold '@' itself.
    size_t at = rest.substr(0, rest.find_first_of("/\\?#")).rfind('@');
    if (at != npos) {
        out.appendBytes(url, int(authorityStart));
        rest.remove_prefix(at + 1);
    } else {
        rest = text;
    }
    out.appendBytes(rest.data(), int(rest.size()));
}
