// ClsHttpResponse.h: the response HttpMan::sendRequest hands back: status, head, body, and the
// cookies the response set, read on first demand.
#pragma once

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "http/HttpResult.h"

class XString;

class ClsHttpResponse {
public:
    ClsHttpResponse() = default;
    ClsHttpResponse(const ClsHttpResponse&) = delete;
    ClsHttpResponse& operator=(const ClsHttpResponse&) = delete;
    virtual ~ClsHttpResponse();

    // The host the request went to: cookies that name no Domain belong to it alone.
    void setDomain(const char* domain) { m_domain.setString(domain); }
    DataBuffer& getBody() { return m_body; }
    HttpResult& getResult() { return m_result; }
    int getStatusCode() const { return m_result.header.getStatusCode(); }

    // Turns the Set-Cookie and Set-Cookie2 fields into cookies, once.
    void parseCookies();
    int getCookieCount();
    // `out` receives the value of the first cookie of that name (ASCII case ignored) that has
    // not expired; false when there is none.
    bool getCookieValue(const char* name, XString& out);

private:
    HttpResult m_result;
    DataBuffer m_body;
    StringBuffer m_domain;
    bool m_cookiesParsed = false;
    ExtPtrArray m_cookies;
};
