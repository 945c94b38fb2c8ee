// QuillmarkSubmitObject.cpp: the 17 members as conversions around the plain QuillmarkSubmit, the
// dispatch table that lets callers reach them by name, and the embedding interfaces.
#include "control/com/QuillmarkSubmitObject.h"

#include <string>

#include "core/XString.h"
#include "platform/com/DispatchThunk.h"

namespace {

using platform::DispatchKind;
using platform::DispatchMember;
using platform::DispatchParam;
using platform::DispatchTable;
using platform::dispatchSignatureMatches;
using platform::dispatchThunk;
using Object = QuillmarkSubmitObject;

// A BSTR argument as the plain class takes it: its UTF-16 units, a null BSTR being empty text.
class TextArgument {
public:
    // The length comes from the BSTR's stored count through SysStringLen, which gives 0 for a null
    // BSTR, so no terminator scan happens here.
    explicit TextArgument(BSTR text) { m_text.setUtf16Units(text, SysStringLen(text)); }
    const XString& get() const { return m_text; }

private:
    XString m_text;
};

// A text result as a new BSTR; empty text gives an empty BSTR, not null.
HRESULT toBstr(XString& text, BSTR* out) {
    // Unlike TextArgument, this length is found by scanning for the first zero unit, so the result
    // is cut at an embedded zero. A null buffer counts as length 0.
    const char16_t* units = text.getUtf16();
    uint32_t count = units != nullptr ? static_cast<uint32_t>(std::char_traits<char16_t>::length(units)) : 0;
    *out = SysAllocStringLen(units, count);
    // SysAllocStringLen returns null only when allocation fails, even for a count of 0, so a null
    // here means out of memory.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Runs one of the plain class's text getters into a new BSTR.
template <class Getter>
HRESULT textResult(BSTR* out, Getter getter) {
    // A null out pointer is rejected before the getter runs, so the plain class is never asked for
    // text nobody can receive. *out is cleared first so it holds null, not a stale value, until
    // toBstr fills it.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    XString text;
    getter(text);
    return toBstr(text, out);
}

// True is reported as 1, not VARIANT_TRUE (-1), because these members return LONG rather than
// VARIANT_BOOL.
HRESULT flagResult(LONG* out, bool value) {
    if (out == nullptr) return E_POINTER;
    *out = value ? 1 : 0;
    return S_OK;
}

// Clears the out pointer when one is given, so it never holds an uninitialised value after the
// call. A null out pointer still gets E_NOTIMPL rather than E_POINTER.
template <class T>
HRESULT notImplemented(T** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
}

// These are the parameter names and types for the dispatch rows below. The static_asserts check
// each list against its method through dispatchSignatureMatches, so a change on one side only
// stops the build wherever that check detects it.
constexpr DispatchParam kLoginParams[] = {{"loginName", VT_BSTR}, {"password", VT_BSTR}};
constexpr DispatchParam kUrlParams[] = {{"url", VT_BSTR}};
constexpr DispatchParam kExplicitParams[] = {
    {"url", VT_BSTR}, {"title", VT_BSTR}, {"extended", VT_BSTR}, {"tags", VT_BSTR}};
constexpr DispatchParam kNeedsParams[] = {{"Login", VT_BSTR}};
constexpr DispatchParam kIndexParams[] = {{"index", VT_I4}};
constexpr DispatchParam kFilenameParams[] = {{"filename", VT_BSTR}};
constexpr DispatchParam kSecondsParams[] = {{"NumSeconds", VT_I4}};

constexpr auto kMethod = DispatchKind::Method;
constexpr auto kGet = DispatchKind::PropertyGet;

// Each row holds a member's name, dispatch id, kind, parameters, result type and description, plus
// the thunk that calls the method. The ids run 1 to 17 in row order. Late-bound callers look up a
// name and then call by its id, so each id must stay unique and tied to its name.
constexpr DispatchMember kMembers[] = {
    {"Login", 1, kMethod, kLoginParams, VT_I4, "method Login", dispatchThunk<&Object::Login>},
    {"SubmitUrl", 2, kMethod, kUrlParams, VT_I4, "method SubmitUrl", dispatchThunk<&Object::SubmitUrl>},
    {"SubmitExplicit", 3, kMethod, kExplicitParams, VT_I4, "method SubmitExplicit",
     dispatchThunk<&Object::SubmitExplicit>},
    {"Authorize", 4, kMethod, {}, VT_I4, "method Authorize", dispatchThunk<&Object::Authorize>},
    {"NeedsInitialSubmit", 5, kMethod, kNeedsParams, VT_I4, "method NeedsInitialSubmit",
     dispatchThunk<&Object::NeedsInitialSubmit>},
    {"LastTitle", 6, kGet, {}, VT_BSTR, "property LastTitle", dispatchThunk<&Object::get_LastTitle>},
    {"LastExtended", 7, kGet, {}, VT_BSTR, "property LastExtended", dispatchThunk<&Object::get_LastExtended>},
    {"LastTags", 8, kGet, {}, VT_BSTR, "property LastTags", dispatchThunk<&Object::get_LastTags>},
    {"FetchPageInfo", 9, kMethod, kUrlParams, VT_I4, "method FetchPageInfo", dispatchThunk<&Object::FetchPageInfo>},
    {"LoggedIn", 10, kGet, {}, VT_I4, "property LoggedIn", dispatchThunk<&Object::get_LoggedIn>},
    {"DefaultLogin", 11, kGet, {}, VT_BSTR, "property DefaultLogin", dispatchThunk<&Object::get_DefaultLogin>},
    {"DefaultPassword", 12, kGet, {}, VT_BSTR, "property DefaultPassword",
     dispatchThunk<&Object::get_DefaultPassword>},
    {"NumLinks", 13, kGet, {}, VT_I4, "property NumLinks", dispatchThunk<&Object::get_NumLinks>},
    {"GetLink", 14, kMethod, kIndexParams, VT_BSTR, "method GetLink", dispatchThunk<&Object::GetLink>},
    {"ClearLinks", 15, kMethod, {}, VT_EMPTY, "method ClearLinks", dispatchThunk<&Object::ClearLinks>},
    {"LoadUrls", 16, kMethod, kFilenameParams, VT_I4, "method LoadUrls", dispatchThunk<&Object::LoadUrls>},
    {"SleepSec", 17, kMethod, kSecondsParams, VT_EMPTY, "method SleepSec", dispatchThunk<&Object::SleepSec>},
};

// Each assert runs at compile time, once per row and with that row's parameter list and result
// type. A row and a method that drift apart fail here rather than at call time, as far as the
// check compares them.
static_assert(dispatchSignatureMatches<&Object::Login>(kLoginParams, VT_I4));
static_assert(dispatchSignatureMatches<&Object::SubmitUrl>(kUrlParams, VT_I4));
static_assert(dispatchSignatureMatches<&Object::SubmitExplicit>(kExplicitParams, VT_I4));
static_assert(dispatchSignatureMatches<&Object::Authorize>({}, VT_I4));
static_assert(dispatchSignatureMatches<&Object::NeedsInitialSubmit>(kNeedsParams, VT_I4));
static_assert(dispatchSignatureMatches<&Object::get_LastTitle>({}, VT_BSTR));
static_assert(dispatchSignatureMatches<&Object::get_LastExtended>({}, VT_BSTR));
static_assert(dispatchSignatureMatches<&Object::get_LastTags>({}, VT_BSTR));
static_assert(dispatchSignatureMatches<&Object::FetchPageInfo>(kUrlParams, VT_I4));
static_assert(dispatchSignatureMatches<&Object::get_LoggedIn>({}, VT_I4));
static_assert(dispatchSignatureMatches<&Object::get_DefaultLogin>({}, VT_BSTR));
static_assert(dispatchSignatureMatches<&Object::get_DefaultPassword>({}, VT_BSTR));
static_assert(dispatchSignatureMatches<&Object::get_NumLinks>({}, VT_I4));
static_assert(dispatchSignatureMatches<&Object::GetLink>(kIndexParams, VT_BSTR));
static_assert(dispatchSignatureMatches<&Object::ClearLinks>({}, VT_EMPTY));
static_assert(dispatchSignatureMatches<&Object::LoadUrls>(kFilenameParams, VT_I4));
static_assert(dispatchSignatureMatches<&Object::SleepSec>(kSecondsParams, VT_EMPTY));

// Built at compile time and never changed; every object is constructed from this same table.
constexpr DispatchTable kTable{kMembers};

}  // namespace

QuillmarkSubmitObject::QuillmarkSubmitObject() : DispatchImpl(kTable) {}

// ---- IUnknown ----

HRESULT QuillmarkSubmitObject::QueryInterface(REFIID iid, void** object) {
    // The out pointer is cleared first, so every failing path, E_NOINTERFACE included, leaves null
    // behind.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown, IDispatch and the object's own interface all return the same IQuillmarkSubmit
    // pointer. Asking for IUnknown through any interface therefore gives one pointer, the identity
    // COM compares objects by.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IQuillmarkSubmit) {
        *object = static_cast<IQuillmarkSubmit*>(this);
    } else if (iid == IID_IOleObject) {
        *object = static_cast<IOleObject*>(this);
    } else if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx) {
        *object = static_cast<IViewObjectEx*>(this);
    } else if (iid == IID_IPersist || iid == IID_IPersistStreamInit) {
        *object = static_cast<IPersistStreamInit*>(this);
    } else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) {
        *object = static_cast<IProvideClassInfo2*>(this);
    } else {
        // Returns before AddRef, so a refused interface takes no reference.
        return E_NOINTERFACE;
    }
    // Each successful query adds one reference, which one Release on the pointer handed out
    // undoes.
    AddRef();
    return S_OK;
}

ULONG QuillmarkSubmitObject::AddRef() { return m_refs.addRef(); }

ULONG QuillmarkSubmitObject::Release() {
    // The count is kept in a local before the delete, so the return reads no member of a destroyed
    // object. The object deletes itself when the last reference goes.
    ULONG count = m_refs.release();
    if (count == 0) delete this;
    return count;
}

// ---- IQuillmarkSubmit ----

HRESULT QuillmarkSubmitObject::Login(BSTR loginName, BSTR password, LONG* success) {
    // Checked here, before the arguments are converted and the plain Login runs, so a call with
    // nowhere to put the result does nothing. flagResult's own check would come only after the
    // login had already run.
    if (success == nullptr) return E_POINTER;
    return flagResult(success, m_control.Login(TextArgument(loginName).get(), TextArgument(password).get()));
}

HRESULT QuillmarkSubmitObject::SubmitUrl(BSTR url, LONG* success) {
    if (success == nullptr) return E_POINTER;
    return flagResult(success, m_control.SubmitUrl(TextArgument(url).get()));
}

HRESULT QuillmarkSubmitObject::SubmitExplicit(BSTR url, BSTR title, BSTR extended, BSTR tags, LONG* success) {
    if (success == nullptr) return E_POINTER;
    return flagResult(success, m_control.SubmitExplicit(TextArgument(url).get(), TextArgument(title).get(),
                                                        TextArgument(extended).get(), TextArgument(tags).get()));
}

HRESULT QuillmarkSubmitObject::Authorize(LONG* success) {
    if (success == nullptr) return E_POINTER;
    return flagResult(success, m_control.Authorize());
}

HRESULT QuillmarkSubmitObject::NeedsInitialSubmit(BSTR Login, LONG* retval) {
    if (retval == nullptr) return E_POINTER;
    return flagResult(retval, m_control.NeedsInitialSubmit(TextArgument(Login).get()));
}

HRESULT QuillmarkSubmitObject::get_LastTitle(BSTR* pVal) {
    return textResult(pVal, [this](XString& text) { m_control.LastTitle(text); });
}

HRESULT QuillmarkSubmitObject::get_LastExtended(BSTR* pVal) {
    return textResult(pVal, [this](XString& text) { m_control.LastExtended(text); });
}

HRESULT QuillmarkSubmitObject::get_LastTags(BSTR* pVal) {
    return textResult(pVal, [this](XString& text) { m_control.LastTags(text); });
}

HRESULT QuillmarkSubmitObject::FetchPageInfo(BSTR url, LONG* success) {
    if (success == nullptr) return E_POINTER;
    return flagResult(success, m_control.FetchPageInfo(TextArgument(url).get()));
}

// There is no early check here: LoggedIn is called first, and flagResult then rejects a null pVal.
HRESULT QuillmarkSubmitObject::get_LoggedIn(LONG* pVal) { return flagResult(pVal, m_control.LoggedIn()); }

HRESULT QuillmarkSubmitObject::get_DefaultLogin(BSTR* pVal) {
    return textResult(pVal, [this](XString& text) { m_control.DefaultLogin(text); });
}

HRESULT QuillmarkSubmitObject::get_DefaultPassword(BSTR* pVal) {
    return textResult(pVal, [this](XString& text) { m_control.DefaultPassword(text); });
}

HRESULT QuillmarkSubmitObject::get_NumLinks(LONG* pVal) {
    if (pVal == nullptr) return E_POINTER;
    *pVal = m_control.NumLinks();
    return S_OK;
}

// index goes to the plain class unchecked, and what an index outside the list yields is decided
// there.
HRESULT QuillmarkSubmitObject::GetLink(LONG index, BSTR* url) {
    return textResult(url, [this, index](XString& text) { m_control.GetLink(index, text); });
}

HRESULT QuillmarkSubmitObject::ClearLinks() {
    m_control.ClearLinks();
    return S_OK;
}

HRESULT QuillmarkSubmitObject::LoadUrls(BSTR filename, LONG* success) {
    if (success == nullptr) return E_POINTER;
    return flagResult(success, m_control.LoadUrls(TextArgument(filename).get()));
}

HRESULT QuillmarkSubmitObject::SleepSec(LONG NumSeconds) {
    m_control.SleepSec(NumSeconds);
    return S_OK;
}

// ---- IOleObject ----

HRESULT QuillmarkSubmitObject::SetClientSite(IOleClientSite*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::GetClientSite(IOleClientSite** site) { return notImplemented(site); }
HRESULT QuillmarkSubmitObject::SetHostNames(const OLECHAR*, const OLECHAR*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::Close(DWORD) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) { return notImplemented(moniker); }
HRESULT QuillmarkSubmitObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::GetClipboardData(DWORD, IDataObject** data) { return notImplemented(data); }
HRESULT QuillmarkSubmitObject::DoVerb(LONG, MSG*, IOleClientSite*, LONG, HWND, const RECTL*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::EnumVerbs(IEnumOLEVERB** verbs) { return notImplemented(verbs); }
HRESULT QuillmarkSubmitObject::Update() { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::IsUpToDate() { return E_NOTIMPL; }

// Answers with the same CLSID as GetClassID, so the two cannot differ.
HRESULT QuillmarkSubmitObject::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT QuillmarkSubmitObject::GetUserType(DWORD, OLECHAR** userType) { return notImplemented(userType); }

// Only the content aspect carries a size. setSize marks the object dirty only when the size
// actually changes, so setting the current size again leaves IsDirty as it was.
HRESULT QuillmarkSubmitObject::SetExtent(DWORD aspect, SIZEL* size) {
    if (size == nullptr) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    m_extent.setSize(*size);
    return S_OK;
}

HRESULT QuillmarkSubmitObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (size == nullptr) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = m_extent.size();
    return S_OK;
}

HRESULT QuillmarkSubmitObject::Advise(IAdviseSink*, DWORD* connection) {
    // The connection is zeroed even though advise sinks are not supported, so it never holds an
    // uninitialised value.
    if (connection != nullptr) *connection = 0;
    return E_NOTIMPL;
}

HRESULT QuillmarkSubmitObject::Unadvise(DWORD) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::EnumAdvise(IEnumSTATDATA** advises) { return notImplemented(advises); }

// As registered: MiscStatus\1 (the content aspect) holds the bits, MiscStatus itself 0.
HRESULT QuillmarkSubmitObject::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (status == nullptr) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
    return S_OK;
}

HRESULT QuillmarkSubmitObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IViewObject, IViewObject2, IViewObjectEx ----

HRESULT QuillmarkSubmitObject::Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawContext, const RECTL* bounds,
                                    const RECTL*, DrawContinue, ULONG_PTR) {
    // Both are dereferenced below, so a null in either ends the call with E_POINTER before
    // anything is drawn. The other arguments are ignored.
    if (drawContext == nullptr || bounds == nullptr) return E_POINTER;
    return OnDraw(*drawContext, *bounds);
}

HRESULT QuillmarkSubmitObject::OnDraw(IDrawingContext& context, const RECTL& bounds) {
    // The frame is drawn first, so the centred face text is painted over it.
    context.rectangle(bounds.left, bounds.top, bounds.right, bounds.bottom);
    // With these flags, the point given to textOut is the text's horizontal centre and its
    // baseline. So the baseline, not the middle of the text, sits on the rectangle's vertical
    // centre.
    context.setTextAlign(TA_CENTER | TA_BASELINE);
    // Summed in 64 bits, so bounds near the ends of the LONG range still find their centre; the
    // division truncates toward zero.
    auto centre = [](LONG low, LONG high) { return static_cast<LONG>((int64_t{low} + high) / 2); };
    // For bounds 0, 0, 101, 51 the text is placed at (50, 25). For left -3 and right 0 the x is
    // -1.
    context.textOut(centre(bounds.left, bounds.right), centre(bounds.top, bounds.bottom), kFaceText,
                    static_cast<int>(std::char_traits<char16_t>::length(kFaceText)));
    return S_OK;
}

HRESULT QuillmarkSubmitObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colorSet) {
    return notImplemented(colorSet);
}

HRESULT QuillmarkSubmitObject::Freeze(DWORD, LONG, void*, DWORD* freeze) {
    if (freeze != nullptr) *freeze = 0;
    return E_NOTIMPL;
}

HRESULT QuillmarkSubmitObject::Unfreeze(DWORD) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::SetAdvise(DWORD, DWORD, IAdviseSink*) { return E_NOTIMPL; }

HRESULT QuillmarkSubmitObject::GetAdvise(DWORD* aspects, DWORD* adviseFlags, IAdviseSink** sink) {
    if (aspects != nullptr) *aspects = 0;
    if (adviseFlags != nullptr) *adviseFlags = 0;
    return notImplemented(sink);
}

// The IViewObject2 form ignores lindex and the target device and defers to the IOleObject form,
// with the same aspect rule and the same size.
HRESULT QuillmarkSubmitObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, SIZEL* size) {
    return GetExtent(aspect, size);
}

HRESULT QuillmarkSubmitObject::GetRect(DWORD, RECTL*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::GetViewStatus(DWORD*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::QueryHitPoint(DWORD, const RECTL*, POINTL, LONG, DWORD*) { return E_NOTIMPL; }
HRESULT QuillmarkSubmitObject::QueryHitRect(DWORD, const RECTL*, const RECTL*, LONG, DWORD*) { return E_NOTIMPL; }

HRESULT QuillmarkSubmitObject::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, SIZEL*) {
    return E_NOTIMPL;
}

// ---- IPersist, IPersistStreamInit ----

HRESULT QuillmarkSubmitObject::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_QuillmarkSubmit;
    return S_OK;
}

// S_OK means there are unsaved changes and S_FALSE means none. Only a size change through
// SetExtent makes the object report dirty.
HRESULT QuillmarkSubmitObject::IsDirty() { return m_extent.isDirty() ? S_OK : S_FALSE; }
// A failed load leaves both the size and the dirty flag as they were.
HRESULT QuillmarkSubmitObject::Load(IStream* stream) { return m_extent.load(stream); }
// Any nonzero BOOL clears the dirty flag, but only after a full 12-byte write.
HRESULT QuillmarkSubmitObject::Save(IStream* stream, BOOL clearDirty) { return m_extent.save(stream, clearDirty != 0); }

HRESULT QuillmarkSubmitObject::GetSizeMax(ULARGE_INTEGER* size) {
    if (size == nullptr) return E_POINTER;
    *size = ControlExtent::kStreamSize;
    return S_OK;
}

HRESULT QuillmarkSubmitObject::InitNew() {
    // A new object starts at the default size and clean, whatever size or flag it had before.
    m_extent.reset();
    return S_OK;
}

// ---- IProvideClassInfo, IProvideClassInfo2 ----

// There is no type-library machinery, so no type information to hand out.
HRESULT QuillmarkSubmitObject::GetClassInfo(ITypeInfo** info) { return notImplemented(info); }

// The control fires no events, so there is no default event interface to name.
HRESULT QuillmarkSubmitObject::GetGUID(DWORD kind, GUID* guid) {
    if (guid == nullptr) return E_POINTER;
    *guid = GUID_NULL;
    // GUID_NULL is written on both paths. E_FAIL answers the one kind IProvideClassInfo2 defines,
    // and E_INVALIDARG answers any other kind.
    return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG;
}
