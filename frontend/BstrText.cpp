// BstrText.cpp: QString <-> BSTR, both UTF-16, copied by length so embedded zeros survive.
#include "frontend/BstrText.h"

BstrText::BstrText(const QString& text)
    : m_bstr(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), static_cast<uint32_t>(text.size()))) {}

BstrText::~BstrText() { SysFreeString(m_bstr); }

BSTR* BstrText::out() {
    SysFreeString(m_bstr);
    m_bstr = nullptr;
    return &m_bstr;
}

QString BstrText::toQString(BSTR bstr) {
    if (bstr == nullptr) return QString();
    return QString(reinterpret_cast<const QChar*>(bstr), static_cast<qsizetype>(SysStringLen(bstr)));
}
