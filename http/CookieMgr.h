// CookieMgr.h: loads and saves the per-domain XML cookie files of a cookie directory.
//
// A file holds a "cookies" root with one "cookie" element per domain, path and pair of flags:
// attribute "key" is domain "," path, "secure" ("yes" when set) and "hostOnly" ("yes" or "no")
// complete the element's identity, so a host-only or plain cookie stays one after a reload. An
// element without "hostOnly" may hold cookies of either kind: it loads as domain cookies.
//
// A saved cookie takes the names it carries out of the elements of its key and host-only flag,
// secure or not, and out of those of its key without "hostOnly"; its values go into the element
// of its key and flags, and elements left without pairs are dropped. The Cookie line sends the
// first cookie of each name in file order, so when one of the elements that gave up a name stands
// before the cookie's element (or the cookie has none yet), the cookie's element takes the place
// of the first of them: just before it when it keeps other pairs, in its stead when it is left
// empty. The cookie's element carries its other pairs along; every other element keeps its order.
// A new element with no such place goes at the end. A cookie that arrives expired removes the
// pairs of its names from every element of its key. Only names that are HTTP tokens and XML names
// are kept, a lifetime (Max-Age) is kept as the date it ends, and each file is written whole and
// renamed into place.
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
