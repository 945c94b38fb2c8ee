// ErrorLog.h: the tree behind Logger: nested contexts with entries below them.
//
// The stack of open contexts starts with the root context "TolvaneLog", which is never popped;
// new entries go to the innermost open context. The stack does not own its nodes: the root owns
// the whole tree through its children.
#pragma once

#include "core/ExtPtrArray.h"

class LogEntry2;
class StringBuffer;

class ErrorLog {
public:
    static constexpr const char* kRootName = "TolvaneLog";

    ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    virtual ~ErrorLog();

    void clear();
    bool enterContext(const char* name);
    void leaveContext();
    // A null text adds nothing.
    bool addError(const char* text);
    bool addInfo(const char* text);
    bool addRaw(const char* text);
    // False, adding nothing, when the cleaned name is empty or the value is null.
    bool addNameValue(const char* name, const char* value);
    bool addNameInt(const char* name, int value);

    // Each appends the rendering of the whole tree to `out`.
    void writeXml(StringBuffer& out) const;
    void writeHtml(StringBuffer& out) const;
    void writeText(StringBuffer& out) const;

private:
    void pushNewRoot();
    LogEntry2* root() const;
    LogEntry2* innermost() const;
    bool addToInnermost(LogEntry2* entry);

    ExtPtrArray m_stack;
};
