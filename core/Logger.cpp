// Logger.cpp: LogBase bodies that forward to the entry tree (see Logger.h).
#include "core/Logger.h"

#include <cstdio>

#include "core/FileFunctions.h"
#include "core/StringBuffer.h"
#include "platform/Tick.h"

Logger::~Logger() = default;

void Logger::getXml(StringBuffer& out) {
    // The buffer is cleared first, so any earlier content of `out` is lost.
    out.clear();
    m_log.writeXml(out);
}

void Logger::getHtml(StringBuffer& out) {
    out.clear();
    m_log.writeHtml(out);
}

void Logger::getText(StringBuffer& out) {
    out.clear();
    m_log.writeText(out);
}

bool Logger::logError(const char* text) { return m_log.addError(text); }
bool Logger::logInfo(const char* text) { return m_log.addInfo(text); }
bool Logger::logRaw(const char* text) { return m_log.addRaw(text); }

bool Logger::clearLog() {
    m_log.clear();
    return true;
}

// The flag argument is not used.
bool Logger::enterContext(const char* name, int) { return m_log.enterContext(name); }

bool Logger::leaveContext() {
    // leaveContext always reports success here, whatever the tree does.
    m_log.leaveContext();
    return true;
}

bool Logger::logData(const char* name, const char* value) { return m_log.addNameValue(name, value); }

bool Logger::logDataInt(const char* name, int value) { return m_log.addNameInt(name, value); }

void Logger::logTickCount(const char* name) {
    char hex[16];
    // 16 chars hold the at most 8 hex digits of a 32-bit tick plus the NUL. The result of
    // addNameValue is discarded.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(platform::tickCount()));
    m_log.addNameValue(name, hex);
}

bool Logger::saveXml(const char*, const char* path) {
    // A fresh buffer is used, so no caller buffer is disturbed, and the first argument is not
    // used.
    StringBuffer xml;
    m_log.writeXml(xml);
    return writeWholeFileAnsi(path, xml.getString(), static_cast<uint32_t>(xml.getSize()), nullptr);
}
