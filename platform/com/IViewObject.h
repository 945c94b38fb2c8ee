// IViewObject.h: the interfaces through which a container has an object draw itself: IViewObject,
// IViewObject2 (adds the extent) and IViewObjectEx (hit testing and view status).
//
// The device context of Draw is an IDrawingContext (IDrawingContext.h). Methods sit in the
// classic order; the container's advise sink and palette types stay opaque.
#pragma once
#include "platform/com/IDrawingContext.h"
#include "platform/com/IUnknown.h"
#include "platform/com/OleTypes.h"

inline constexpr IID IID_IViewObject{0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IViewObject2{0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IViewObjectEx{0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};

class IAdviseSink;
struct LOGPALETTE;
struct DVEXTENTINFO;

// Asked now and then during a long Draw; FALSE stops the drawing.
using DrawContinue = BOOL (*)(ULONG_PTR argument);

class IViewObject : public IUnknown {
public:
    // Draws the aspect into `bounds` of `drawContext`.
    virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                         HDC drawContext, const RECTL* bounds, const RECTL* metafileBounds,
                         DrawContinue keepDrawing, ULONG_PTR keepDrawingArgument) = 0;
    virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                                HDC targetDevice, LOGPALETTE** colorSet) = 0;
    virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
    virtual HRESULT Unfreeze(DWORD freeze) = 0;
    virtual HRESULT SetAdvise(DWORD aspects, DWORD adviseFlags, IAdviseSink* sink) = 0;
    virtual HRESULT GetAdvise(DWORD* aspects, DWORD* adviseFlags, IAdviseSink** sink) = 0;

protected:
    ~IViewObject() = default;
};

class IViewObject2 : public IViewObject {
public:
    // The size the aspect is drawn at, in HIMETRIC.
    virtual HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, SIZEL* size) = 0;

protected:
    ~IViewObject2() = default;
};

class IViewObjectEx : public IViewObject2 {
public:
    virtual HRESULT GetRect(DWORD aspect, RECTL* rect) = 0;
    virtual HRESULT GetViewStatus(DWORD* status) = 0;
    virtual HRESULT QueryHitPoint(DWORD aspect, const RECTL* bounds, POINTL location, LONG closeHint,
                                  DWORD* hitResult) = 0;
    virtual HRESULT QueryHitRect(DWORD aspect, const RECTL* bounds, const RECTL* location, LONG closeHint,
                                 DWORD* hitResult) = 0;
    virtual HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice,
                                     DVEXTENTINFO* extentInfo, SIZEL* size) = 0;

protected:
    ~IViewObjectEx() = default;
};
