// ClsHttpRequest.h: the request object a caller fills (path, header fields, form parameters)
// and hands to HttpMan::sendRequest.
#pragma once

#include "http/HttpRequest.h"

class ClsHttpRequest {
public:
    ClsHttpRequest() = default;
    ClsHttpRequest(const ClsHttpRequest&) = delete;
    ClsHttpRequest& operator=(const ClsHttpRequest&) = delete;
    virtual ~ClsHttpRequest() = default;

    // A POST whose parameters go in an application/x-www-form-urlencoded body.
    void usePostForm();
    void setPath(const char* path) { m_request.setPath(path); }
    // Adds the field at the end, replacing any of that name; false when it cannot go on the wire.
    bool addHeader(const char* name, const char* value) { return m_request.setHeader(name, value); }
    bool addParam(const char* name, const char* value) { return m_request.addParam(name, value); }
    bool generateRequestText(StringBuffer& out) { return m_request.buildRequestText(out, nullptr, nullptr); }

    HttpRequest& getRequest() { return m_request; }

private:
    HttpRequest m_request;
};
