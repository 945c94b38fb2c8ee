// RkCrypt2.cpp: each operation wraps its narrow texts in XStrings for the owned ClsCrypt.
#include "compression/RkCrypt2.h"

RkCrypt2::RkCrypt2() : m_crypt(new ClsCrypt()) {}

RkCrypt2::~RkCrypt2() { delete m_crypt; }

bool RkCrypt2::compressString(const char* text, RkString& out) {
    XString plain;
    plain.setAnsiOrUtf8(text, m_utf8);
    XString encoded;
    m_crypt->compressString(plain, encoded);
    // The encoded text is ASCII in every mode, so either form of `out` takes it unchanged.
    out.setString(encoded.getUtf8());
    return true;
}

bool RkCrypt2::decompressString(const char* encoded, RkString& out) {
    XString text;
    text.setAnsi(encoded);
    XString plain;
    bool ok = m_crypt->decompressString(text, plain);
    out.setString(out.isUtf8Mode() ? plain.getUtf8() : plain.getAnsi());
    return ok;
}

void RkCrypt2::setAlgorithm(const char* name) { m_crypt->setAlgorithm(name); }
