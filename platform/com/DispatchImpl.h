// DispatchImpl.h: the IDispatch half of a dual interface, answered from a DispatchTable.
//
// A component class derives from DispatchImpl<IItsInterface> instead of the interface itself and
// passes its static table to the constructor; it then writes only IUnknown and its own vtable
// methods. There is no type information: GetTypeInfoCount gives 0 and GetTypeInfo E_NOTIMPL.
#pragma once
#include "platform/com/DispatchTable.h"

namespace platform {

template <class Interface>
class DispatchImpl : public Interface {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }

    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, UINT count, LCID locale, DISPID* ids) override {
        return m_table.getIDsOfNames(iid, names, count, ids);
    }

    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override {
        return m_table.invoke(this, member, iid, flags, params, result, argumentError);
    }

protected:
    explicit DispatchImpl(const DispatchTable& table) : m_table(table) {}
    ~DispatchImpl() = default;

private:
    const DispatchTable& m_table;
};

}  // namespace platform
