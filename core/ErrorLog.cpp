// ErrorLog.cpp: the context stack and entry building behind Logger (see ErrorLog.h).
#include "core/ErrorLog.h"

#include <cstdio>

#include "core/LogEntry2.h"
#include "core/StringBuffer.h"

ErrorLog::ErrorLog() { pushNewRoot(); }

ErrorLog::~ErrorLog() {
    LogEntry2* top = root();
    m_stack.removeAll();
    delete top;
}

void ErrorLog::pushNewRoot() {
    auto* top = new LogEntry2();
    top->setContext(kRootName);
    if (m_stack.append(top) == 0) delete top;
}

LogEntry2* ErrorLog::root() const { return static_cast<LogEntry2*>(m_stack.elementAt(0)); }

LogEntry2* ErrorLog::innermost() const { return static_cast<LogEntry2*>(m_stack.lastElement()); }

bool ErrorLog::addToInnermost(LogEntry2* entry) {
    LogEntry2* context = innermost();
    if (!context) {
        delete entry;
        return false;
    }
    return context->addChild(entry);
}

void ErrorLog::clear() {
    // The stack only borrows its nodes; deleting the root releases everything below it.
    LogEntry2* top = root();
    m_stack.removeAll();
    delete top;
    pushNewRoot();
}

bool ErrorLog::enterContext(const char* name) {
    auto* context = new LogEntry2();
    context->setContext(name);
    if (!addToInnermost(context)) return false;
    // The node already belongs to the tree; if it cannot be pushed, entries keep going to the
    // enclosing context, which is still a place in the tree.
    return m_stack.append(context) != 0;
}

void ErrorLog::leaveContext() {
    if (m_stack.getCount() >= 2) m_stack.pop();
}

bool ErrorLog::addError(const char* text) {
    if (!text) return true;
    auto* entry = new LogEntry2();
    entry->setError(text);
    return addToInnermost(entry);
}

bool ErrorLog::addInfo(const char* text) {
    if (!text) return true;
    auto* entry = new LogEntry2();
    entry->setInfo(text);
    return addToInnermost(entry);
}

bool ErrorLog::addRaw(const char* text) {
    if (!text) return true;
    auto* entry = new LogEntry2();
    entry->setRaw(text);
    return addToInnermost(entry);
}

bool ErrorLog::addNameValue(const char* name, const char* value) {
    StringBuffer cleaned(name);
    cleaned.trim();
    // Names become element names in the XML form, where a blank would end the name.
    cleaned.replaceAll(" ", "_");
    if (cleaned.getSize() == 0 || !value) return false;
    auto* entry = new LogEntry2();
    entry->setNameValue(cleaned.getString(), value);
    return addToInnermost(entry);
}

bool ErrorLog::addNameInt(const char* name, int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return addNameValue(name, digits);
}

void ErrorLog::writeXml(StringBuffer& out) const {
    if (LogEntry2* top = root()) top->writeXml(out);
}

void ErrorLog::writeHtml(StringBuffer& out) const {
    if (LogEntry2* top = root()) top->writeHtml(out);
}

void ErrorLog::writeText(StringBuffer& out) const {
    if (LogEntry2* top = root()) top->writeText(out, 0);
}
