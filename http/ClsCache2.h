// ClsCache2.h: the component disk cache of HTTP responses.
//
// The connection looks GET responses up in it and stores them once a root directory is set;
// until then it holds nothing, every lookup misses and nothing is written, which is how the
// bookmarking component uses it.
#pragma once

#include "core/ClsBase.h"

class LogBase;

class ClsCache2 : public ClsBase {
public:
    ClsCache2() = default;
    ~ClsCache2() override = default;

    int getRootCount() const { return 0; }
    bool hasRoot() const { return getRootCount() > 0; }

    // Rewrites the expiry of the entry stored under `key`; false when there is none.
    bool updateExpiration(const char* key, double oleExpiry, LogBase& log);
};
