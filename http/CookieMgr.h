// CookieMgr.h: loads and saves the per-domain XML cookie files of a cookie directory.
//
// A file holds a "cookies" root with one "cookie" element per domain, path, pair of flags and
// lifetime: attribute "key" is domain "," path, "secure" ("yes" when set), "hostOnly" ("yes" or
// "no") and "expire" (the date the lifetime ends, absent for a session cookie) complete the
// element's identity, so a host-only or plain cookie stays one after a reload and each cookie
// keeps its own lifetime. An element without "hostOnly" may hold cookies of either kind: it loads
// as domain cookies.
//
// A saved cookie takes the names it carries out of the elements of its key and host-only flag,
// whatever their secure flag and lifetime, and out of those of its key without "hostOnly"; its
// values go into the element of its identity where that element stands, or into a new element at
// the end. The order of the file carries no meaning: the Cookie line chooses among cookies of one
// name by their paths and domains. Elements left without pairs, and elements whose lifetime has
// ended, are dropped. A cookie that arrives expired removes the pairs of its names from every
// element of its key. Only names that are HTTP tokens and XML names are kept, a lifetime (Max-Age)
// is kept as the date it ends, and each file is written whole and renamed into place, under an
// advisory lock on the cookie directory that saves of other threads and processes wait for.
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
    // Adds or updates the cookie in its domain's file; false when it has no file name, another
    // save holds the directory's lock for too long, or the file cannot be written.
    bool saveCookie(const char* directory, const Cookie& cookie);
};
