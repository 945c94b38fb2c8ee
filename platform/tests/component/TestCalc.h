// TestCalc.h: the interface and identifiers of the small component module the COM tests use.
//
// ITestCalc is a dual interface: its methods follow IDispatch's in DISPID order, and the same
// members can be called by name through IDispatch.
#pragma once
#include "platform/com/IDispatch.h"

inline constexpr CLSID CLSID_TestCalc{0x5C1E2A44, 0x7B0D, 0x4F3A, {0x9E, 0x61, 0x2D, 0x8C, 0x41, 0x0B, 0x7A, 0x53}};
inline constexpr IID IID_ITestCalc{0x5C1E2A45, 0x7B0D, 0x4F3A, {0x9E, 0x61, 0x2D, 0x8C, 0x41, 0x0B, 0x7A, 0x53}};
inline constexpr GUID LIBID_TestCalcLib{0x5C1E2A46, 0x7B0D, 0x4F3A, {0x9E, 0x61, 0x2D, 0x8C, 0x41, 0x0B, 0x7A, 0x53}};

inline constexpr char kTestCalcProgId[] = "Quillmark.TestCalc.1";
inline constexpr char kTestCalcIndependentProgId[] = "Quillmark.TestCalc";

class ITestCalc : public IDispatch {
public:
    virtual HRESULT Add(LONG first, LONG second, LONG* sum) = 0;     // DISPID 1
    virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;                 // DISPID 2
    virtual HRESULT get_Calls(LONG* count) = 0;                      // DISPID 3, property "Calls"
    virtual HRESULT Reset() = 0;                                     // DISPID 4
    virtual HRESULT Repeat(BSTR text, SHORT times, BSTR* result) = 0;  // DISPID 5

protected:
    ~ITestCalc() = default;
};
