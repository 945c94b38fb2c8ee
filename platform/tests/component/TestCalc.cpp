// TestCalc.cpp: the test component module: one class, TestCalc, served through the platform's
// class factory, dispatch table, module object and registration helpers, exactly as a real
// component module uses them.
#include "platform/tests/component/TestCalc.h"

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/ComModule.h"
#include "platform/com/DispatchImpl.h"
#include "platform/com/DispatchThunk.h"
#include "platform/com/InprocServer.h"
#include "platform/com/RefCount.h"
#include "platform/com/ServerRegistration.h"

namespace {

using platform::DispatchKind;
using platform::DispatchMember;
using platform::DispatchParam;
using platform::DispatchTable;
using platform::dispatchSignatureMatches;
using platform::dispatchThunk;

// A dispatchable calculator whose last Release deletes it. The private destructor means instances
// end only through the reference count.
class TestCalc final : public platform::DispatchImpl<ITestCalc> {
public:
    TestCalc();

    // All three interface IDs give the same ITestCalc pointer, and each success adds a reference
    // the caller must release.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITestCalc) {
            *object = static_cast<ITestCalc*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return m_refs.addRef(); }

    ULONG Release() override {
        ULONG count = m_refs.release();
        // count is a local, so returning it after delete this reads no member.
        if (count == 0) delete this;
        return count;
    }

    HRESULT Add(LONG first, LONG second, LONG* sum) override {
        if (sum == nullptr) return E_POINTER;
        // m_calls counts every call that gets past the pointer check, including Repeat calls that
        // then fail, as get_Calls shows.
        ++m_calls;
        *sum = static_cast<LONG>(static_cast<int64_t>(first) + second);
        return S_OK;
    }

    HRESULT Echo(BSTR text, BSTR* copy) override {
        if (copy == nullptr) return E_POINTER;
        ++m_calls;
        *copy = SysAllocStringLen(text, SysStringLen(text));
        return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT get_Calls(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = m_calls;
        return S_OK;
    }

    HRESULT Reset() override {
        m_calls = 0;
        return S_OK;
    }

    // A negative count is refused after the text was made, so a failing call hands back a BSTR
    // that the dispatch layer must free.
    HRESULT Repeat(BSTR text, SHORT times, BSTR* result) override {
        if (result == nullptr) return E_POINTER;
        ++m_calls;
        std::u16string joined;
        // For zero or negative times the loop never runs, so joined stays empty.
        for (SHORT i = 0; i < times; ++i) joined.append(text, SysStringLen(text));
        *result = SysAllocStringLen(joined.data(), static_cast<uint32_t>(joined.size()));
        if (*result == nullptr) return E_OUTOFMEMORY;
        return times < 0 ? E_INVALIDARG : S_OK;
    }

private:
    ~TestCalc() = default;

    platform::RefCount m_refs;
    platform::ModuleObjectCount m_counted;
    LONG m_calls = 0;
};

constexpr DispatchParam kAddParams[] = {{"first", VT_I4}, {"second", VT_I4}};
constexpr DispatchParam kEchoParams[] = {{"text", VT_BSTR}};
constexpr DispatchParam kRepeatParams[] = {{"text", VT_BSTR}, {"times", VT_I2}};

// Each entry ties a name and DISPID (1 to 5) to its kind, parameter list, return type and thunk.
// These are what IDispatch callers see.
constexpr DispatchMember kMembers[] = {
    {"Add", 1, DispatchKind::Method, kAddParams, VT_I4, "method Add", dispatchThunk<&TestCalc::Add>},
    {"Echo", 2, DispatchKind::Method, kEchoParams, VT_BSTR, "method Echo", dispatchThunk<&TestCalc::Echo>},
    {"Calls", 3, DispatchKind::PropertyGet, {}, VT_I4, "property Calls", dispatchThunk<&TestCalc::get_Calls>},
    {"Reset", 4, DispatchKind::Method, {}, VT_EMPTY, "method Reset", dispatchThunk<&TestCalc::Reset>},
    {"Repeat", 5, DispatchKind::Method, kRepeatParams, VT_BSTR, "method Repeat", dispatchThunk<&TestCalc::Repeat>},
};

// Each assert checks at compile time that a method's signature matches its listed parameters and
// return type. The last one shows that a mismatched list is rejected, so changing a method without
// its table entry fails to build.
static_assert(dispatchSignatureMatches<&TestCalc::Add>(kAddParams, VT_I4));
static_assert(dispatchSignatureMatches<&TestCalc::Echo>(kEchoParams, VT_BSTR));
static_assert(dispatchSignatureMatches<&TestCalc::get_Calls>({}, VT_I4));
static_assert(dispatchSignatureMatches<&TestCalc::Reset>({}, VT_EMPTY));
static_assert(dispatchSignatureMatches<&TestCalc::Repeat>(kRepeatParams, VT_BSTR));
static_assert(!dispatchSignatureMatches<&TestCalc::Repeat>(kAddParams, VT_BSTR));

constexpr DispatchTable kTable{kMembers};

// The constructor is defined here because it needs kTable, and kTable's thunks need the complete
// TestCalc.
TestCalc::TestCalc() : DispatchImpl(kTable) {}

constexpr platform::ClassRegistration kRegistration{CLSID_TestCalc, "TestCalc Class", kTestCalcProgId,
                                                    kTestCalcIndependentProgId, "Apartment"};

// Builds the "TypeLib\\{guid}" key shared by registration and unregistration.
std::string typeLibKey() { return "TypeLib\\" + platform::formatGuid(LIBID_TestCalcLib); }

}  // namespace

// The factory serves only CLSID_TestCalc, passing the requested clsid and iid on for checking.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return platform::ClassFactory<TestCalc>::getClassObject(clsid, CLSID_TestCalc, iid, object);
}

HRESULT DllCanUnloadNow() { return platform::ComModule::instance().canUnloadNow(); }

HRESULT DllRegisterServer() {
    return platform::registerServer(kRegistration, reinterpret_cast<const void*>(&DllRegisterServer),
                                    [](platform::Registry& registry, const std::string& modulePath) {
                                        std::string clsid = "CLSID\\" + platform::formatGuid(CLSID_TestCalc);
                                        // Chained with && so the first failed registry write stops
                                        // the rest and becomes the callback's result.
                                        return registry.createKey(clsid + "\\Programmable") &&
                                               registry.setValue(clsid + "\\TypeLib", "",
                                                                 platform::formatGuid(LIBID_TestCalcLib)) &&
                                               registry.setValue(typeLibKey() + "\\1.0", "", "TestCalc Library") &&
                                               registry.setValue(typeLibKey() + "\\1.0\\0\\linux", "", modulePath);
                                    });
}

HRESULT DllUnregisterServer() {
    return platform::unregisterServer(kRegistration, [](platform::Registry& registry) {
        // Only the type-library tree is removed here. Its result is ignored and true is returned,
        // so unregisterServer continues.
        registry.deleteTree(typeLibKey());
        return true;
    });
}
