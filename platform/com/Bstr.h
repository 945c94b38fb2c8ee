// Bstr.h: the automation string (BSTR) that crosses the component's interface.
//
// A BSTR points at UTF-16 units that follow a 4-byte length prefix (the byte count, without the
// terminator) and end with a zero unit. It is allocated and freed only here, so every string the
// component hands out can be freed by the caller with SysFreeString.
#pragma once
#include <cstdint>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A new BSTR holding the zero-terminated text; null for a null text or when memory ran out.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `count` units copied from `text` (left zero when `text` is null).
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t count);
// Frees a BSTR made by the functions above; null does nothing.
void SysFreeString(BSTR text);
// Units and bytes of the text, without the terminator; 0 for null.
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);
