// HttpClientCookies.cpp: the cookie-file hooks of the HTTP client: the Cookie line of a request
// and the saving of a response's cookies.
//
// A received cookie is saved only when its domain domain-matches the host that sent it and is
// not a public suffix (RFC 6265 section 5.3, the public suffix list through libpsl); a cookie
// from an IP address is host-only. Cookies go only to the cookie directory the caller set.
#include <libpsl.h>

#include <memory>

#include "core/ExtPtrArray.h"
#include "core/LogBase.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/CookieMgr.h"
#include "http/HeaderText.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"

namespace {

const psl_ctx_t* publicSuffixes() {
    // The system's list when there is one, else the list built into libpsl; loaded once.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    return list;
}

// Decides whether a received cookie may be kept, and makes it host-only where it must be.
bool acceptCookie(Cookie& cookie, const char* host) {
    StringBuffer domain(cookie.getDomain());
    headertext::trimBlanks(domain);
    domain.toLowerCase();
    if (domain.beginsWith(".")) domain.removeRange(0, 1);
    StringBuffer lowerHost(host);
    lowerHost.toLowerCase();
    if (domain.getSize() == 0) return false;
    if (CookieJar::isIpAddress(lowerHost.getString()) || cookie.getHostOnly()) {
        if (!domain.equals(lowerHost.getString())) return false;
        cookie.setDomain(lowerHost.getString());
        cookie.setHostOnly(true);
        return true;
    }
    const psl_ctx_t* list = publicSuffixes();
    if (list != nullptr && psl_is_public_suffix2(list, domain.getString(), PSL_TYPE_ANY)) {
        // A public suffix is accepted only from that very host, and then for it alone.
        if (!domain.equals(lowerHost.getString())) return false;
        cookie.setDomain(lowerHost.getString());
        cookie.setHostOnly(true);
        return true;
    }
    cookie.setDomain(domain.getString());
    // Expiry plays no part here: an expired cookie is how a server deletes one.
    return cookie.domainMatches(lowerHost.getString());
}

}  // namespace

void HttpClient::cookieLineFor(HttpControl& control, const char* host, const char* path, bool tls, StringBuffer& out) {
    out.clear();
    if (control.cookieDir.getSize() == 0 || !control.sendCookies) return;
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(control.cookieDir.getString(), host, path));
    if (!jar) return;
    jar->getCookieHeader(host, path, tls, out);
    headertext::trimBlanks(out);
}

bool HttpClient::saveResponseCookies(HttpControl& control, HttpResult& result, const char* host, LogBase& log) {
    (void)log;
    if (control.cookieDir.getSize() == 0 || !control.saveCookies || host == nullptr) return false;
    if (!result.header.getFields().hasField("Set-Cookie")) return false;
    ExtPtrArray cookies;
    result.header.getCookies(cookies, host);
    CookieMgr manager;
    for (int i = 0; i < cookies.getCount(); ++i) {
        Cookie* cookie = static_cast<Cookie*>(cookies.elementAt(i));
        if (cookie != nullptr && acceptCookie(*cookie, host)) {
            manager.saveCookie(control.cookieDir.getString(), *cookie);
        }
    }
    cookies.deleteAllObjects();
    return true;
}
