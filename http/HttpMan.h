// HttpMan.h: the public HTTP component.
//
// A caller makes one for an operation, sets its time-outs or User-Agent, and then fetches a page
// as UTF-8 text (QuickGetHtml) or sends a prepared request (sendRequest). It owns its settings,
// its connection pool and the outcome of its last fetch; all end with it. Its log records the
// last operation.
#pragma once

#include "core/ClsBase.h"
#include "http/HttpConnPool.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"

class ClsHttpRequest;
class ClsHttpResponse;
class StringBuffer;

class HttpMan : public ClsBase {
public:
    HttpMan() = default;
    ~HttpMan() override = default;

    void setConnectTimeout(int seconds) { m_control.connectTimeout = seconds; }
    void setReadTimeout(int seconds) { m_control.readTimeout = seconds; }
    void setUserAgent(const char* text) { m_control.userAgent.setString(text); }

    // The page at the URL as UTF-8 text.
    bool QuickGetHtml(const char* url, StringBuffer& out);
    // A new response the caller deletes, or null when none was received.
    ClsHttpResponse* sendRequest(const char* domain, int port, bool ssl, ClsHttpRequest& request);

    HttpControl& getControl() { return m_control; }
    HttpConnPool& getPool() { return m_pool; }
    HttpResult& getLastResult() { return m_result; }

private:
    HttpControl m_control;
    HttpConnPool m_pool;
    HttpResult m_result;
};
