// CookieJar.cpp: the Cookie line of a request, and the names of cookie files.
#include "http/CookieJar.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/Cookie.h"
#include "http/HeaderText.h"
#include "http/UrlHelpers.h"

// Each cookie the jar holds is deleted with it, so pointers from getCookieAt() do not outlive the
// jar.
CookieJar::~CookieJar() { m_cookies.deleteAllObjects(); }

// Ownership passes in every case. A cookie that cannot be appended is deleted here, so a caller
// must not touch it after a false return; a null cookie only returns false.
bool CookieJar::addCookie(Cookie* cookie) {
    if (cookie == nullptr) return false;
    if (m_cookies.append(cookie) != 0) return true;
    delete cookie;
    return false;
}

const Cookie* CookieJar::getCookieAt(int index) const {
    return static_cast<const Cookie*>(m_cookies.elementAt(index));
}

namespace {

// A pair that a request may be sent, with what ranks it among the pairs of its name.
struct Candidate {
    std::string name;
    std::string value;
    // Byte length of the cookie's stored path. The same value ranks candidates in moreSpecific()
    // and orders the line in sentBefore().
    int pathLength;
    int domainLength;
    bool hostOnly;
    int cookieIndex;  // file order
    int pairIndex;
};

// RFC 6265 section 5.4 and what browsers do: the longest path, then the longest domain, then a
// host-only cookie before a domain one; between equals the earlier one stays.
bool moreSpecific(const Candidate& a, const Candidate& b) {
    // A longer path wins whatever the domains are: a pair under "/a/b" (4) beats one under "/"
    // (1).
    if (a.pathLength != b.pathLength) return a.pathLength > b.pathLength;
    if (a.domainLength != b.domainLength) return a.domainLength > b.domainLength;
    // False for two host-only or two domain cookies, so the candidate already in the slot, which
    // is earlier in file order, keeps it.
    return a.hostOnly && !b.hostOnly;
}

// Longest path first, then file order.
bool sentBefore(const Candidate& a, const Candidate& b) {
    // cookieIndex and pairIndex together are unique per candidate, so no two candidates compare
    // equal and the instability of std::sort cannot change the line.
    if (a.pathLength != b.pathLength) return a.pathLength > b.pathLength;
    if (a.cookieIndex != b.cookieIndex) return a.cookieIndex < b.cookieIndex;
    return a.pairIndex < b.pairIndex;
}

int domainLength(const Cookie& cookie) {
    const StringBuffer& domain = cookie.getDomain();
    // The leading dot is not counted, so ".example.com" and "example.com" both rank as 11.
    return domain.beginsWith(".") ? domain.getSize() - 1 : domain.getSize();
}

}  // namespace

void CookieJar::getCookieHeader(const char* host, const char* path, bool tls, StringBuffer& out) const {
    out.clear();
    std::vector<Candidate> chosen;
    std::unordered_map<std::string, size_t> chosenByName;
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; i < m_cookies.getCount(); ++i) {
        const Cookie* cookie = static_cast<const Cookie*>(m_cookies.elementAt(i));
        // Skips cookies that fail matches() for this host and path now, and secure cookies when
        // the request is not over TLS.
        if (cookie == nullptr || !cookie->matches(host, path) || (cookie->getSecure() && !tls)) continue;
        // Stops at the first index whose name or value cannot be fetched, which is one past the
        // last pair.
        for (int p = 0; cookie->getPairName(p, name) && cookie->getPairValue(p, value); ++p) {
            // Drops pairs whose name or value could break the line or could not be kept in a file,
            // before they take part in ranking.
            if (!isStorableName(name.getString()) || !isSendableValue(value.getString())) continue;
            Candidate candidate{name.getString(), value.getString(), cookie->getPath().getSize(),
                                domainLength(*cookie), cookie->getHostOnly(), i, p};
            // The map holds each name's slot in `chosen`. Names are compared exactly, with case
            // counting. A repeated name leaves the map unchanged and points to the earlier choice.
            auto [slot, fresh] = chosenByName.emplace(candidate.name, chosen.size());
            if (fresh) {
                chosen.push_back(std::move(candidate));
            } else if (moreSpecific(candidate, chosen[slot->second])) {
                // The replacement keeps the slot, so `chosenByName` stays valid; the final order
                // comes from the sort.
                chosen[slot->second] = std::move(candidate);
            }
        }
    }
    std::sort(chosen.begin(), chosen.end(), sentBefore);
    for (const Candidate& candidate : chosen) {
        // "; " goes only between entries, giving "a=1; b=2". With no matches `out` stays empty.
        if (out.getSize() > 0) out.append("; ");
        out.append(candidate.name.c_str());
        out.appendChar('=');
        out.append(candidate.value.c_str());
    }
}

bool CookieJar::isIpAddress(const char* host) {
    unsigned char address[16];
    // inet_pton returns 1 only for a complete literal, and the 16 bytes fit an IPv6 address. A
    // bracketed "[::1]" or an address with a port is not recognised.
    return host != nullptr &&
           (inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1);
}

bool CookieJar::isStorableName(const char* name) {
    if (name == nullptr) return false;
    unsigned char first = static_cast<unsigned char>(name[0]);
    // An empty name fails here because its first byte is the terminator.
    if (!(std::isalpha(first) || first == '_')) return false;
    for (const char* p = name + 1; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    }
    return true;
}

bool CookieJar::isSendableValue(const char* value) {
    if (value == nullptr) return false;
    for (const char* p = value; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // An empty value passes, and so do bytes of 0x80 and above.
        if (c < 0x20 || c == 0x7F || c == ';') return false;
    }
    return true;
}

bool CookieJar::cookieFileName(const char* domain, StringBuffer& out) {
    out.clear();
    StringBuffer name(domain != nullptr ? domain : "");
    headertext::trimBlanks(name);
    name.toLowerCase();
    // Only one leading dot is removed; any further dot fails the label check below.
    if (name.beginsWith(".")) name.removeRange(0, 1);
    if (name.getSize() == 0) return false;
    StringBuffer base;
    if (isIpAddress(name.getString())) {
        // A ':' would fail the label check anyway; the early return covers both.
        if (name.containsChar(':')) return false;  // no file name for IPv6 addresses
        base.setBuffer(name);
    } else {
        getBaseDomain(name, base);
    }
    if (base.getSize() == 0) return false;
    // Every label non-empty and of [a-z0-9-]: no separator, "." or ".." can reach the path.
    bool labelStart = true;
    // labelStart is true at the start and after each dot. A dot seen while it is true means an
    // empty label, as in "a..b"; a true value after the loop means a trailing dot.
    for (int i = 0; i < base.getSize(); ++i) {
        char c = base.charAt(i);
        if (c == '.') {
            if (labelStart) return false;
            labelStart = true;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
        labelStart = false;
    }
    if (labelStart) return false;
    base.replaceChar('.', '_');
    out.setBuffer(base);
    out.append(".xml");
    return true;
}

bool CookieJar::cookieFilePath(const char* directory, const char* domain, StringBuffer& out) {
    StringBuffer name;
    if (directory == nullptr || *directory == '\0' || !cookieFileName(domain, name)) return false;
    // `out` is appended to, not cleared. On a false return nothing has been appended.
    out.append(directory);
    char last = out.lastChar();
    if (last != '/' && last != '\\') out.appendChar('/');
    out.appendBuffer(name);
    return true;
}
