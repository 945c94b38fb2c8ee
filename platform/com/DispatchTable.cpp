// DispatchTable.cpp: name lookup and the checks, argument ordering and coercion of Invoke.
#include "platform/com/DispatchTable.h"

namespace platform {

namespace {

// Marks a declared parameter that no rgvarg entry feeds yet; a real index is never negative.
constexpr int kNoSource = -1;

// Lower-cases A to Z by offset; every other code unit passes through unchanged.
OLECHAR foldAscii(OLECHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c; }

// Only ASCII letters fold: a name's other characters must match exactly.
bool sameName(const OLECHAR* name, const char* ascii) {
    // A null on either side never matches, so a table entry with a null name is never found by
    // name.
    if (name == nullptr || ascii == nullptr) return false;
    for (; *name != 0 && *ascii != 0; ++name, ++ascii) {
        // The char goes through unsigned char first, so a byte above 0x7F becomes a code unit 0x80
        // to 0xFF rather than a sign-extended value.
        if (foldAscii(*name) != foldAscii(static_cast<OLECHAR>(static_cast<unsigned char>(*ascii)))) return false;
    }
    // Both must end together: "Add" matches "aDD" but not "AddX".
    return *name == 0 && *ascii == 0;
}

bool kindAllows(DispatchKind kind, WORD flags) {
    // Flags 0x3 reach either kind, while DISPATCH_PROPERTYPUT alone reaches neither.
    WORD wanted = kind == DispatchKind::Method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
    return (flags & wanted) != 0;
}

// The marker a caller puts in rgvarg for an omitted argument.
bool isMissing(const VARIANT& value) { return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND; }

// The member's arguments in declared order, owned until the call is over.
class Arguments {
public:
    // Every slot starts empty so the destructor can clear all kMaxParams of them, filled or not.
    Arguments() {
        for (VARIANT& value : m_values) VariantInit(&value);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() {
        for (VARIANT& value : m_values) VariantClear(&value);
    }
    VARIANT* data() { return m_values; }
    VARIANT& operator[](size_t index) { return m_values[index]; }

private:
    VARIANT m_values[DispatchTable::kMaxParams];
};

HRESULT checkParams(const DISPPARAMS& params) {
    if (params.cArgs > 0 && params.rgvarg == nullptr) return E_INVALIDARG;
    // Keeps cArgs - cNamedArgs in mapSources from wrapping below zero, since it is an unsigned
    // subtraction.
    if (params.cNamedArgs > params.cArgs) return E_INVALIDARG;
    if (params.cNamedArgs > 0 && params.rgdispidNamedArgs == nullptr) return E_INVALIDARG;
    return S_OK;
}

// Which entry of rgvarg feeds each declared parameter: positional ones from the back, named ones
// by their DISPID.
HRESULT mapSources(const DispatchMember& member, const DISPPARAMS& params, int* sources, UINT* argumentError) {
    const size_t declared = member.params.size();
    const UINT positional = params.cArgs - params.cNamedArgs;
    // Named DISPIDs must be distinct declared indexes, so this check and the one in the loop below
    // together reject more arguments than parameters.
    if (positional > declared) return DISP_E_BADPARAMCOUNT;
    for (size_t i = 0; i < declared; ++i) sources[i] = kNoSource;
    // Example: 3 declared, cArgs 3, one named argument for parameter 2; positional is 2, so
    // parameter 0 reads rgvarg[2], parameter 1 reads rgvarg[1], and the loop below gives parameter
    // 2 rgvarg[0].
    for (UINT i = 0; i < positional; ++i) sources[i] = static_cast<int>(params.cArgs - 1 - i);
    for (UINT i = 0; i < params.cNamedArgs; ++i) {
        DISPID id = params.rgdispidNamedArgs[i];
        // A negative or out-of-range DISPID, or one naming a parameter already fed, is rejected;
        // *argumentError gets the named argument's index, which is also its rgvarg index.
        if (id < 0 || static_cast<size_t>(id) >= declared || sources[id] != kNoSource) {
            if (argumentError != nullptr) *argumentError = i;
            return DISP_E_PARAMNOTFOUND;
        }
        sources[id] = static_cast<int>(i);
    }
    for (size_t i = 0; i < declared; ++i) {
        // A gap means too few arguments: a bad count for a purely positional call, otherwise a
        // parameter that is not optional.
        if (sources[i] == kNoSource) return params.cNamedArgs == 0 ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;
    }
    return S_OK;
}

HRESULT gatherArguments(const DispatchMember& member, const DISPPARAMS& params, Arguments& arguments,
                        UINT* argumentError) {
    // Sized for kMaxParams; invoke refuses members with more parameters before this runs.
    int sources[DispatchTable::kMaxParams];
    HRESULT hr = mapSources(member, params, sources, argumentError);
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i < member.params.size(); ++i) {
        const VARIANT& source = params.rgvarg[sources[i]];
        // No parameter is optional, so the missing marker fails; otherwise the argument is coerced
        // into this call's own slot of the declared type.
        hr = isMissing(source) ? DISP_E_PARAMNOTOPTIONAL
                               : VariantChangeType(&arguments[i], &source, 0, member.params[i].type);
        if (FAILED(hr)) {
            // Reports the rgvarg index, not the declared position.
            if (argumentError != nullptr) *argumentError = static_cast<UINT>(sources[i]);
            return hr;
        }
    }
    return S_OK;
}

}  // namespace

// Linear scan; the first entry with the DISPID wins.
const DispatchMember* DispatchTable::find(DISPID id) const {
    for (const DispatchMember& member : m_members) {
        if (member.id == id) return &member;
    }
    return nullptr;
}

const DispatchMember* DispatchTable::find(const OLECHAR* name) const {
    for (const DispatchMember& member : m_members) {
        if (sameName(name, member.name)) return &member;
    }
    return nullptr;
}

HRESULT DispatchTable::getIDsOfNames(REFIID iid, OLECHAR** names, UINT count, DISPID* ids) const {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    const DispatchMember* member = find(names[0]);
    HRESULT hr = S_OK;
    // An unknown member name still fills every slot, each parameter with DISPID_UNKNOWN, since
    // there are no parameters to match.
    ids[0] = member != nullptr ? member->id : DISPID_UNKNOWN;
    if (member == nullptr) hr = DISP_E_UNKNOWNNAME;
    for (UINT n = 1; n < count; ++n) {
        ids[n] = DISPID_UNKNOWN;
        for (size_t i = 0; member != nullptr && i < member->params.size(); ++i) {
            // A parameter's DISPID is its 0-based position; the scan does not stop, so the last
            // equal name wins.
            if (sameName(names[n], member->params[i].name)) ids[n] = static_cast<DISPID>(i);
        }
        // One unmatched name fails the call, while matched names keep their DISPIDs.
        if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchTable::invoke(IDispatch* self, DISPID id, REFIID iid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, UINT* argumentError) const {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const DispatchMember* member = find(id);
    // A bad DISPID or call kind is reported before the arguments are looked at.
    if (member == nullptr || !kindAllows(member->kind, flags)) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_INVALIDARG;
    HRESULT hr = checkParams(*params);
    if (FAILED(hr)) return hr;
    // Refused before any argument is touched: more parameters than the fixed buffers hold, or no
    // thunk.
    if (member->params.size() > kMaxParams || member->call == nullptr) return E_NOTIMPL;
    Arguments arguments;
    // arguments owns the coerced copies and frees them when invoke returns, whatever the thunk
    // did.
    hr = gatherArguments(*member, *params, arguments, argumentError);
    if (FAILED(hr)) return hr;
    VARIANT value;
    VariantInit(&value);
    hr = member->call(self, arguments.data(), &value);
    // result is reset without VariantClear, so what it held before is dropped, not freed.
    if (result != nullptr) VariantInit(result);
    // The caller who asked for no result (or whose call failed) still must not leak its BSTR.
    if (result != nullptr && SUCCEEDED(hr)) *result = value;
    else VariantClear(&value);
    return hr;
}

}  // namespace platform
