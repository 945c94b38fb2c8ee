// HttpClientCookies.cpp: the cookie-file hooks of the HTTP client: the Cookie line of a request
// and the saving of a response's cookies.
//
// A received cookie is saved only when its domain domain-matches the host that sent it and is
// not a public suffix (RFC 6265 section 5.3, the public suffix list through libpsl); a cookie
// from an IP address is host-only, and one without a Path takes the default path of the request
// that set it. Cookies go only to the cookie directory the caller set.
#include <libpsl.h>

#include <memory>
#include <string>
#include <string_view>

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

// RFC 6265 section 5.1.4: the request path up to, not including, its last '/', or "/" when that
// leaves nothing. The query and fragment are no part of it.
void defaultPath(const char* requestPath, StringBuffer& out) {
    std::string_view path(requestPath != nullptr ? requestPath : "");
    path = path.substr(0, path.find_first_of("?#"));
    const size_t last = path.rfind('/');
    if (path.empty() || path.front() != '/' || last == 0) {
        out.setString("/");
    } else {
        out.setString(std::string(path.substr(0, last)).c_str());
    }
}

// RFC 6265 section 5.2.4: a cookie without a Path, or with one that does not begin with '/',
// takes the default path of the request that set it.
void settleCookiePath(Cookie& cookie, const char* requestPath) {
    if (cookie.getPath().beginsWith("/")) return;
    StringBuffer path;
    defaultPath(requestPath, path);
    cookie.setPath(path.getString());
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

bool HttpClient::saveResponseCookies(HttpControl& control, HttpResult& result, const char* host, const char* path,
                                     LogBase& log) {
    (void)log;
    if (control.cookieDir.getSize() == 0 || !control.saveCookies || host == nullptr) return false;
    if (!result.header.getFields().hasField("Set-Cookie")) return false;
    ExtPtrArray cookies;
    result.header.getCookies(cookies, host);
    CookieMgr manager;
    for (int i = 0; i < cookies.getCount(); ++i) {
        Cookie* cookie = static_cast<Cookie*>(cookies.elementAt(i));
        if (cookie != nullptr && acceptCookie(*cookie, host)) {
            settleCookiePath(*cookie, path);
            manager.saveCookie(control.cookieDir.getString(), *cookie);
        }
    }
    cookies.deleteAllObjects();
    return true;
}
