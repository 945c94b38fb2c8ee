// LogBase.h: the log interface that every fallible operation of the library writes into.
//
// Operations record what they did and what went wrong here; the caller decides whether anything
// is kept (Logger records a tree, LogNull keeps nothing). The base bodies do nothing and report
// success, so a subclass overrides only what it records. The order of the virtual operations is
// fixed: components built against this interface rely on it.
#pragma once

class StringBuffer;

class LogBase {
public:
    virtual ~LogBase();

    // The renderings leave `out` untouched here; a recording log replaces its content.
    virtual void getXml(StringBuffer& out);
    virtual void getHtml(StringBuffer& out);
    virtual void getText(StringBuffer& out);

    virtual bool logError(const char* text);
    virtual bool logInfo(const char* text);
    virtual bool logRaw(const char* text);
    virtual bool clearLog();
    // `flag` is accepted for callers that pass one; no log uses it.
    virtual bool enterContext(const char* name, int flag);
    virtual bool leaveContext();
    virtual bool logData(const char* name, const char* value);
    virtual bool logDataInt(const char* name, int value);
    virtual void logTickCount(const char* name);
    // The first argument is accepted for callers that pass one and is not used; `path` is ANSI.
    virtual bool saveXml(const char* ignored, const char* path);
};
