// CookieMgr.h: loads and saves the per-domain XML cookie files of a cookie directory.
//
// A file holds a "cookies" root with one "cookie" element per domain, path and pair of flags:
// attribute "key" is domain "," path, "secure" ("yes" when set) and "hostOnly" ("yes" or "no")
// complete the element's identity, so a host-only or plain cookie stays one after a reload. An
// element without "hostOnly" may hold cookies of either kind: it loads as domain cookies, and a
// cookie of either kind saved under its key takes the names it carries out of it, into the
// element of the cookie's key and flags; when there is none yet, the new one stands where the
// element without "hostOnly" stood, so the order of the file, and with it which cookie of a name
// is sent, stays. A cookie replaces the pair of its name in the elements of its key and
// host-only flag, secure or not; a cookie that arrives expired removes the pairs of its names
// from every element of its key. Only names that are HTTP tokens and XML names are kept, a
// lifetime (Max-Age) is kept as the date it ends, and each file is written whole and renamed
// into place.
#pragma once

class Cookie;
class CookieJar;

class CookieMgr {
public:
    CookieMgr() = default;
    virtual ~CookieMgr() = default;

    // The cookies of the host's cookie file (the caller deletes the jar), or null when there are
    // none.
    CookieJar* loadJar(const char* directory, const char* host, const char* path);
    // Adds or updates the cookie in its domain's file; false when it has no file name or the
    // file cannot be written.
    bool saveCookie(const char* directory, const Cookie& cookie);
};
