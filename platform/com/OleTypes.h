// OleTypes.h: the plain value types and flags that the embedding interfaces of a control share.
//
// Sizes and rectangles are 32-bit, as everywhere in this layer. An extent is in HIMETRIC units
// (0.01 mm); rectangles handed to Draw are in the drawing context's own units. The flag values
// are the usual ones, so a number read from a registry or a log means what it means elsewhere.
#pragma once
#include <cstdint>

#include "platform/com/ComTypes.h"

using ULONG_PTR = uintptr_t;

struct SIZEL {
    LONG cx;
    LONG cy;
};

struct POINTL {
    LONG x;
    LONG y;
};

struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A target device description; no caller here passes one, so it stays opaque.
struct DVTARGETDEVICE;

// What a view or an extent is asked for; only the content aspect is drawn or sized.
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);

// IOleObject::GetMiscStatus bits a control reports.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// IProvideClassInfo2::GetGUID asks for the default outgoing (event) interface.
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;
