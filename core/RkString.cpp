// RkString.cpp: each operation forwards to the XString form that the mode names.
#include "core/RkString.h"

RkString::RkString() : m_value(new XString()) {}

RkString::~RkString() { delete m_value; }

void RkString::setString(const char* text) { m_value->setAnsiOrUtf8(text, m_utf8Mode); }

const char* RkString::getString() { return m_utf8Mode ? m_value->getUtf8() : m_value->getAnsi(); }

bool RkString::append(const char* text) { return m_utf8Mode ? m_value->appendUtf8(text) : m_value->appendAnsi(text); }

bool RkString::equalsIgnoreCase(const char* text) {
    return m_utf8Mode ? m_value->equalsIgnoreCase(text) : m_value->equalsIgnoreCaseAnsi(text);
}
