// ClassFactory.h: the class factory of a server module, for any one object class.
//
// T needs a default constructor after which it holds one reference (platform/com/RefCount.h),
// plus QueryInterface and Release. CreateInstance refuses aggregation, builds a T, asks it for the
// caller's interface and drops the creator's reference, so an unknown interface frees the object
// again. A constructor that throws (memory ran out) becomes E_OUTOFMEMORY; nothing is thrown to
// the caller. The factory counts as a live object of the module while it is referenced, so the
// module cannot be unloaded under a caller that still holds it.
#pragma once
#include <new>

#include "platform/com/ComModule.h"
#include "platform/com/IClassFactory.h"
#include "platform/com/RefCount.h"

namespace platform {

template <class T>
class ClassFactory final : public IClassFactory {
public:
    // The body of DllGetClassObject for a module that serves the one class `served`.
    static HRESULT getClassObject(REFCLSID requested, REFCLSID served, REFIID iid, void** object) {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!(requested == served)) return CLASS_E_CLASSNOTAVAILABLE;
        auto* factory = new (std::nothrow) ClassFactory();
        if (factory == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return m_refs.addRef(); }

    ULONG Release() override {
        ULONG count = m_refs.release();
        if (count == 0) delete this;
        return count;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        T* instance = nullptr;
        try {
            instance = new T();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = instance->QueryInterface(iid, object);
        instance->Release();
        return hr;
    }

    HRESULT LockServer(BOOL lock) override {
        if (lock) {
            ComModule::instance().lock();
            return S_OK;
        }
        return ComModule::instance().unlock() ? S_OK : E_UNEXPECTED;
    }

private:
    ClassFactory() = default;
    ~ClassFactory() = default;

    RefCount m_refs;
    ModuleObjectCount m_counted;
};

}  // namespace platform
