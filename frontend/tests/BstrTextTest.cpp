// BstrTextTest.cpp: text crossing the component interface keeps every UTF-16 unit.
#include <gtest/gtest.h>

#include "frontend/BstrText.h"
#include "frontend/tests/QStringPrinter.h"

// Covers a null QString, plain ASCII, non-ASCII text, characters outside the Basic Multilingual
// Plane and a zero unit inside the text.
TEST(BstrTextTest, RoundTripKeepsEveryUnit) {
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("Die alte Br\u00fccke \u2014 \u041c\u043e\u0441\u0442"),
        QString::fromUtf8("clef \xF0\x9D\x84\x9E and emoji \xF0\x9F\x8C\xB9"),  // surrogate pairs
        QString::fromUtf16(u"zero\0inside", 11),
    };
    for (const QString& text : texts) {
        BstrText bstr(text);
        ASSERT_NE(bstr.get(), nullptr);
        // Length is counted in UTF-16 units: each surrogate pair adds 2, and the embedded zero
        // does not cut the 11-unit string short.
        EXPECT_EQ(SysStringLen(bstr.get()), static_cast<uint32_t>(text.size()));
        EXPECT_EQ(bstr.get()[text.size()], u'\0');
        EXPECT_EQ(bstr.text(), text);
    }
}

// out() must free what was held and leave the slot null, so the component can write there without
// leaking the old string.
TEST(BstrTextTest, NullReadsAsEmptyAndOutReplacesWhatWasHeld) {
    EXPECT_TRUE(BstrText::toQString(nullptr).isEmpty());
    BstrText result(QStringLiteral("old"));
    BSTR* slot = result.out();  // frees "old"
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(u"new");
    EXPECT_EQ(result.text(), QStringLiteral("new"));
}
