// IQuillmarkSubmit.h: the interface of the bookmarking component, as its callers see it.
//
// A dual interface: its methods follow IDispatch's in DISPID order (1 to 17), so a caller may use
// the table of function pointers directly or call by name through Invoke. Every method returns
// S_OK; the outcome travels in the last, out parameter: a LONG that is 1 for success and 0 for
// failure, a string, or a number. Strings are BSTRs; a returned BSTR belongs to the caller, who
// frees it with SysFreeString.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/IDispatch.h"

// The class, its interface and its type library, the same in the code and in the registry.
inline constexpr CLSID CLSID_QuillmarkSubmit{0xF4F40F9E, 0xC196, 0x4772, {0x8B, 0x4F, 0x5C, 0x2F, 0x7F, 0xC3, 0x8A, 0x91}};
inline constexpr IID IID_IQuillmarkSubmit{0x2DB72C3A, 0x153F, 0x49C5, {0xAC, 0x14, 0xF0, 0xAE, 0x3B, 0x85, 0xD5, 0xC2}};
inline constexpr GUID LIBID_QUILLMARKXLib{0x68DB2A80, 0x303E, 0x45A3, {0x8A, 0x85, 0x9B, 0x63, 0x03, 0x2E, 0x67, 0x94}};

inline constexpr const char kQuillmarkSubmitProgId[] = "QuillmarkX.QuillmarkSubmit.1";
inline constexpr const char kQuillmarkSubmitVersionIndependentProgId[] = "QuillmarkX.QuillmarkSubmit";

// The maker's home page: the component posts it once per account name, and the window says so
// before that first login.
inline constexpr const char kQuillmarkPromotionalUrl[] = "https://www.fenwold.example/";

class IQuillmarkSubmit : public IDispatch {
public:
    virtual HRESULT Login(BSTR loginName, BSTR password, LONG* success) = 0;                    // 1
    virtual HRESULT SubmitUrl(BSTR url, LONG* success) = 0;                                     // 2
    virtual HRESULT SubmitExplicit(BSTR url, BSTR title, BSTR extended, BSTR tags, LONG* success) = 0;  // 3
    virtual HRESULT Authorize(LONG* success) = 0;                                               // 4
    virtual HRESULT NeedsInitialSubmit(BSTR Login, LONG* retval) = 0;                           // 5
    virtual HRESULT get_LastTitle(BSTR* pVal) = 0;                                              // 6
    virtual HRESULT get_LastExtended(BSTR* pVal) = 0;                                           // 7
    virtual HRESULT get_LastTags(BSTR* pVal) = 0;                                               // 8
    virtual HRESULT FetchPageInfo(BSTR url, LONG* success) = 0;                                 // 9
    virtual HRESULT get_LoggedIn(LONG* pVal) = 0;                                               // 10
    virtual HRESULT get_DefaultLogin(BSTR* pVal) = 0;                                           // 11
    virtual HRESULT get_DefaultPassword(BSTR* pVal) = 0;                                        // 12
    virtual HRESULT get_NumLinks(LONG* pVal) = 0;                                               // 13
    virtual HRESULT GetLink(LONG index, BSTR* url) = 0;                                         // 14
    virtual HRESULT ClearLinks() = 0;                                                           // 15
    virtual HRESULT LoadUrls(BSTR filename, LONG* success) = 0;                                 // 16
    virtual HRESULT SleepSec(LONG NumSeconds) = 0;                                              // 17

protected:
    ~IQuillmarkSubmit() = default;
};
