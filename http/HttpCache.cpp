// HttpCache.cpp: the DNS entries of the bucket-file cache. No root can be set yet, so there are
// no entries and nothing is recorded.
#include "http/HttpCache.h"

bool HttpCache::lookupDnsEntry(const char* host, bool& marked) const {
    (void)host;
    marked = false;
    return false;
}

void HttpCache::setDnsMark(const char* host, bool marked) {
    (void)host;
    (void)marked;
}
