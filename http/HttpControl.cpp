// HttpControl.cpp: the defaults of the HTTP settings and the origin check of Basic credentials.
#include "http/HttpControl.h"

#include <strings.h>

namespace {
// Names this client to the servers it talks to; the address says where to read about it.
const char kDefaultUserAgent[] = "Tolvane/1.0.0 (+https://www.fenwold.example/crawler)";
}  // namespace

HttpControl::HttpControl()
    : userAgent(kDefaultUserAgent),
      accept("*/*"),
      connection("Keep-Alive"),
      acceptCharset("ISO-8859-1,utf-8;q=0.7,*;q=0.7"),
      acceptLanguage("en-us,en;q=0.5") {}

HttpControl::~HttpControl() = default;

uint32_t HttpControl::bodyLimit() const {
    if (maxContentLength == 0 || maxContentLength > kBodyCeiling) return kBodyCeiling;
    return maxContentLength;
}

void HttpControl::setCredentials(const char* user, const char* pass, const char* host, int port, bool tls) {
    login.setString(user);
    password.setString(pass);
    credentialsHost.setString(host);
    credentialsPort = port;
    credentialsTls = tls;
}

bool HttpControl::credentialsFor(const char* host, int port, bool tls) const {
    if (login.getSize() == 0 || password.getSize() == 0 || host == nullptr) return false;
    return credentialsTls == tls && credentialsPort == port && ::strcasecmp(credentialsHost.getString(), host) == 0;
}
