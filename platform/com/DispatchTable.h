// DispatchTable.h: late binding driven by one static table of a class's members.
//
// A component class describes each member once (name, DISPID, kind, parameters with their
// types, the type of its [out, retval] value, help string) together with a small thunk that
// calls the member through the class's own vtable method (see DispatchThunk.h). From that table
// alone this class answers GetIDsOfNames, matching member and parameter names without regard to
// ASCII letter case, and Invoke: it finds the member, checks the call kind and the arguments,
// puts positional and named arguments into declared order, coerces each to its declared type,
// calls the thunk and hands back the result.
#pragma once
#include <cstddef>
#include <span>

#include "platform/com/IDispatch.h"

namespace platform {

enum class DispatchKind { Method, PropertyGet };

struct DispatchParam {
    const char* name;
    VARTYPE type;  // VT_I2, VT_I4 or VT_BSTR
};

// Calls one member on `self`. `args` holds the parameters in declared order, each already of its
// declared type (the table owns them: a thunk must not free them). `result` is an empty VARIANT
// that receives the [out, retval] value.
using DispatchCall = HRESULT (*)(IDispatch* self, VARIANT* args, VARIANT* result);

struct DispatchMember {
    const char* name;
    DISPID id;
    DispatchKind kind;
    std::span<const DispatchParam> params;
    VARTYPE resultType;  // VT_EMPTY when the member gives nothing back
    const char* helpString;
    DispatchCall call;
};

class DispatchTable {
public:
    static constexpr size_t kMaxParams = 16;

    constexpr explicit DispatchTable(std::span<const DispatchMember> members) : m_members(members) {}

    std::span<const DispatchMember> members() const { return m_members; }
    const DispatchMember* find(DISPID id) const;
    const DispatchMember* find(const OLECHAR* name) const;

    // IDispatch::GetIDsOfNames: names[0] gets the member's DISPID, names[1..] the 0-based index of
    // the member's parameter of that name; any unknown name gets DISPID_UNKNOWN, and the result is
    // then DISP_E_UNKNOWNNAME.
    HRESULT getIDsOfNames(REFIID iid, OLECHAR** names, UINT count, DISPID* ids) const;
    // IDispatch::Invoke on `self`. The previous content of `result` is overwritten, never freed.
    // On an argument that cannot be used, `*argumentError` receives its index in params->rgvarg.
    HRESULT invoke(IDispatch* self, DISPID member, REFIID iid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   UINT* argumentError) const;

private:
    std::span<const DispatchMember> m_members;
};

}  // namespace platform
