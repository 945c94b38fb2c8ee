// UrlHelpers.h: the URL functions of the HTTP client.
//
// The connection takes URLs apart with parseUrl (parseHttpUrl on the road that fetches pages),
// the cookie code asks for a host's registrable domain, and the cache keys its entries with
// urlCacheKey. None of them fails on odd text: they return what they can read.
#pragma once

#include "http/UrlParts.h"

class StringBuffer;

// `out` receives the registrable domain of `host` ("www.example.co.uk" gives "example.co.uk")
// from a fixed list of generic and country rules; a port or query glued to the host is cut off.
void getBaseDomain(const StringBuffer& host, StringBuffer& out);

// Fills `parts` from the URL. Known schemes (http, https, file, ftp; any case) are stripped and
// set the default port; backslashes count as slashes. False only for a null URL.
bool parseUrl(const char* url, UrlParts& parts);

// parseUrl for URLs that the client will fetch: false unless the URL begins with "http://" or
// "https://" (any case), has no unusable port, and names a host that isConnectableHost accepts
// as the URL writes it (so nothing that parseUrl cuts off the host is silently dropped).
bool parseHttpUrl(const char* url, UrlParts& parts);

// A host the client may resolve and name in a request: ASCII letters, digits, '-', '.' and '_',
// where a host that reads as an IPv4 address at all must be a plain dotted quad ("127.0.0.1",
// not "127.1" or "0x7f.0.0.1").
bool isConnectableHost(const char* host);

// `out` receives the URL without the C0 control characters and spaces (bytes 0x00-0x20) at its
// two ends, which a URL typed, pasted or read from a list often carries; browsers drop them too.
// Nothing inside the URL changes. A null URL gives an empty one.
void stripUrlBlankEnds(const char* url, StringBuffer& out);

// `host` receives the URL's host as parseUrl gives it. False only for a null URL.
bool getUrlHost(const char* url, StringBuffer& host);

// The key the HTTP cache files an entry under: the URL without any user name and password (all
// of the authority up to its last '@'), so that no credentials are written into cache files.
void urlCacheKey(const char* url, StringBuffer& out);
