// HttpCache.h: the bucket-file cache of HTTP responses, with its DNS entries.
//
// The connection asks it for a host's DNS mark and, once a root directory is set, looks up and
// stores responses in it. Until a root is set it holds nothing: every lookup misses and nothing
// is written, which is how the bookmarking component uses it.
#pragma once

#include "core/StringBuffer.h"

class HttpCache {
public:
    HttpCache() = default;
    HttpCache(const HttpCache&) = delete;
    HttpCache& operator=(const HttpCache&) = delete;
    virtual ~HttpCache() = default;

    int getRootCount() const { return 0; }
    bool hasRoot() const { return getRootCount() > 0; }

    // Whether a DNS entry exists for the host and whether it marks the host as invalid.
    bool lookupDnsEntry(const char* host, bool& marked) const;
    // Records that the host's name could (unmark) or could not (mark) be looked up.
    void setDnsMark(const char* host, bool marked);
};
