// IUnknown.h: the root interface of every component object.
//
// Interfaces are pure virtual classes whose methods sit in the classic order, so the table of
// function pointers looks the same to every module that shares the header. They have no virtual
// destructor: an object is freed by its own Release, never by `delete` through an interface; the
// protected destructor makes the compiler refuse the latter.
#pragma once
#include "platform/com/ComTypes.h"
#include "platform/com/Guid.h"

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    // Hands out the object's interface `iid` (counted) in `*object`, or E_NOINTERFACE and null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
