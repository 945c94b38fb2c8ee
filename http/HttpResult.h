// HttpResult.h: the outcome of one fetch or request: the response head and what happened on the
// way (redirects, cache use, a connection that could not be written or was dropped unanswered).
#pragma once

#include "core/StringBuffer.h"
#include "http/HttpResponseHeader.h"

class HttpResult {
public:
    HttpResult() = default;
    HttpResult(const HttpResult&) = delete;
    HttpResult& operator=(const HttpResult&) = delete;
    virtual ~HttpResult() = default;

    // Flags and cache state 0, no redirect, no final URL, the head cleared.
    void clear();

    bool redirected = false;
    StringBuffer redirectUrl;
    // The URL whose response the result holds: the one asked for, or the last redirect target.
    StringBuffer finalUrl;
    bool cachedRedirectFailed = false;
    int cacheState = 0;
    bool fromCache = false;
    bool notWritable = false;
    // The server ended a kept connection that the request was sent on before any byte of an
    // answer came: it had closed the connection as the request went out, so a GET may go again.
    bool droppedUnanswered = false;
    HttpResponseHeader header;
};
