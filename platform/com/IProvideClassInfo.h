// IProvideClassInfo.h: how a container learns about an object's class: its type information
// (IProvideClassInfo) and the identifier of its outgoing event interface (IProvideClassInfo2).
#pragma once
#include "platform/com/IUnknown.h"
#include "platform/com/OleTypes.h"

inline constexpr IID IID_IProvideClassInfo{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IProvideClassInfo2{0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

class ITypeInfo;

class IProvideClassInfo : public IUnknown {
public:
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

class IProvideClassInfo2 : public IProvideClassInfo {
public:
    // `kind` GUIDKIND_DEFAULT_SOURCE_DISP_IID asks for the default event interface's identifier.
    virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;

protected:
    ~IProvideClassInfo2() = default;
};
