// CookieJar.h: the cookies of one registrable domain, as loaded from its cookie file, and the
// rules that name and place that file.
//
// The Cookie line is built from the cookies that match the request (RFC 6265), a secure cookie
// only over TLS. Of the cookies of one name it sends the most specific: the longest path, then
// the longest domain, then a host-only cookie before a domain cookie, and only then the first in
// file order. The line lists the chosen cookies longest path first, then in file order, each
// value exactly as it was received. A cookie file's name comes only from host labels made of
// [a-z0-9-], so no domain can lead the file out of the cookie directory; an IP address names its
// own file.
#pragma once

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"

class Cookie;

class CookieJar {
public:
    CookieJar() = default;
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;
    virtual ~CookieJar();

    // Takes ownership of the cookie.
    bool addCookie(Cookie* cookie);
    int getCount() const { return m_cookies.getCount(); }
    // Null outside 0 .. count-1.
    const Cookie* getCookieAt(int index) const;

    void getCookieHeader(const char* host, const char* path, bool tls, StringBuffer& out) const;

    // "<registrable domain with '_' for '.'>.xml", or the address's own name for an IP address;
    // false when the domain is empty, has no registrable domain or has a label outside
    // [a-z0-9-].
    static bool cookieFileName(const char* domain, StringBuffer& out);
    // Appends the directory, a "/" unless it ends with one, and the file name.
    static bool cookieFilePath(const char* directory, const char* domain, StringBuffer& out);
    // Whether the host is an IPv4 or IPv6 address literal.
    static bool isIpAddress(const char* host);
    // A cookie name that can be sent back (an HTTP token) and kept as an XML element name.
    static bool isStorableName(const char* name);
    // A value that can go into a Cookie line as it is (no control bytes, no ';').
    static bool isSendableValue(const char* value);

private:
    ExtPtrArray m_cookies;  // Cookie, owned
};
