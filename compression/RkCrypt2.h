// RkCrypt2.h: the narrow-string facade over the crypt component.
//
// The control keeps its account names and the stop-word list keeps its words through this
// facade: plain char texts in, RkString values out, with the crypt component's default settings.
#pragma once

#include "compression/ClsCrypt.h"
#include "core/RkObject.h"
#include "core/RkString.h"

class RkCrypt2 : public RkObject {
public:
    RkCrypt2();
    RkCrypt2(const RkCrypt2&) = delete;
    RkCrypt2& operator=(const RkCrypt2&) = delete;
    ~RkCrypt2() override;

    // Whether the texts handed to compressString are UTF-8 (else ANSI); false by default.
    void setUtf8(bool utf8) { m_utf8 = utf8; }
    bool isUtf8() const { return m_utf8; }

    // `out` receives the compressed-string text of `text`; always true.
    bool compressString(const char* text, RkString& out);
    // `out` receives the text in the form its own mode takes (ANSI or UTF-8). The result is the
    // crypt component's: false, with `out` empty, when `encoded` is not a compressed-string text.
    bool decompressString(const char* encoded, RkString& out);
    void setAlgorithm(const char* name);

private:
    ClsCrypt* m_crypt;
    bool m_utf8 = false;
};
