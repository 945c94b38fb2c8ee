// Variant.h: the tagged value that late-bound calls pass arguments and results in.
//
// A VARIANT holds an empty value, a 16- or 32-bit integer, a BSTR it owns, an error code (the
// "missing argument" marker), or, with VT_BYREF, a pointer to one of those that it does not own.
// VariantChangeType coerces between numbers and strings the way automation callers expect:
// numbers become their decimal text; text becomes a number when it is a decimal number (spaces
// around it, a sign and a fraction allowed; the fraction rounds half to even); a number that does
// not fit the target is DISP_E_OVERFLOW, text that is not a number DISP_E_TYPEMISMATCH.
#pragma once
#include <cstdint>

#include "platform/com/Bstr.h"
#include "platform/com/ComTypes.h"

using VARTYPE = uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_VARIANT = 12;  // only with VT_BYREF
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        SHORT iVal;
        BSTR bstrVal;
        SCODE scode;
        LONG* plVal;
        SHORT* piVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        void* byref;
    };
};

// Flags of VariantChangeType; none changes anything here.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;

// Makes `value` VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* value);
// Frees what `value` owns (its BSTR) and makes it VT_EMPTY. DISP_E_BADVARTYPE, unchanged, for a
// type this layer does not know.
HRESULT VariantClear(VARIANT* value);
// Clears `target`, then makes it a copy of `source` with a BSTR of its own (a VT_BYREF value
// copies the pointer).
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Converts `source` (by-reference values are read through) to type `type` (VT_EMPTY, VT_I2, VT_I4
// or VT_BSTR) into `target`, which is cleared first and may be `source` itself. On failure
// `target` is left as it was.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE type);
