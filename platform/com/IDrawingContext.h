// IDrawingContext.h: the surface a control draws itself on: the three drawing calls it needs.
//
// A host hands one to IViewObject::Draw in place of a device context; it draws a rectangle with
// its current pen and brush, sets how text is aligned to its reference point, and writes text at
// a point. The host owns the context for the length of the call, so it is not reference counted.
// Tests pass one that records the calls.
#pragma once
#include "platform/com/Bstr.h"
#include "platform/com/ComTypes.h"

// setTextAlign flags: horizontal (left, right, centre) and vertical (top, bottom, baseline).
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

class IDrawingContext {
public:
    // Outlines the rectangle with the current pen and fills it with the current brush.
    virtual BOOL rectangle(LONG left, LONG top, LONG right, LONG bottom) = 0;
    // The alignment before the change.
    virtual UINT setTextAlign(UINT flags) = 0;
    // `count` UTF-16 units of `text`, placed at (x, y) by the current alignment.
    virtual BOOL textOut(LONG x, LONG y, const OLECHAR* text, int count) = 0;

protected:
    ~IDrawingContext() = default;
};

// What the embedding interfaces call a device context.
using HDC = IDrawingContext*;
