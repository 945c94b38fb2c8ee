// QuillmarkSubmitObject.h: the component object that a container creates by ProgID: the plain
// QuillmarkSubmit behind IQuillmarkSubmit, plus the embedding interfaces a container asks for.
//
// The 17 members convert and forward: each BSTR argument becomes an XString (its UTF-16 units;
// a null BSTR is empty text), each text result a new BSTR the caller frees (empty text gives an
// empty BSTR, never null), each boolean result 1 or 0. They always answer S_OK, except
// E_POINTER for a null out pointer and E_OUTOFMEMORY when a result string cannot be made.
//
// Embedding: IOleObject keeps the size (IOleObject::SetExtent/GetExtent) and reports the class
// and its OLEMISC bits; IViewObject, IViewObject2 and IViewObjectEx draw the control's face and
// give its size; IPersistStreamInit keeps the size in a stream (ControlExtent.h);
// IProvideClassInfo2 has no type information to give and no event interface to name. Every
// other method of those interfaces answers E_NOTIMPL, and every other interface E_NOINTERFACE.
#pragma once

#include "control/IQuillmarkSubmit.h"
#include "control/QuillmarkSubmit.h"
#include "control/com/ControlExtent.h"
#include "platform/com/ComModule.h"
#include "platform/com/DispatchImpl.h"
#include "platform/com/IOleObject.h"
#include "platform/com/IPersistStreamInit.h"
#include "platform/com/IProvideClassInfo.h"
#include "platform/com/IViewObject.h"
#include "platform/com/RefCount.h"

class QuillmarkSubmitObject final : public platform::DispatchImpl<IQuillmarkSubmit>,
                                    public IOleObject,
                                    public IViewObjectEx,
                                    public IPersistStreamInit,
                                    public IProvideClassInfo2 {
public:
    // OLEMISC_SETCLIENTSITEFIRST | INVISIBLEATRUNTIME | ACTIVATEWHENVISIBLE | INSIDEOUT |
    // CANTLINKINSIDE | RECOMPOSEONRESIZE, the control's registered MiscStatus.
    static constexpr DWORD kMiscStatus = 132497;
    static constexpr const char16_t kFaceText[] = u"QuillmarkSubmit";

    QuillmarkSubmitObject();

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IQuillmarkSubmit
    HRESULT Login(BSTR loginName, BSTR password, LONG* success) override;
    HRESULT SubmitUrl(BSTR url, LONG* success) override;
    HRESULT SubmitExplicit(BSTR url, BSTR title, BSTR extended, BSTR tags, LONG* success) override;
    HRESULT Authorize(LONG* success) override;
    HRESULT NeedsInitialSubmit(BSTR Login, LONG* retval) override;
    HRESULT get_LastTitle(BSTR* pVal) override;
    HRESULT get_LastExtended(BSTR* pVal) override;
    HRESULT get_LastTags(BSTR* pVal) override;
    HRESULT FetchPageInfo(BSTR url, LONG* success) override;
    HRESULT get_LoggedIn(LONG* pVal) override;
    HRESULT get_DefaultLogin(BSTR* pVal) override;
    HRESULT get_DefaultPassword(BSTR* pVal) override;
    HRESULT get_NumLinks(LONG* pVal) override;
    HRESULT GetLink(LONG index, BSTR* url) override;
    HRESULT ClearLinks() override;
    HRESULT LoadUrls(BSTR filename, LONG* success) override;
    HRESULT SleepSec(LONG NumSeconds) override;

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override;
    HRESULT GetClientSite(IOleClientSite** site) override;
    HRESULT SetHostNames(const OLECHAR* containerApp, const OLECHAR* containerObject) override;
    HRESULT Close(DWORD saveOption) override;
    HRESULT SetMoniker(DWORD which, IMoniker* moniker) override;
    HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
    HRESULT GetClipboardData(DWORD reserved, IDataObject** data) override;
    HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent,
                   const RECTL* position) override;
    HRESULT EnumVerbs(IEnumOLEVERB** verbs) override;
    HRESULT Update() override;
    HRESULT IsUpToDate() override;
    HRESULT GetUserClassID(CLSID* clsid) override;
    HRESULT GetUserType(DWORD form, OLECHAR** userType) override;
    HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
    HRESULT Unadvise(DWORD connection) override;
    HRESULT EnumAdvise(IEnumSTATDATA** advises) override;
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT SetColorScheme(LOGPALETTE* palette) override;

    // IViewObject, IViewObject2, IViewObjectEx
    HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                 HDC drawContext, const RECTL* bounds, const RECTL* metafileBounds, DrawContinue keepDrawing,
                 ULONG_PTR keepDrawingArgument) override;
    HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                        LOGPALETTE** colorSet) override;
    HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
    HRESULT Unfreeze(DWORD freeze) override;
    HRESULT SetAdvise(DWORD aspects, DWORD adviseFlags, IAdviseSink* sink) override;
    HRESULT GetAdvise(DWORD* aspects, DWORD* adviseFlags, IAdviseSink** sink) override;
    HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, SIZEL* size) override;
    HRESULT GetRect(DWORD aspect, RECTL* rect) override;
    HRESULT GetViewStatus(DWORD* status) override;
    HRESULT QueryHitPoint(DWORD aspect, const RECTL* bounds, POINTL location, LONG closeHint,
                          DWORD* hitResult) override;
    HRESULT QueryHitRect(DWORD aspect, const RECTL* bounds, const RECTL* location, LONG closeHint,
                         DWORD* hitResult) override;
    HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice,
                             DVEXTENTINFO* extentInfo, SIZEL* size) override;

    // IPersist, IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT InitNew() override;

    // IProvideClassInfo, IProvideClassInfo2
    HRESULT GetClassInfo(ITypeInfo** info) override;
    HRESULT GetGUID(DWORD kind, GUID* guid) override;

    // The control's face: its bounds outlined, the class name centred on the baseline.
    HRESULT OnDraw(IDrawingContext& context, const RECTL& bounds);

private:
    ~QuillmarkSubmitObject() = default;

    platform::RefCount m_refs;
    platform::ModuleObjectCount m_counted;
    QuillmarkSubmit m_control;
    ControlExtent m_extent;
};
