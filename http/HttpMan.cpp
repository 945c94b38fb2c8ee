// HttpMan.cpp: the component's two operations.
#include "http/HttpMan.h"

#include <new>

#include "http/ClsHttpRequest.h"
#include "http/ClsHttpResponse.h"

// The log and result are cleared first, so after the call they hold only this fetch; the log's
// context is left whether or not the fetch succeeded.
bool HttpMan::QuickGetHtml(const char* url, StringBuffer& out) {
    m_log.clearLog();
    m_log.enterContext("QuickGetHtml", 1);
    m_result.clear();
    bool fetched = m_pool.getText(url, m_control, out, m_result, m_log);
    m_log.leaveContext();
    return fetched;
}

ClsHttpResponse* HttpMan::sendRequest(const char* domain, int port, bool ssl, ClsHttpRequest& request) {
    // With nothrow, a failed allocation yields nullptr rather than an exception.
    auto* response = new (std::nothrow) ClsHttpResponse();
    if (response == nullptr) return nullptr;
    response->setDomain(domain);
    // The caller owns the response only on success; on failure it is deleted here and nullptr
    // returned.
    if (m_pool.request(m_control, domain, port, ssl, request.getRequest(), response->getResult(), response->getBody(),
                       m_log)) {
        return response;
    }
    delete response;
    return nullptr;
}
