// UrlParts.h: the pieces of a URL as parseUrl hands them out.
//
// The HTTP connection opens its socket from host and port, sends path and query, and answers an
// authentication challenge with user and password; the cookie code matches on host and path.
#pragma once

#include "core/StringBuffer.h"

struct UrlParts {
    StringBuffer scheme;    // "http", "https", "file" or "ftp"; empty for any other text
    StringBuffer host;      // ASCII lower-cased
    int port = 80;
    StringBuffer user;      // percent-decoded
    StringBuffer password;  // percent-decoded
    StringBuffer path;      // "/" when the URL has none
    StringBuffer query;     // without its "?"
    StringBuffer fragment;  // without its "#"
    bool portValid = true;  // false when a port was written but is not a number from 1 to 65535
};
