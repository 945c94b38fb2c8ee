// Logger.h: the recording log that components keep of their last operation.
//
// Entries form a tree of nested contexts (ErrorLog) that renders as XML, HTML or indented text.
// Public component operations clear it first, so it holds what the last operation did.
#pragma once

#include "core/ErrorLog.h"
#include "core/LogBase.h"

class Logger : public LogBase {
public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    ~Logger() override;

    // Each replaces the content of `out` with the rendering of the whole tree.
    void getXml(StringBuffer& out) override;
    void getHtml(StringBuffer& out) override;
    void getText(StringBuffer& out) override;

    bool logError(const char* text) override;
    bool logInfo(const char* text) override;
    bool logRaw(const char* text) override;
    bool clearLog() override;
    bool enterContext(const char* name, int flag) override;
    bool leaveContext() override;
    bool logData(const char* name, const char* value) override;
    bool logDataInt(const char* name, int value) override;
    void logTickCount(const char* name) override;
    // Writes the XML rendering as the whole file at `path`; nothing about the write is logged.
    bool saveXml(const char* ignored, const char* path) override;

private:
    ErrorLog m_log;
};
