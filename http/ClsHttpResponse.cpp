// ClsHttpResponse.cpp: the cookies of a response.
#include "http/ClsHttpResponse.h"

#include <ctime>

#include "core/XString.h"
#include "http/Cookie.h"

// The array holds Cookie objects that this response owns, and they are deleted here.
ClsHttpResponse::~ClsHttpResponse() { m_cookies.deleteAllObjects(); }

void ClsHttpResponse::parseCookies() {
    // The flag is set before parsing, so a parse that yields nothing is not repeated on later
    // calls.
    if (m_cookiesParsed) return;
    m_cookiesParsed = true;
    // The host itself is the default domain, so a cookie without Domain is host-only.
    m_result.header.getCookies(m_cookies, m_domain.getSize() ? m_domain.getString() : nullptr);
}

int ClsHttpResponse::getCookieCount() {
    parseCookies();
    return m_cookies.getCount();
}

bool ClsHttpResponse::getCookieValue(const char* name, XString& out) {
    out.clear();
    parseCookies();
    if (name == nullptr || *name == '\0') return false;
    // Expiry is judged against the current clock; domain and path are not checked here.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (int i = 0; i < m_cookies.getCount(); ++i) {
        auto* cookie = static_cast<Cookie*>(m_cookies.elementAt(i));
        StringBuffer cookieName;
        // A cookie's first pair is taken as its name and value; cookies with no pair or an empty
        // name are skipped.
        if (cookie == nullptr || !cookie->getPairName(0, cookieName) || cookieName.getSize() == 0) continue;
        if (!cookieName.equalsIgnoreCase(name) || cookie->isExpired(now)) continue;
        StringBuffer value;
        cookie->getPairValue(0, value);
        out.setUtf8(value.getString());
        return true;
    }
    return false;
}
