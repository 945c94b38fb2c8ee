// ComServerTest.cpp: the whole road of a component module through this layer: registration by
// quillmark-regsvr into a private registry, creation by ProgID and by class identifier, calls
// through the vtable and by name through IDispatch, the module's counts and unloading,
// unregistration, and the ways each step refuses what it cannot use.
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/ComActivation.h"
#include "platform/com/IClassFactory.h"
#include "platform/com/InprocServer.h"
#include "platform/com/Registry.h"
#include "platform/tests/component/TestCalc.h"
#include "testsupport/ComModuleProbe.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;
using platform::Registry;

namespace {

// The component module's path and the registration tool's path are given at build time.
const std::string kModule = QUILLMARK_TEST_COMPONENT;
const std::string kRegsvr = QUILLMARK_REGSVR;
const std::string kClsidText = platform::formatGuid(CLSID_TestCalc);
const std::string kClsidKey = "CLSID\\" + kClsidText;
// Keys are built from the formatted GUIDs, in the same form the registration writes them.
const std::string kTypeLibKey = "TypeLib\\" + platform::formatGuid(LIBID_TestCalcLib);

// A null BSTR reads as empty text; the length comes from SysStringLen, so embedded zero units are
// kept.
std::u16string textOf(BSTR text) { return std::u16string(text ? text : u"", SysStringLen(text)); }

BSTR bstr(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size())); }

bool moduleLoaded(const std::string& path) { return commodule::isLoaded(path); }

HRESULT moduleCanUnloadNow() { return commodule::canUnloadNow(kModule); }

// Loads a fresh Registry on each call so it sees what the child process wrote; "<missing>"
// (getValue left it untouched) and "<unreadable>" (load failed) show up in failed expectations.
std::string registryValue(const std::string& key, const std::string& name = "") {
    Registry registry;
    std::string value = "<missing>";
    if (!registry.load(Registry::defaultPath())) return "<unreadable>";
    registry.getValue(key, name, value);
    return value;
}

bool registryHasKey(const std::string& key) {
    Registry registry;
    return registry.load(Registry::defaultPath()) && registry.hasKey(key);
}

// Arguments of one late-bound call, given in parameter order and handed over reversed.
class Arguments {
public:
    // The BSTR belongs to this Arguments and is freed by its destructor.
    Arguments& text(const std::u16string& value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = bstr(value);
        m_values.push_back(v);
        return *this;
    }
    Arguments& number(LONG value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        m_values.push_back(v);
        return *this;
    }
    // Stored as given; the destructor's VariantClear frees nothing for by-reference or VT_ERROR
    // values.
    Arguments& raw(const VARIANT& value) {
        m_values.push_back(value);
        return *this;
    }
    Arguments() = default;
    // Copying is forbidden because the destructor frees each BSTR, and two copies would free the
    // same ones twice.
    Arguments(const Arguments&) = delete;
    ~Arguments() {
        for (VARIANT& v : m_values) VariantClear(&v);
    }

    // Named arguments, in `names` order, come after the positional ones in parameter order.
    DISPPARAMS params(std::vector<DISPID>& named) {
        // rgvarg holds the named ones first, in the order of rgdispidNamedArgs.
        const size_t namedCount = named.size();
        std::vector<VARIANT> ordered;
        // For values [a, b, c] and two names, `ordered` becomes [b, c, a]: named values in forward
        // order, then positional ones reversed; with no names it is [c, b, a].
        for (size_t i = 0; i < namedCount; ++i) ordered.push_back(m_values[m_values.size() - namedCount + i]);
        for (size_t i = namedCount; i < m_values.size(); ++i) ordered.push_back(m_values[m_values.size() - 1 - i]);
        // Kept as a member so the pointer inside the returned DISPPARAMS stays valid after return;
        // these are shallow copies sharing BSTRs, so only `m_values` is cleared.
        m_reversed = ordered;
        // rgdispidNamedArgs points into the caller's `named`, which must outlive the Invoke call.
        return DISPPARAMS{m_reversed.data(), named.empty() ? nullptr : named.data(), static_cast<UINT>(m_values.size()),
                          static_cast<UINT>(namedCount)};
    }

private:
    std::vector<VARIANT> m_values;
    std::vector<VARIANT> m_reversed;
};

struct CallResult {
    HRESULT hr;
    VARIANT value;
    UINT argumentError;
};

class ComServerTest : public ::testing::Test {
protected:
    // The registry, config, data and application data paths all point into the scratch directory,
    // so no test reads or writes the user's real files.
    void SetUp() override {
        ASSERT_TRUE(m_scratch.ok());
        ::setenv("QUILLMARK_REGISTRY", m_scratch.file("registry").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_scratch.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_scratch.file("data").c_str(), 1);
        ::setenv("QUILLMARK_DATA_DIR", m_scratch.file("fenwold").c_str(), 1);
    }

    // Unloads any module that reports it can be unloaded, so a later test does not start with the
    // component already loaded.
    void TearDown() override { CoFreeUnusedLibraries(); }

    int regsvr(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        std::vector<std::string> argv{kRegsvr};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The tool's output goes to a scratch file and is read back into `output`; the tests
        // compare the returned value with the tool's exit codes 0, 1 and 2.
        return PeerProcess::run(argv, m_scratch.file("regsvr.out"), output);
    }

    void registerModule() {
        std::string output;
        ASSERT_EQ(regsvr({kModule}, &output), 0) << output;
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT only works in void functions; callers
    // check the result for null.
    ITestCalc* create() {
        ITestCalc* calc = nullptr;
        EXPECT_EQ(platform::createInstanceByProgId(kTestCalcProgId, IID_ITestCalc, reinterpret_cast<void**>(&calc)), S_OK);
        return calc;
    }

    // `named` is taken by value so it lives until Invoke returns; 999 in argumentError shows
    // whether Invoke wrote that field.
    static CallResult call(IDispatch* object, DISPID id, WORD flags, Arguments& arguments,
                           std::vector<DISPID> named = {}) {
        DISPPARAMS params = arguments.params(named);
        CallResult result{};
        VariantInit(&result.value);
        result.argumentError = 999;
        result.hr = object->Invoke(id, IID_NULL, 0, flags, &params, &result.value, nullptr, &result.argumentError);
        return result;
    }

    ScratchDir m_scratch;
};

TEST_F(ComServerTest, RegisterCreateCallAndUnregister) {
    // Someone else's class is registered already; it must survive our unregistration.
    {
        Registry registry;
        ASSERT_TRUE(registry.load(Registry::defaultPath()));
        // A foreign value on the CLSID key and a foreign class are seeded before registration, to
        // check that unregistering removes only this module's keys.
        ASSERT_TRUE(registry.setValue("CLSID", "", "kept"));
        ASSERT_TRUE(registry.setValue("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", "", "/other.so"));
        ASSERT_TRUE(registry.save());
    }
    std::string output;
    ASSERT_EQ(regsvr({kModule}, &output), 0) << output;
    EXPECT_NE(output.find("DllRegisterServer in " + kModule + " succeeded."), std::string::npos) << output;
    // The tool prints exactly one line on success.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;

    EXPECT_EQ(registryValue(kTestCalcProgId), "TestCalc Class");
    EXPECT_EQ(registryValue(std::string(kTestCalcProgId) + "\\CLSID"), kClsidText);
    EXPECT_EQ(registryValue(std::string(kTestCalcIndependentProgId) + "\\CurVer"), kTestCalcProgId);
    EXPECT_EQ(registryValue(kClsidKey), "TestCalc Class");
    EXPECT_EQ(registryValue(kClsidKey + "\\ProgID"), kTestCalcProgId);
    EXPECT_EQ(registryValue(kClsidKey + "\\VersionIndependentProgID"), kTestCalcIndependentProgId);
    EXPECT_EQ(registryValue(kClsidKey + "\\InprocServer32"), kModule);
    EXPECT_EQ(registryValue(kClsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(registryValue(kTypeLibKey + "\\1.0"), "TestCalc Library");

    // By both ProgIDs (ignoring case, as ProgIDs do) and by class identifier.
    std::vector<ITestCalc*> objects;
    // The last spelling differs only in case and must resolve to the same class.
    for (const char* progId : {kTestCalcProgId, kTestCalcIndependentProgId, "QUILLMARK.testcalc"}) {
        ITestCalc* calc = nullptr;
        ASSERT_EQ(platform::createInstanceByProgId(progId, IID_ITestCalc, reinterpret_cast<void**>(&calc)), S_OK)
            << progId;
        objects.push_back(calc);
    }
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Quillmark.TestCalc", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_TestCalc);
    ITestCalc* byClsid = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_ALL, IID_ITestCalc, reinterpret_cast<void**>(&byClsid)),
              S_OK);
    objects.push_back(byClsid);

    for (ITestCalc* calc : objects) {
        LONG sum = 0;
        ASSERT_EQ(calc->Add(2, 40, &sum), S_OK);
        EXPECT_EQ(sum, 42);
    }
    // With objects alive the module answers S_FALSE, and CoFreeUnusedLibraries must not unload it.
    EXPECT_EQ(moduleCanUnloadNow(), S_FALSE) << "objects are alive";
    CoFreeUnusedLibraries();
    EXPECT_TRUE(moduleLoaded(kModule)) << "a module with live objects stays loaded";
    // Each Release returns 0, so every creation made a separate object holding a single reference.
    for (ITestCalc* calc : objects) EXPECT_EQ(calc->Release(), 0u);
    EXPECT_EQ(moduleCanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();
    // Only after the last object is gone does CoFreeUnusedLibraries unload the module.
    EXPECT_FALSE(moduleLoaded(kModule));

    ASSERT_EQ(regsvr({"-u", kModule}, &output), 0) << output;
    EXPECT_NE(output.find("DllUnregisterServer in " + kModule + " succeeded."), std::string::npos) << output;
    EXPECT_FALSE(registryHasKey(kTestCalcProgId));
    EXPECT_FALSE(registryHasKey(kTestCalcIndependentProgId));
    EXPECT_FALSE(registryHasKey(kClsidKey));
    EXPECT_FALSE(registryHasKey(kTypeLibKey));
    EXPECT_EQ(registryValue("CLSID"), "kept");
    EXPECT_EQ(registryValue("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"), "/other.so");

    // A non-null start value checks that a failed creation writes null into the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(platform::createInstanceByProgId(kTestCalcProgId, IID_ITestCalc, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // A second unregistration of keys that are already gone still exits with 0.
    EXPECT_EQ(regsvr({"-u", kModule}), 0) << "unregistering twice is no error";
}

// The version-independent ProgID is pointed at another class and its CurVer removed, so
// unregistering must keep it while still removing the versioned ProgID.
TEST_F(ComServerTest, ProgIdTakenOverByAnotherClassIsNotRemoved) {
    registerModule();
    {
        Registry registry;
        ASSERT_TRUE(registry.load(Registry::defaultPath()));
        ASSERT_TRUE(registry.setValue(std::string(kTestCalcIndependentProgId) + "\\CLSID", "",
                                      "{11111111-2222-3333-4444-555555555555}"));
        ASSERT_TRUE(registry.deleteTree(std::string(kTestCalcIndependentProgId) + "\\CurVer"));
        ASSERT_TRUE(registry.save());
    }
    ASSERT_EQ(regsvr({"-u", kModule}), 0);
    EXPECT_FALSE(registryHasKey(kTestCalcProgId));
    EXPECT_EQ(registryValue(std::string(kTestCalcIndependentProgId) + "\\CLSID"),
              "{11111111-2222-3333-4444-555555555555}");
}

TEST_F(ComServerTest, InvokeByNameCoercesArguments) {
    registerModule();
    ITestCalc* calc = create();
    ASSERT_NE(calc, nullptr);

    // The first name is a member and the rest are its parameter names, all in odd case; parameter
    // ids are their positions, so "SECOND" gets 1 and "first" gets 0.
    OLECHAR* names[] = {const_cast<OLECHAR*>(u"aDD"), const_cast<OLECHAR*>(u"SECOND"), const_cast<OLECHAR*>(u"first")};
    DISPID ids[3] = {};
    ASSERT_EQ(calc->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);

    {   // A text "5" for a long parameter.
        Arguments args;
        // Parameters in order: text "5" and the number 3; the text is coerced, giving 5 + 3 = 8.
        args.text(u"5").number(3);
        CallResult r = call(calc, ids[0], DISPATCH_METHOD, args);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value.vt, VT_I4);
        EXPECT_EQ(r.value.lVal, 8);
    }
    {   // A long for a text parameter.
        Arguments args;
        args.number(-42);
        // DISPID 2 takes text; the number -42 arrives as "-42".
        CallResult r = call(calc, 2, DISPATCH_METHOD, args);
        ASSERT_EQ(r.hr, S_OK);
        ASSERT_EQ(r.value.vt, VT_BSTR);
        EXPECT_EQ(textOf(r.value.bstrVal), u"-42");
        VariantClear(&r.value);
    }
    {   // Text for a 16-bit parameter, arguments by reference, and both call kinds set at once.
        LONG times = 3;
        VARIANT byRef;
        VariantInit(&byRef);
        byRef.vt = VT_BYREF | VT_I4;
        byRef.plVal = &times;
        Arguments args;
        args.text(u"ab").raw(byRef);
        // DISPID 5 takes "ab" and a count read through a by-reference I4 of 3, repeating the text
        // into "ababab"; setting method and property-get together is accepted.
        CallResult r = call(calc, 5, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(textOf(r.value.bstrVal), u"ababab");
        VariantClear(&r.value);
    }
    {   // Named arguments: first positionally, second by name.
        Arguments args;
        args.number(1).text(u" 10 ");
        // The 1 goes positionally into the first parameter and " 10 " by name into the second
        // (DISPID 1); the blanks are trimmed, giving 1 + 10 = 11.
        CallResult r = call(calc, 1, DISPATCH_METHOD, args, {1});
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value.lVal, 11);
    }
    {   // A property is read with DISPATCH_PROPERTYGET.
        Arguments none;
        // The property counts the four successful calls above, and reading it is not itself
        // counted, since get_Calls also gives 4.
        CallResult r = call(calc, 3, DISPATCH_PROPERTYGET, none);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value.vt, VT_I4);
        EXPECT_EQ(r.value.lVal, 4);
        LONG calls = 0;
        ASSERT_EQ(calc->get_Calls(&calls), S_OK);
        EXPECT_EQ(calls, 4);
    }
    {   // No result wanted: the BSTR the member made is freed, not leaked.
        Arguments args;
        args.text(u"dropped");
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        std::vector<DISPID> named;
        params = args.params(named);
        // No result pointer is given, and the call must still succeed.
        EXPECT_EQ(calc->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    }
    {   // A member that fails after making its result: the result is dropped, the failure passed on.
        Arguments args;
        args.text(u"x").number(-1);
        // A count of -1 makes DISPID 5 fail with E_INVALIDARG, and the result is left VT_EMPTY.
        CallResult r = call(calc, 5, DISPATCH_METHOD, args);
        EXPECT_EQ(r.hr, E_INVALIDARG);
        EXPECT_EQ(r.value.vt, VT_EMPTY);
    }
    {
        Arguments none;
        // DISPID 4 returns no value; afterwards the call count reads 0.
        CallResult r = call(calc, 4, DISPATCH_METHOD, none);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value.vt, VT_EMPTY);
        LONG calls = -1;
        calc->get_Calls(&calls);
        EXPECT_EQ(calls, 0);
    }
    // The values 7 and 1 are set first so the test sees both outputs overwritten: no type
    // information, and a null pointer from GetTypeInfo.
    UINT count = 7;
    EXPECT_EQ(calc->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(calc->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
    // 0 means the test held the last reference.
    EXPECT_EQ(calc->Release(), 0u);
}

TEST_F(ComServerTest, InvokeRefusesWhatItCannotCall) {
    registerModule();
    ITestCalc* calc = create();
    ASSERT_NE(calc, nullptr);

    {
        OLECHAR* names[] = {const_cast<OLECHAR*>(u"Subtract")};
        DISPID id = 0;
        // An unknown name gets DISPID_UNKNOWN.
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
        OLECHAR* withParam[] = {const_cast<OLECHAR*>(u"add"), const_cast<OLECHAR*>(u"third"),
                                const_cast<OLECHAR*>(u"First")};
        DISPID ids[3] = {};
        // One unknown parameter name fails the whole lookup, while the names that were found still
        // get their ids.
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, withParam, 3, 0, ids), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(ids[0], 1);
        EXPECT_EQ(ids[1], DISPID_UNKNOWN);
        EXPECT_EQ(ids[2], 0);
        OLECHAR* accented[] = {const_cast<OLECHAR*>(u"\u00c4dd")};
        // Case is ignored for ASCII letters only; "Ä" does not match "A".
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, accented, 1, 0, &id), DISP_E_UNKNOWNNAME);
        // Any interface id other than IID_NULL is refused.
        EXPECT_EQ(calc->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    }

    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    // A VT_ERROR of DISP_E_PARAMNOTFOUND marks an argument the caller left out.
    missing.scode = DISP_E_PARAMNOTFOUND;

    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<LONG> numbers;  // arguments, in parameter order
        std::vector<std::u16string> texts;  // or these, when numbers is empty
        std::vector<DISPID> named;
        bool missingLast;
        HRESULT expected;
        // argumentError indexes rgvarg, whose order is reversed: "x1","1" becomes ["1","x1"], so
        // the bad "x1" is index 1, and in "named twice" index 1 is the second value naming DISPID
        // 0.
        UINT argumentError;  // 999: not set
    };
    const Case kCases[] = {
        {"too few", 1, DISPATCH_METHOD, {1}, {}, {}, false, DISP_E_BADPARAMCOUNT, 999},
        {"too many", 1, DISPATCH_METHOD, {1, 2, 3}, {}, {}, false, DISP_E_BADPARAMCOUNT, 999},
        {"arguments to a property", 3, DISPATCH_PROPERTYGET, {1}, {}, {}, false, DISP_E_BADPARAMCOUNT, 999},
        {"no such member", 42, DISPATCH_METHOD, {}, {}, {}, false, DISP_E_MEMBERNOTFOUND, 999},
        {"property called as a method", 3, DISPATCH_METHOD, {}, {}, {}, false, DISP_E_MEMBERNOTFOUND, 999},
        {"method put", 1, DISPATCH_PROPERTYPUT, {1, 2}, {}, {}, false, DISP_E_MEMBERNOTFOUND, 999},
        {"text that is no number", 1, DISPATCH_METHOD, {}, {u"1", u"one"}, {}, false, DISP_E_TYPEMISMATCH, 0},
        {"first text no number", 1, DISPATCH_METHOD, {}, {u"x1", u"1"}, {}, false, DISP_E_TYPEMISMATCH, 1},
        {"16-bit overflow", 5, DISPATCH_METHOD, {}, {u"a", u"40000"}, {}, false, DISP_E_OVERFLOW, 0},
        {"named twice", 1, DISPATCH_METHOD, {1, 2}, {}, {0, 0}, false, DISP_E_PARAMNOTFOUND, 1},
        {"named out of range", 1, DISPATCH_METHOD, {1, 2}, {}, {2}, false, DISP_E_PARAMNOTFOUND, 0},
        {"named leaves one out", 1, DISPATCH_METHOD, {2}, {}, {1}, false, DISP_E_PARAMNOTOPTIONAL, 999},
        {"missing marker", 1, DISPATCH_METHOD, {1}, {}, {}, true, DISP_E_PARAMNOTOPTIONAL, 0},
    };
    // Each refused call must leave the result VT_EMPTY.
    for (const Case& c : kCases) {
        Arguments args;
        for (LONG n : c.numbers) args.number(n);
        for (const std::u16string& t : c.texts) args.text(t);
        if (c.missingLast) args.raw(missing);
        CallResult r = call(calc, c.id, c.flags, args, c.named);
        EXPECT_EQ(r.hr, c.expected) << c.what;
        EXPECT_EQ(r.argumentError, c.argumentError) << c.what;
        EXPECT_EQ(r.value.vt, VT_EMPTY) << c.what;
    }

    VARIANT result;
    VariantInit(&result);
    // A null DISPPARAMS is refused.
    EXPECT_EQ(calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr, nullptr), E_INVALIDARG);
    DISPPARAMS noArguments{nullptr, nullptr, 0, 0};
    EXPECT_EQ(calc->Invoke(4, IID_IDispatch, 0, DISPATCH_METHOD, &noArguments, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // A count of 2 with no argument array is refused rather than read.
    DISPPARAMS inconsistent{nullptr, nullptr, 2, 0};
    EXPECT_EQ(calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &inconsistent, &result, nullptr, nullptr), E_INVALIDARG);
    LONG calls = -1;
    calc->get_Calls(&calls);
    EXPECT_EQ(calls, 0) << "no refused call reached the member";
    EXPECT_EQ(calc->Release(), 0u);
}

TEST_F(ComServerTest, ClassFactoryLocksTheModuleAndRefusesAggregation) {
    registerModule();
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(moduleCanUnloadNow(), S_FALSE) << "a held factory keeps the module";

    void* object = reinterpret_cast<void*>(1);
    // A non-null outer object asks for aggregation, which the factory refuses, nulling the out
    // pointer.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // The object does not expose IClassFactory, so creation with that interface fails.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // The lock keeps the module loaded even after the factory's last reference is released.
    ASSERT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(moduleCanUnloadNow(), S_FALSE) << "locked";
    CoFreeUnusedLibraries();
    ASSERT_TRUE(moduleLoaded(kModule));

    ASSERT_EQ(CoGetClassObject(CLSID_TestCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    // The lock count does not go below zero; a second unlock is reported as E_UNEXPECTED.
    EXPECT_EQ(factory->LockServer(0), E_UNEXPECTED) << "a stray unlock";
    IUnknown* unknown = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // 1, not 0: both interfaces share one object, and `unknown` still holds its reference.
    EXPECT_EQ(dispatch->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
    factory->Release();

    // An interface the class does not have frees the new object again.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &object),
              E_NOINTERFACE);
    // The object created for the refused interface was freed, so nothing keeps the module.
    EXPECT_EQ(moduleCanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(moduleLoaded(kModule));
}

TEST_F(ComServerTest, UnregisteredAndUnusableRegistrations) {
    void* object = nullptr;
    // Nothing has been registered and SetUp's registry file does not exist yet.
    EXPECT_EQ(platform::createInstanceByProgId("Quillmark.NoSuchClass", IID_IUnknown, &object), REGDB_E_CLASSNOTREG)
        << "no registry file at all";
    CLSID clsid{};
    // An unknown ProgID is CO_E_CLASSSTRING here, while createInstanceByProgId reports
    // REGDB_E_CLASSNOTREG for it.
    EXPECT_EQ(CLSIDFromProgID(u"Quillmark.NoSuchClass", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Quillmark.\u00c4", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"{5C1E2A44-7B0D-4F3A-9E61-2D8C410B7A53}", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_TestCalc);
    // The braces are required.
    EXPECT_EQ(CLSIDFromString(u"5C1E2A44-7B0D-4F3A-9E61-2D8C410B7A53", &clsid), CO_E_CLASSSTRING);

    const std::string copy = m_scratch.file("copy.so");
    // A copy of the module sits in the scratch directory; the cases run from there, so "./copy.so"
    // and "copy.so" would find it if relative paths were followed.
    fs::copy_file(kModule, copy);
    Dl_info libc{};
    // dladdr on a libc function gives the path of a real shared object that has none of the
    // component entry points.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &libc), 0);
    const std::string kOther = "{11111111-2222-3333-4444-555555555555}";

    struct Case {
        const char* what;
        std::string serverPath;  // empty: no InprocServer32 key
        HRESULT expected;
    };
    const Case kCases[] = {
        {"no server key", "", REGDB_E_CLASSNOTREG},
        {"relative path", "./copy.so", CO_E_DLLNOTFOUND},
        {"bare name", "copy.so", CO_E_DLLNOTFOUND},
        {"missing file", m_scratch.file("absent.so"), CO_E_DLLNOTFOUND},
        {"not a component module", libc.dli_fname, CO_E_ERRORINDLL},
        {"module that serves another class", kModule, CLASS_E_CLASSNOTAVAILABLE},
    };
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(m_scratch.file("").c_str()), 0);
    for (const Case& c : kCases) {
        Registry registry;
        ASSERT_TRUE(registry.load(Registry::defaultPath()));
        // Each case rebuilds the CLSID tree, so earlier cases leave nothing behind.
        registry.deleteTree("CLSID");
        ASSERT_TRUE(registry.setValue("Quillmark.Other", "", "Other"));
        ASSERT_TRUE(registry.setValue("Quillmark.Other\\CLSID", "", kOther));
        ASSERT_TRUE(registry.setValue("CLSID\\" + kOther, "", "Other"));
        if (!c.serverPath.empty()) {
            ASSERT_TRUE(registry.setValue("CLSID\\" + kOther + "\\InprocServer32", "", c.serverPath));
        }
        ASSERT_TRUE(registry.save());
        object = reinterpret_cast<void*>(1);
        EXPECT_EQ(platform::createInstanceByProgId("Quillmark.Other", IID_IUnknown, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    // Neither relative-path case loaded the copy.
    EXPECT_FALSE(moduleLoaded(copy)) << "nothing is loaded from a relative path";
    ASSERT_EQ(::chdir(saved), 0);

    object = reinterpret_cast<void*>(1);
    // Only in-process creation is served, and the class is not registered in this registry anyway.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // A null out pointer is refused before any lookup.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    // A registry file that cannot be parsed gives REGDB_E_READREGDB to both creation and ProgID
    // lookup.
    std::ofstream(m_scratch.file("registry"), std::ios::trunc) << "not a registry\n";
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_READREGDB);
    EXPECT_EQ(CLSIDFromProgID(u"Quillmark.Other", &clsid), REGDB_E_READREGDB);
}

TEST_F(ComServerTest, RegsvrReportsUsageAndFailures) {
    // Exit code 2 with usage text for a missing module, a lone flag, an unknown flag, two modules,
    // a repeated flag and an empty name.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-u"}, {"-x", kModule}, {kModule, kModule}, {"-u", "-u", kModule}, {""}}) {
        std::string output;
        EXPECT_EQ(regsvr(args, &output), 2);
        EXPECT_NE(output.find("usage: quillmark-regsvr [-u] MODULE"), std::string::npos) << output;
    }
    std::string output;
    // A module that cannot be loaded gives exit code 1.
    EXPECT_EQ(regsvr({m_scratch.file("absent.so")}, &output), 1);
    EXPECT_NE(output.find("cannot load " + m_scratch.file("absent.so")), std::string::npos) << output;

    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &libc), 0);
    // libc loads but has no DllRegisterServer, which is also exit code 1.
    EXPECT_EQ(regsvr({libc.dli_fname}, &output), 1);
    EXPECT_NE(output.find("does not export DllRegisterServer"), std::string::npos) << output;

    // A registry file that is not one is neither used nor overwritten.
    const std::string foreign = "not a registry\n";
    std::ofstream(m_scratch.file("registry"), std::ios::trunc) << foreign;
    EXPECT_EQ(regsvr({kModule}, &output), 1);
    EXPECT_NE(output.find("failed: HRESULT 0x80040150 (could not read the registry)"), std::string::npos) << output;
    std::ifstream in(m_scratch.file("registry"), std::ios::binary);
    // The unreadable registry file is still byte for byte what the test wrote.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), foreign);

    // A relative module name is made absolute before the module is loaded and registered.
    fs::remove(m_scratch.file("registry"));
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    // Running from the module's directory with only its file name, the registered InprocServer32
    // path must equal the full `kModule` path.
    ASSERT_EQ(::chdir(fs::path(kModule).parent_path().c_str()), 0);
    int code = regsvr({fs::path(kModule).filename().string()}, &output);
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(registryValue(kClsidKey + "\\InprocServer32"), kModule);
}

TEST(ComServerModule, ExportsExactlyTheFourEntryPoints) {
    // The component module must export exactly the four standard entry points and nothing else.
    std::set<std::string> names = commodule::exportedSymbols(kModule);
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"}));
}

}  // namespace
