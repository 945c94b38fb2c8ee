// ClsBase.h: the base of the public components (crypt, HTTP, cache, HTML-to-XML, XML).
//
// Each component owns a Logger in which its public operations record their last run; the
// component clears it at the start of each such operation.
#pragma once

#include "core/Logger.h"

class ClsBase {
public:
    ClsBase() = default;
    ClsBase(const ClsBase&) = delete;
    ClsBase& operator=(const ClsBase&) = delete;
    virtual ~ClsBase();

    Logger& getLog() { return m_log; }
    const Logger& getLog() const { return m_log; }

protected:
    Logger m_log;
};
