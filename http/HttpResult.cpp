// HttpResult.cpp: resetting the outcome record before a fetch.
#include "http/HttpResult.h"

void HttpResult::clear() {
    redirected = false;
    cachedRedirectFailed = false;
    notWritable = false;
    droppedUnanswered = false;
    fromCache = false;
    cacheState = 0;
    redirectUrl.clear();
    finalUrl.clear();
    header.clear();
}
