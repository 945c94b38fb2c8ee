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
// "https://" (any case), names a host and has no unusable port.
bool parseHttpUrl(const char* url, UrlParts& parts);

// `host` receives the URL's host as parseUrl gives it. False only for a null URL.
bool getUrlHost(const char* url, StringBuffer& host);

// The key the HTTP cache files an entry under: the URL without any user name and password (all
// of the authority up to its last '@'), so that no credentials are written into cache files.
void urlCacheKey(const char* url, StringBuffer& out);
