// ClsCache2.cpp: the component disk cache. No root can be set yet, so there is no entry to update.
#include "http/ClsCache2.h"

bool ClsCache2::updateExpiration(const char* key, double oleExpiry, LogBase& log) {
    (void)key;
    (void)oleExpiry;
    (void)log;
    return false;
}
