// Variant.cpp: clearing, copying and coercing VARIANTs.
#include "platform/com/Variant.h"

#include <string>

namespace {

// Beyond this the exact value no longer matters: it overflows every target type.
constexpr int64_t kSaturation = int64_t(1) << 40;

// Lists the plain, non-reference types this layer accepts; VT_NULL and VT_ERROR pass here, but
// convert has no case for them, so they convert only to VT_EMPTY and give DISP_E_TYPEMISMATCH for
// every other target.
bool isKnownDirectType(VARTYPE type) {
    switch (type) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_BSTR:
        case VT_ERROR:
            return true;
        default:
            return false;
    }
}

// A by-reference type counts as known only when its base is I2, I4, BSTR or VARIANT; VariantClear
// and VariantCopy refuse anything else with DISP_E_BADVARTYPE before touching the value.
bool isKnownType(VARTYPE type) {
    if ((type & VT_BYREF) == 0) return isKnownDirectType(type);
    VARTYPE base = type & ~VT_BYREF;
    return base == VT_I2 || base == VT_I4 || base == VT_BSTR || base == VT_VARIANT;
}

// A view of `source` without the by-reference level; it shares the BSTR and owns nothing.
HRESULT readThrough(const VARIANT& source, VARIANT& view) {
    if ((source.vt & VT_BYREF) == 0) {
        // A plain value is copied bit for bit, so `view` holds the same BSTR pointer as `source`
        // and must never be cleared by the caller.
        view = source;
        return isKnownDirectType(source.vt) ? S_OK : DISP_E_BADVARTYPE;
    }
    // A by-reference value with a null pointer is refused before anything is dereferenced.
    if (source.byref == nullptr) return E_INVALIDARG;
    VariantInit(&view);
    switch (source.vt & ~VT_BYREF) {
        case VT_I2:
            view.vt = VT_I2;
            view.iVal = *source.piVal;
            return S_OK;
        case VT_I4:
            view.vt = VT_I4;
            view.lVal = *source.plVal;
            return S_OK;
        case VT_BSTR:
            view.vt = VT_BSTR;
            view.bstrVal = *source.pbstrVal;
            return S_OK;
        case VT_VARIANT:
            // A variant reference may point at a plain value only, never at another reference.
            if ((source.pvarVal->vt & VT_BYREF) != 0) return DISP_E_BADVARTYPE;
            // The recursion goes at most one level deep, because the inner value was just checked
            // to be plain; it then copies it and checks its type.
            return readThrough(*source.pvarVal, view);
        default:
            return DISP_E_BADVARTYPE;
    }
}

// Only space and tab are trimmed; any other whitespace around the digits leaves `at != end` and
// makes the text a mismatch.
bool isBlank(OLECHAR c) { return c == u' ' || c == u'\t'; }

// Rounds |integer|.|fraction| half to even, from the first fraction digit and whether any later
// digit is non-zero.
int64_t roundHalfEven(int64_t integer, int firstFraction, bool laterNonZero) {
    // Works on the magnitude, since the sign is applied afterwards: "2.5" gives 2, "3.5" gives 4,
    // "2.51" gives 3, and "-3.5" gives -4.
    if (firstFraction > 5 || (firstFraction == 5 && laterNonZero)) return integer + 1;
    if (firstFraction == 5 && integer % 2 != 0) return integer + 1;
    return integer;
}

// Reads the decimal number of a text; DISP_E_TYPEMISMATCH for anything else.
HRESULT parseNumber(BSTR text, int64_t& value) {
    const uint32_t length = SysStringLen(text);
    uint32_t at = 0;
    uint32_t end = length;
    while (at < end && isBlank(text[at])) ++at;
    while (end > at && isBlank(text[end - 1])) --end;
    bool negative = false;
    // A sign with no digits after it leaves `digits` at 0 and is refused below.
    if (at < end && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    int64_t integer = 0;
    int digits = 0;
    for (; at < end && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        // Once the value reaches 2^40, further digits are still counted but not added; the value
        // stays above every target's range, so convert reports DISP_E_OVERFLOW without int64
        // overflow.
        if (integer < kSaturation) integer = integer * 10 + (text[at] - u'0');
    }
    int firstFraction = 0;
    bool laterNonZero = false;
    if (at < end && text[at] == u'.') {
        bool first = true;
        // Fraction digits also count in `digits`, so ".5" is accepted (0 rounded half to even
        // stays 0), while "." alone is refused.
        for (++at; at < end && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
            int digit = text[at] - u'0';
            if (first) firstFraction = digit;
            else if (digit != 0) laterNonZero = true;
            first = false;
        }
    }
    // `at != end` catches trailing text such as "1x" or inner blanks as in "1 2"; "5." is accepted
    // as 5.
    if (digits == 0 || at != end) return DISP_E_TYPEMISMATCH;
    integer = roundHalfEven(integer, firstFraction, laterNonZero);
    value = negative ? -integer : integer;
    return S_OK;
}

HRESULT toInteger(const VARIANT& view, int64_t& value) {
    switch (view.vt) {
        // An empty value converts to the number 0.
        case VT_EMPTY:
            value = 0;
            return S_OK;
        case VT_I2:
            value = view.iVal;
            return S_OK;
        case VT_I4:
            value = view.lVal;
            return S_OK;
        case VT_BSTR:
            return parseNumber(view.bstrVal, value);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

BSTR decimalText(int64_t number) {
    // to_string yields only ASCII digits and '-', so widening each char into one UTF-16 unit is
    // exact.
    std::string digits = std::to_string(number);
    std::u16string units(digits.begin(), digits.end());
    return SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
}

HRESULT toBstr(const VARIANT& view, BSTR& text) {
    switch (view.vt) {
        case VT_EMPTY:
            // An empty value becomes an allocated zero-length BSTR, not a null one.
            text = SysAllocStringLen(nullptr, 0);
            break;
        case VT_I2:
            text = decimalText(view.iVal);
            break;
        case VT_I4:
            text = decimalText(view.lVal);
            break;
        case VT_BSTR:
            // A null BSTR is the empty text; the copy keeps embedded zero units.
            if (view.bstrVal == nullptr) return S_OK;
            text = SysAllocStringLen(view.bstrVal, SysStringLen(view.bstrVal));
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    // A null BSTR here means the allocation failed.
    return text != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT convert(const VARIANT& view, VARTYPE type, VARIANT& converted) {
    // `converted` starts as VT_EMPTY, so asking for VT_EMPTY simply drops the value.
    VariantInit(&converted);
    if (type == VT_EMPTY) return S_OK;
    if (type == VT_BSTR) {
        converted.vt = VT_BSTR;
        converted.bstrVal = nullptr;
        return toBstr(view, converted.bstrVal);
    }
    if (type != VT_I2 && type != VT_I4) return DISP_E_BADVARTYPE;
    int64_t value = 0;
    HRESULT hr = toInteger(view, value);
    if (FAILED(hr)) return hr;
    const int64_t low = type == VT_I2 ? INT16_MIN : INT32_MIN;
    const int64_t high = type == VT_I2 ? INT16_MAX : INT32_MAX;
    // For example, text "40000" to VT_I2 is above 32767 and gives DISP_E_OVERFLOW, leaving
    // `converted` VT_EMPTY.
    if (value < low || value > high) return DISP_E_OVERFLOW;
    converted.vt = type;
    if (type == VT_I2) converted.iVal = static_cast<SHORT>(value);
    else converted.lVal = static_cast<LONG>(value);
    return S_OK;
}

}  // namespace

void VariantInit(VARIANT* value) {
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->byref = nullptr;
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) return E_INVALIDARG;
    if (!isKnownType(value->vt)) return DISP_E_BADVARTYPE;
    // Only a plain BSTR is owned; a by-reference BSTR points at the caller's storage and is left
    // alone.
    if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
    if (target == nullptr || source == nullptr) return E_INVALIDARG;
    // Copying a value onto itself returns early, because clearing `target` first would free the
    // very BSTR about to be copied.
    if (target == source) return S_OK;
    if (!isKnownType(source->vt)) return DISP_E_BADVARTYPE;
    // The duplicate BSTR is made before `target` is cleared, so an allocation failure leaves
    // `target` unchanged.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    }
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) {
        // `target` held an unknown type and stays as it was; the duplicate is freed so nothing
        // leaks.
        if (copy.vt == VT_BSTR) SysFreeString(copy.bstrVal);
        return hr;
    }
    *target = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type) {
    if (target == nullptr || source == nullptr) return E_INVALIDARG;
    VARIANT view;
    // `view` borrows from `source`; convert duplicates any BSTR, so `converted` owns its own data
    // before `target` is touched.
    HRESULT hr = readThrough(*source, view);
    if (FAILED(hr)) return hr;
    VARIANT converted;
    hr = convert(view, type, converted);
    if (FAILED(hr)) return hr;
    // Only now is the old value dropped, since `source` may be `target` or point into it.
    hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&converted);
        return hr;
    }
    *target = converted;
    return S_OK;
}
