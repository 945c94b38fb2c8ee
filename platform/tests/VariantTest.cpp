// VariantTest.cpp: clearing, copying and coercing VARIANTs between numbers and text.
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The explicit length keeps embedded U+0000 units, as in the "5\0" "5" case.
BSTR bstr(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size())); }

// Reads by SysStringLen rather than up to the first null, and treats a null BSTR as empty text.
std::u16string textOf(BSTR text) { return std::u16string(text ? text : u"", SysStringLen(text)); }

// The returned VARIANT owns its BSTR, and callers release it with VariantClear.
VARIANT textVariant(const std::u16string& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = bstr(text);
    return value;
}

VARIANT longVariant(LONG number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

// value is checked only when result succeeds; it is read from iVal for VT_I2 and from lVal
// otherwise.
struct TextToNumber {
    std::u16string text;
    VARTYPE type;
    HRESULT result;
    LONG value;
};

TEST(Variant, TextBecomesANumberOrSaysWhyNot) {
    // Fractions round to the nearest integer and ties go to the even neighbour (2.5→2, 3.5→4,
    // -2.5→-2, -0.7→-1). Surrounding blanks are accepted, but empty text, a lone sign or point,
    // and any other stray character are mismatches.
    const TextToNumber kCases[] = {
        {u"5", VT_I4, S_OK, 5},
        {u"  -42\t", VT_I4, S_OK, -42},
        {u"+7", VT_I4, S_OK, 7},
        {u"2147483647", VT_I4, S_OK, 2147483647},
        {u"-2147483648", VT_I4, S_OK, INT32_MIN},
        {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
        {u"99999999999999999999999", VT_I4, DISP_E_OVERFLOW, 0},
        {u"32767", VT_I2, S_OK, 32767},
        {u"32768", VT_I2, DISP_E_OVERFLOW, 0},
        {u"-32769", VT_I2, DISP_E_OVERFLOW, 0},
        {u"2.5", VT_I4, S_OK, 2},
        {u"3.5", VT_I4, S_OK, 4},
        {u"2.51", VT_I4, S_OK, 3},
        {u"-2.5", VT_I4, S_OK, -2},
        {u"-0.7", VT_I4, S_OK, -1},
        {u".5", VT_I4, S_OK, 0},
        {u"7.", VT_I4, S_OK, 7},
        {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"   ", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"5x", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"1 2", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"-", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u".", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"\uFF15", VT_I4, DISP_E_TYPEMISMATCH, 0},  // a full-width digit is not a decimal digit here
        {std::u16string(u"5\0" u"5", 3), VT_I4, DISP_E_TYPEMISMATCH, 0},
    };
    for (const TextToNumber& c : kCases) {
        VARIANT source = textVariant(c.text);
        // The target starts as VT_I4 -1, so a failed change that still touched it is detectable.
        VARIANT target = longVariant(-1);
        HRESULT hr = VariantChangeType(&target, &source, 0, c.type);
        // Narrows each UTF-16 unit to char only for the failure message.
        EXPECT_EQ(hr, c.result) << std::string(c.text.begin(), c.text.end());
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(target.vt, c.type);
            EXPECT_EQ(c.type == VT_I2 ? target.iVal : target.lVal, c.value);
        } else {
            EXPECT_EQ(target.vt, VT_I4) << "a failed change leaves the target";
            EXPECT_EQ(target.lVal, -1);
        }
        VariantClear(&source);
    }
}

TEST(Variant, NumbersBecomeDecimalText) {
    const std::pair<LONG, std::u16string> kCases[] = {
        {0, u"0"}, {42, u"42"}, {-7, u"-7"}, {INT32_MIN, u"-2147483648"}, {INT32_MAX, u"2147483647"}};
    for (const auto& [number, text] : kCases) {
        VARIANT source = longVariant(number);
        VARIANT target;
        VariantInit(&target);
        ASSERT_EQ(VariantChangeType(&target, &source, 0, VT_BSTR), S_OK);
        EXPECT_EQ(target.vt, VT_BSTR);
        EXPECT_EQ(textOf(target.bstrVal), text);
        VariantClear(&target);
    }
    VARIANT shortValue;
    VariantInit(&shortValue);
    shortValue.vt = VT_I2;
    shortValue.iVal = -300;
    // Source and target are the same variant, so the change must read the short before replacing
    // it with text.
    ASSERT_EQ(VariantChangeType(&shortValue, &shortValue, 0, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(shortValue.bstrVal), u"-300");
    VariantClear(&shortValue);
}

TEST(Variant, EmptyNullAndNarrowing) {
    VARIANT empty;
    VariantInit(&empty);
    VARIANT target;
    VariantInit(&target);
    // VT_EMPTY becomes 0 or an empty, non-null BSTR. VT_NULL converts to neither.
    ASSERT_EQ(VariantChangeType(&target, &empty, 0, VT_I4), S_OK);
    EXPECT_EQ(target.lVal, 0);
    ASSERT_EQ(VariantChangeType(&target, &empty, 0, VT_BSTR), S_OK);
    ASSERT_NE(target.bstrVal, nullptr) << "empty text, not a null BSTR";
    EXPECT_EQ(SysStringLen(target.bstrVal), 0u);
    VariantClear(&target);

    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&target, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&target, &null, 0, VT_BSTR), DISP_E_TYPEMISMATCH);

    VARIANT big = longVariant(40000);
    // 40000 is above the short range, while -32768 is the lowest short and fits.
    EXPECT_EQ(VariantChangeType(&target, &big, 0, VT_I2), DISP_E_OVERFLOW);
    VARIANT small = longVariant(-32768);
    ASSERT_EQ(VariantChangeType(&target, &small, 0, VT_I2), S_OK);
    EXPECT_EQ(target.iVal, -32768);
    // A date target is refused as a bad type rather than as a mismatch.
    EXPECT_EQ(VariantChangeType(&target, &small, 0, 7 /* a date */), DISP_E_BADVARTYPE);
}

TEST(Variant, ByReferenceValuesAreReadThrough) {
    LONG number = 17;
    BSTR text = bstr(u"23");
    VARIANT inner = longVariant(5);
    VARIANT byLong, byText, byVariant, target;
    VariantInit(&byLong);
    VariantInit(&byText);
    VariantInit(&byVariant);
    VariantInit(&target);
    // Each by-reference variant points at storage owned by the test, and conversion reads through
    // the pointer, including into a nested VARIANT.
    byLong.vt = VT_BYREF | VT_I4;
    byLong.plVal = &number;
    byText.vt = VT_BYREF | VT_BSTR;
    byText.pbstrVal = &text;
    byVariant.vt = VT_BYREF | VT_VARIANT;
    byVariant.pvarVal = &inner;

    ASSERT_EQ(VariantChangeType(&target, &byLong, 0, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(target.bstrVal), u"17");
    ASSERT_EQ(VariantChangeType(&target, &byText, 0, VT_I4), S_OK);
    EXPECT_EQ(target.lVal, 23);
    ASSERT_EQ(VariantChangeType(&target, &byVariant, 0, VT_I2), S_OK);
    EXPECT_EQ(target.iVal, 5);

    VARIANT nowhere;
    VariantInit(&nowhere);
    nowhere.vt = VT_BYREF | VT_I4;
    // A by-reference type with a null pointer reports E_INVALIDARG.
    EXPECT_EQ(VariantChangeType(&target, &nowhere, 0, VT_I4), E_INVALIDARG);

    // Clearing a reference frees nothing: the BSTR still belongs to its owner.
    ASSERT_EQ(VariantClear(&byText), S_OK);
    EXPECT_EQ(textOf(text), u"23");
    // The test frees its own BSTR because clearing the reference did not.
    SysFreeString(text);
}

TEST(Variant, CopyOwnsItsOwnText) {
    VARIANT source = textVariant(std::u16string(u"a\0b", 3));
    VARIANT copy = longVariant(1);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    // A different pointer shows a fresh allocation, and the length-based comparison shows the
    // embedded null survived.
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(textOf(copy.bstrVal), std::u16string(u"a\0b", 3));
    VariantClear(&source);
    EXPECT_EQ(textOf(copy.bstrVal), std::u16string(u"a\0b", 3));
    // Copying over a text frees the old one (the leak checker would see it otherwise).
    VARIANT other = textVariant(u"other");
    ASSERT_EQ(VariantCopy(&copy, &other), S_OK);
    EXPECT_EQ(textOf(copy.bstrVal), u"other");
    VariantClear(&other);
    VariantClear(&copy);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    VARIANT strange;
    VariantInit(&strange);
    // An unknown type makes both clear and copy report DISP_E_BADVARTYPE.
    strange.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&strange), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &strange), DISP_E_BADVARTYPE);
}

}  // namespace
