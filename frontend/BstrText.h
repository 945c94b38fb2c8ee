// BstrText.h: one BSTR owned by the window's side of the component interface.
//
// Arguments are made from a QString for the length of one call; results arrive through out()
// and are read back as a QString. Whatever the BSTR holds is freed when the object goes, so no
// string that crosses the interface is leaked or freed twice.
#pragma once

#include <QString>

#include "platform/com/Bstr.h"

class BstrText {
public:
    BstrText() = default;
    // A new BSTR holding the text's UTF-16 units (embedded zeros included).
    explicit BstrText(const QString& text);
    BstrText(const BstrText&) = delete;
    BstrText& operator=(const BstrText&) = delete;
    ~BstrText();

    BSTR get() const { return m_bstr; }
    // For an [out] BSTR: frees what is held and hands out the slot for the callee to fill.
    BSTR* out();
    // The held text; a null BSTR reads as empty.
    QString text() const { return toQString(m_bstr); }

    static QString toQString(BSTR bstr);

private:
    BSTR m_bstr = nullptr;
};
