// Cookie.cpp: a received cookie's pairs and attributes, and the RFC 6265 rules that decide which
// requests it goes with.
#include "http/Cookie.h"

#include <arpa/inet.h>

#include <cstdint>
#include <new>
#include <string_view>

#include "core/DateParser.h"
#include "core/StringPair.h"
#include "core/TextHelpers.h"
#include "platform/SystemTime.h"

namespace {

// Lengths must match, then each byte is compared after ASCII upper-casing; all other bytes must
// match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (toUpperAscii(a[i]) != toUpperAscii(b[i])) return false;
    }
    return true;
}

// An address has no parent domains: a cookie for "2.3.4" must never reach 1.2.3.4.
bool isIpAddress(std::string_view host) {
    // A bracketed IPv6 form such as "[::1]" is stripped to "::1" before parsing.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    char text[64];
    if (host.size() >= sizeof text) return false;  // longer than any address
    // The text is copied into a 0-terminated buffer because inet_pton needs a C string, and the
    // view need not end at a 0 byte.
    host.copy(text, host.size());
    text[host.size()] = '\0';
    unsigned char address[16];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

// out is always cleared; with no pair the call returns false and out stays empty.
bool copyOut(const char* text, bool found, StringBuffer& out) {
    out.clear();
    return found && out.append(text);
}

}  // namespace

// The received time defaults to now, and Max-Age is counted from it.
Cookie::Cookie()
    : m_version(0), m_secure(false), m_discard(false), m_maxAge(0), m_hostOnly(false),
      m_receivedTime(platform::unixTimeNow()) {}

Cookie::~Cookie() {
    m_pairs.deleteAllObjects();
}

void Cookie::clear() {
    m_pairs.deleteAllObjects();
    m_pairIndex.clear();
    m_domain.clear();
    m_path.clear();
    m_expires.clear();
    m_secure = false;
    m_discard = false;
    m_version = 0;
    m_maxAge = 0;
    // The received time is kept; only the pairs and the attributes are reset.
    m_hostOnly = false;
}

void Cookie::setDomain(const char* domain) { m_domain.setString(domain ? domain : ""); }
void Cookie::setPath(const char* path) { m_path.setString(path ? path : ""); }
void Cookie::setExpires(const char* expires) { m_expires.setString(expires ? expires : ""); }
void Cookie::setVersion(int version) { m_version = version; }
void Cookie::setMaxAge(int maxAge) { m_maxAge = maxAge; }
void Cookie::setSecure(bool secure) { m_secure = secure; }
void Cookie::setDiscard(bool discard) { m_discard = discard; }
void Cookie::setHostOnly(bool hostOnly) { m_hostOnly = hostOnly; }
void Cookie::setReceivedTime(int64_t unixTime) { m_receivedTime = unixTime; }

bool Cookie::setPair(const char* name, const char* value) {
    const char* newName = name ? name : "";
    std::string key(newName);
    // The index key is upper-cased, so "SID" and "sid" name the same pair.
    for (char& c : key) c = toUpperAscii(c);
    auto found = m_pairIndex.find(key);
    if (found != m_pairIndex.end()) {
        auto* pair = static_cast<StringPair*>(m_pairs.elementAt(found->second));
        StringBuffer* buffer = pair != nullptr ? pair->getValueBuffer() : nullptr;
        // An existing name keeps its position and its first spelling; only the value is replaced.
        return buffer != nullptr && buffer->setString(value ? value : "");
    }
    auto* pair = new (std::nothrow) StringPair(newName, value);
    if (pair == nullptr) return false;
    // append returns 0 on failure, so the pair is freed here because the array did not take it.
    if (m_pairs.append(pair) == 0) {
        delete pair;
        return false;
    }
    // The index records the new pair's position, which is the last one.
    m_pairIndex.emplace(std::move(key), m_pairs.getCount() - 1);
    return true;
}

bool Cookie::getPairName(int index, StringBuffer& out) const {
    auto* pair = static_cast<StringPair*>(m_pairs.elementAt(index));
    return copyOut(pair ? pair->getName() : "", pair != nullptr, out);
}

bool Cookie::getPairValue(int index, StringBuffer& out) const {
    auto* pair = static_cast<StringPair*>(m_pairs.elementAt(index));
    return copyOut(pair ? pair->getValue() : "", pair != nullptr, out);
}

bool Cookie::expiresAt(int64_t& unixTime) const {
    if (m_expires.getSize() == 0) return false;
    DateParser dates;
    SYSTEMTIME expiry;
    // An Expires date that does not parse gives false, the same as having no Expires at all.
    return dates.parseCookieDate(m_expires.getString(), expiry) && dates.systemTimeToUnixTime(expiry, unixTime);
}

bool Cookie::lifetimeEnd(int64_t& unixTime) const {
    // A Max-Age of 0 is treated as unset, so Expires decides.
    if (m_maxAge == 0) return expiresAt(unixTime);
    // A negative Max-Age gives INT64_MIN, earlier than any now. For example, a cookie received at
    // 1000 with Max-Age 60 ends at 1060.
    unixTime = m_maxAge < 0 ? INT64_MIN : m_receivedTime + m_maxAge;
    return true;
}

bool Cookie::isExpired(int64_t nowUnixTime) const {
    int64_t end;
    // A cookie with no known end is a session cookie and never counts as expired here. One ending
    // at 1060 is expired only from now = 1061 on.
    return lifetimeEnd(end) && end < nowUnixTime;
}

bool Cookie::matches(const char* host, const char* path) const {
    return matches(host, path, platform::unixTimeNow());
}

bool Cookie::matches(const char* host, const char* path, int64_t nowUnixTime) const {
    return !isExpired(nowUnixTime) && domainMatches(host) && pathMatches(path);
}

// RFC 6265 section 5.1.3; a leading dot of the attribute is ignored (section 5.2.3). A cookie
// without a domain matches no host rather than every host.
bool Cookie::domainMatches(const char* host) const {
    if (host == nullptr) return false;
    std::string_view domain(m_domain.getString(), static_cast<size_t>(m_domain.getSize()));
    // A leading dot is dropped, so ".example.com" is matched as "example.com".
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    std::string_view requestHost(host);
    if (domain.empty() || requestHost.empty()) return false;
    if (equalsNoCase(requestHost, domain)) return true;
    // Host-only cookies and IP addresses match only exactly, as above; otherwise the host must be
    // longer than the domain to be a subdomain.
    if (m_hostOnly || requestHost.size() <= domain.size() || isIpAddress(requestHost)) return false;
    size_t dot = requestHost.size() - domain.size() - 1;
    return requestHost[dot] == '.' && equalsNoCase(requestHost.substr(dot + 1), domain);
}

// RFC 6265 section 5.1.4: the cookie's path is a prefix that ends at a '/' of the request path.
bool Cookie::pathMatches(const char* path) const {
    // A null request path, an empty cookie path or "/" matches every path.
    if (path == nullptr || m_path.getSize() == 0 || m_path.equals("/")) return true;
    std::string_view requestPath(path);
    std::string_view cookiePath(m_path.getString(), static_cast<size_t>(m_path.getSize()));
    if (!requestPath.starts_with(cookiePath)) return false;
    // "/docs" matches "/docs" and "/docs/a" but not "/docsx"; a cookie path ending in '/' matches
    // any continuation.
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}
