// LogBase.cpp: the do-nothing bodies of the log interface (see LogBase.h).
#include "core/LogBase.h"

LogBase::~LogBase() = default;

void LogBase::getXml(StringBuffer&) {}
void LogBase::getHtml(StringBuffer&) {}
void LogBase::getText(StringBuffer&) {}

// Every log operation reports success without recording anything, so a caller that checks these
// results carries on.
bool LogBase::logError(const char*) { return true; }
bool LogBase::logInfo(const char*) { return true; }
bool LogBase::logRaw(const char*) { return true; }
bool LogBase::clearLog() { return true; }
bool LogBase::enterContext(const char*, int) { return true; }
bool LogBase::leaveContext() { return true; }
bool LogBase::logData(const char*, const char*) { return true; }
bool LogBase::logDataInt(const char*, int) { return true; }
// Nothing is timed or recorded here.
void LogBase::logTickCount(const char*) {}
bool LogBase::saveXml(const char*, const char*) { return true; }
