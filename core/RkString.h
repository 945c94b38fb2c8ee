// RkString.h: a string facade over an owned XString whose narrow texts are ANSI (mode 0, the
// default) or UTF-8 (mode 1).
#pragma once

#include "core/RkObject.h"
#include "core/XString.h"

class RkString : public RkObject {
public:
    RkString();
    RkString(const RkString&) = delete;
    RkString& operator=(const RkString&) = delete;
    ~RkString() override;

    void setUtf8Mode(bool utf8) { m_utf8Mode = utf8; }
    bool isUtf8Mode() const { return m_utf8Mode; }

    void setString(const char* text);
    const char* getString();
    bool append(const char* text);
    bool equalsIgnoreCase(const char* text);

private:
    XString* m_value;
    bool m_utf8Mode = false;
};
