// ComObjectTest.cpp: libquillmarkx.so as a container meets it: registered by quillmark-regsvr into
// a private registry, created by ProgID, called through the table of function pointers and by name
// through IDispatch against the local stand-in of the bookmarking service and a page on nginx,
// asked for its interfaces, drawn on a recording surface, its size kept in a stream, released
// until the module may go, and unregistered again.
//
// The module holds its own copy of the component, so the pause after a login cannot be replaced
// here: each test that logs in pays it once.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "control/IQuillmarkSubmit.h"
#include "control/tests/ControlTestSupport.h"
#include "core/XString.h"
#include "platform/com/ComActivation.h"
#include "platform/com/IClassFactory.h"
#include "platform/com/IOleObject.h"
#include "platform/com/IPersistStreamInit.h"
#include "platform/com/IProvideClassInfo.h"
#include "platform/com/IViewObject.h"
#include "platform/com/InprocServer.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/Registry.h"
#include "testsupport/ComModuleProbe.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/PythonReference.h"

namespace fs = std::filesystem;
using controltest::IsolatedSettings;
using controltest::StandIn;
using platform::Registry;

namespace {

// Paths of the module and of the registration tool, set by the build. The tests below load and
// register this one module file.
const std::string kModule = QUILLMARKX_MODULE;
const std::string kRegsvr = QUILLMARK_REGSVR;
const std::string kClsidText = platform::formatGuid(CLSID_QuillmarkSubmit);
const std::string kClsidKey = "CLSID\\" + kClsidText;
const std::string kTypeLibKey = "TypeLib\\" + platform::formatGuid(LIBID_QUILLMARKXLib);
constexpr DWORD kMiscStatus = 132497;

// é is in the ANSI code page, so the password crosses BSTR -> ANSI -> service -> file -> BSTR.
const std::u16string kPassword = u"s\u00e9cret";

// Turns each char into one UTF-16 unit. It is only used for ASCII text such as the nginx page URL.
std::u16string ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The BSTR is built from an explicit length, so the whole text is copied. The caller frees it with
// SysFreeString.
BSTR newBstr(const std::u16string& text) {
    return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

bool moduleLoaded() { return commodule::isLoaded(kModule); }

HRESULT moduleCanUnloadNow() { return commodule::canUnloadNow(kModule); }

// ---- the 17 members, called one way or the other ----

struct MemberInfo {
    // The name of the member as GetIDsOfNames knows it.
    const char* name;
    // The DISPID that GetIDsOfNames must return for the member name.
    DISPID id;
    // A property is read with DISPATCH_PROPERTYGET, and every other member is called with
    // DISPATCH_METHOD.
    bool property;
    // Parameter names, in order. Their DISPIDs are expected to be 0, 1, 2 and so on by position.
    std::vector<const char*> params;
};

// The DISPIDs run from 1 to 17 in the same order as the members of IQuillmarkSubmit.
const MemberInfo kMembers[] = {
    {"Login", 1, false, {"loginName", "password"}},
    {"SubmitUrl", 2, false, {"url"}},
    {"SubmitExplicit", 3, false, {"url", "title", "extended", "tags"}},
    {"Authorize", 4, false, {}},
    {"NeedsInitialSubmit", 5, false, {"Login"}},
    {"LastTitle", 6, true, {}},
    {"LastExtended", 7, true, {}},
    {"LastTags", 8, true, {}},
    {"FetchPageInfo", 9, false, {"url"}},
    {"LoggedIn", 10, true, {}},
    {"DefaultLogin", 11, true, {}},
    {"DefaultPassword", 12, true, {}},
    {"NumLinks", 13, true, {}},
    {"GetLink", 14, false, {"index"}},
    {"ClearLinks", 15, false, {}},
    {"LoadUrls", 16, false, {"filename"}},
    {"SleepSec", 17, false, {"NumSeconds"}},
};

// An unknown name records a failure and returns the first entry, so the caller can go on without
// reading past the table.
const MemberInfo& memberInfo(const std::string& name) {
    for (const MemberInfo& info : kMembers) {
        if (name == info.name) return info;
    }
    ADD_FAILURE() << "no member " << name;
    return kMembers[0];
}

// The name with its letters' case turned around ("lOGIN"), which GetIDsOfNames must still find.
std::u16string caseTurned(const char* name) {
    // Only ASCII letters are swapped; every other character is copied unchanged. For example,
    // "NumSeconds" becomes "nUMsECONDS".
    std::u16string turned;
    for (const char* c = name; *c != '\0'; ++c) {
        char ch = *c;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        else if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        turned.push_back(static_cast<char16_t>(ch));
    }
    return turned;
}

using Arg = std::variant<std::u16string, LONG>;

// The defaults, E_UNEXPECTED and -99, mark an outcome that no call has filled in.
struct Outcome {
    // The HRESULT returned by the call itself.
    HRESULT hr = E_UNEXPECTED;
    bool hasNumber = false;
    LONG number = -99;
    // False both when no BSTR was returned and when a null BSTR was returned, so text() treats a
    // null BSTR as a failure.
    bool hasText = false;  // a BSTR came back, even an empty one
    std::u16string text;
};

class MemberCaller {
public:
    virtual ~MemberCaller() = default;
    virtual Outcome call(const std::string& member, const std::vector<Arg>& args = {}) = 0;

    // Each helper checks S_OK and the kind of result. number expects a LONG, text expects a
    // non-null BSTR, and nothing expects neither.
    LONG number(const std::string& member, const std::vector<Arg>& args = {}) {
        Outcome outcome = call(member, args);
        EXPECT_EQ(outcome.hr, S_OK) << member;
        EXPECT_TRUE(outcome.hasNumber) << member;
        return outcome.number;
    }
    std::u16string text(const std::string& member, const std::vector<Arg>& args = {}) {
        Outcome outcome = call(member, args);
        EXPECT_EQ(outcome.hr, S_OK) << member;
        EXPECT_TRUE(outcome.hasText) << member << ": an empty text is an empty BSTR, not null";
        return outcome.text;
    }
    void nothing(const std::string& member, const std::vector<Arg>& args = {}) {
        Outcome outcome = call(member, args);
        EXPECT_EQ(outcome.hr, S_OK) << member;
        EXPECT_FALSE(outcome.hasNumber || outcome.hasText) << member;
    }
};

// Through the vtable methods of IQuillmarkSubmit.
class VtableCaller final : public MemberCaller {
public:
    explicit VtableCaller(IQuillmarkSubmit* object) : m_object(object) {}

    // Members are grouped by result kind: first those with a LONG out value, then text getters and
    // GetLink, then ClearLinks and SleepSec with no result. The flags are set to match the group.
    // Every BSTR argument is allocated only for the call and freed after it.
    Outcome call(const std::string& member, const std::vector<Arg>& args) override {
        std::vector<BSTR> texts;
        auto text = [&](size_t i) {
            texts.push_back(newBstr(std::get<std::u16string>(args.at(i))));
            return texts.back();
        };
        auto number = [&](size_t i) { return std::get<LONG>(args.at(i)); };
        Outcome outcome;
        LONG n = -99;
        BSTR s = nullptr;
        bool wantsNumber = true;
        bool wantsText = false;
        IQuillmarkSubmit& q = *m_object;
        if (member == "Login") outcome.hr = q.Login(text(0), text(1), &n);
        else if (member == "SubmitUrl") outcome.hr = q.SubmitUrl(text(0), &n);
        else if (member == "SubmitExplicit") outcome.hr = q.SubmitExplicit(text(0), text(1), text(2), text(3), &n);
        else if (member == "Authorize") outcome.hr = q.Authorize(&n);
        else if (member == "NeedsInitialSubmit") outcome.hr = q.NeedsInitialSubmit(text(0), &n);
        else if (member == "FetchPageInfo") outcome.hr = q.FetchPageInfo(text(0), &n);
        else if (member == "LoggedIn") outcome.hr = q.get_LoggedIn(&n);
        else if (member == "NumLinks") outcome.hr = q.get_NumLinks(&n);
        else if (member == "LoadUrls") outcome.hr = q.LoadUrls(text(0), &n);
        else {
            wantsNumber = false;
            wantsText = true;
            if (member == "LastTitle") outcome.hr = q.get_LastTitle(&s);
            else if (member == "LastExtended") outcome.hr = q.get_LastExtended(&s);
            else if (member == "LastTags") outcome.hr = q.get_LastTags(&s);
            else if (member == "DefaultLogin") outcome.hr = q.get_DefaultLogin(&s);
            else if (member == "DefaultPassword") outcome.hr = q.get_DefaultPassword(&s);
            else if (member == "GetLink") outcome.hr = q.GetLink(number(0), &s);
            else {
                wantsText = false;
                if (member == "ClearLinks") outcome.hr = q.ClearLinks();
                else if (member == "SleepSec") outcome.hr = q.SleepSec(number(0));
                else ADD_FAILURE() << "no member " << member;
            }
        }
        // The argument BSTRs are freed only after the call returns, because the object reads them
        // during the call.
        for (BSTR t : texts) SysFreeString(t);
        outcome.hasNumber = wantsNumber;
        outcome.number = n;
        // hasText also requires a non-null BSTR, so a getter that returns null fails the "empty
        // BSTR, not null" check in text().
        outcome.hasText = wantsText && s != nullptr;
        // The text is copied by SysStringLen before the BSTR is freed. If the call gave no BSTR, s
        // is still nullptr, which SysFreeString accepts.
        if (s != nullptr) outcome.text.assign(s, SysStringLen(s));
        SysFreeString(s);
        return outcome;
    }

private:
    IQuillmarkSubmit* m_object;
};

// By name: GetIDsOfNames with the name's letter case turned around, then Invoke.
class DispatchCaller final : public MemberCaller {
public:
    explicit DispatchCaller(IDispatch* object) : m_object(object) {}

    // Every call first finds the DISPID from the case-turned name and checks it against the table,
    // so each member called by name also tests that name lookup ignores letter case.
    Outcome call(const std::string& member, const std::vector<Arg>& args) override {
        const MemberInfo& info = memberInfo(member);
        std::u16string name = caseTurned(info.name);
        OLECHAR* names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(m_object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << member;
        EXPECT_EQ(id, info.id) << member;

        // DISPPARAMS holds the arguments in reverse order, so args[0] is placed last. For
        // SubmitExplicit, url goes into rgvarg[3] and tags into rgvarg[0].
        std::vector<VARIANT> reversed(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            VARIANT& v = reversed[args.size() - 1 - i];
            VariantInit(&v);
            if (const auto* text = std::get_if<std::u16string>(&args[i])) {
                v.vt = VT_BSTR;
                v.bstrVal = newBstr(*text);
            } else {
                v.vt = VT_I4;
                v.lVal = std::get<LONG>(args[i]);
            }
        }
        // No named arguments are passed, so the named-argument count is 0 and its array is null.
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(args.size()), 0};
        VARIANT result;
        VariantInit(&result);
        Outcome outcome;
        // The return value is kept as it comes. The result VARIANT is read afterwards, whatever
        // the HRESULT was.
        outcome.hr = m_object->Invoke(id, IID_NULL, 0, info.property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD,
                                      &params, &result, nullptr, nullptr);
        // A method with no result leaves the VARIANT empty, so both flags stay false, which
        // nothing() expects.
        if (result.vt == VT_I4) {
            outcome.hasNumber = true;
            outcome.number = result.lVal;
        } else if (result.vt == VT_BSTR) {
            outcome.hasText = result.bstrVal != nullptr;
            if (result.bstrVal != nullptr) outcome.text.assign(result.bstrVal, SysStringLen(result.bstrVal));
        }
        // VariantClear frees the returned BSTR and each argument BSTR this call made.
        VariantClear(&result);
        for (VARIANT& v : reversed) VariantClear(&v);
        return outcome;
    }

private:
    IDispatch* m_object;
};

// ---- a surface that records what is drawn on it ----

class RecordingContext final : public IDrawingContext {
public:
    // Records each drawing call as a line of text so a test can compare the whole sequence. Each
    // call reports success.
    BOOL rectangle(LONG left, LONG top, LONG right, LONG bottom) override {
        calls.push_back("rectangle " + std::to_string(left) + " " + std::to_string(top) + " " +
                        std::to_string(right) + " " + std::to_string(bottom));
        return 1;
    }
    UINT setTextAlign(UINT flags) override {
        calls.push_back("align " + std::to_string(flags));
        // Reports TA_LEFT | TA_TOP as the alignment that was replaced.
        return TA_LEFT | TA_TOP;
    }
    BOOL textOut(LONG x, LONG y, const OLECHAR* text, int count) override {
        std::string ascii;
        // Any unit at or above 0x80 is recorded as '?', so the record stays ASCII.
        for (int i = 0; i < count; ++i) ascii.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
        calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + ascii);
        return 1;
    }

    std::vector<std::string> calls;
};

// ---- the fixture ----

class ComObjectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_settings.ok()); }
    // Gives COM a chance to release the module between tests once no object is alive.
    void TearDown() override { CoFreeUnusedLibraries(); }

    // Runs the registration tool as a separate process and sends its output to regsvr.out. Returns
    // the tool's exit status.
    int regsvr(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        std::vector<std::string> argv{kRegsvr};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return PeerProcess::run(argv, m_settings.file("regsvr.out"), output);
    }

    void registerModule() {
        std::string output;
        ASSERT_EQ(regsvr({kModule}, &output), 0) << output;
    }

    // Creates the object by ProgID through COM. It uses EXPECT instead of ASSERT so it can return
    // nullptr, which each caller then checks with ASSERT_NE.
    template <class Interface>
    Interface* create(REFIID iid) {
        Interface* object = nullptr;
        EXPECT_EQ(platform::createInstanceByProgId(kQuillmarkSubmitProgId, iid, reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    IsolatedSettings m_settings;
};

// Loads the registry file again on each call so it sees what the tool's process wrote. "<missing>"
// and "<unreadable>" let a failed check say whether the value was absent or the registry could not
// be loaded.
std::string registryValue(const std::string& key, const std::string& name = "") {
    Registry registry;
    std::string value = "<missing>";
    if (!registry.load(Registry::defaultPath())) return "<unreadable>";
    registry.getValue(key, name, value);
    return value;
}

std::set<std::string> registrySubkeys(const std::string& key) {
    Registry registry;
    if (!registry.load(Registry::defaultPath())) return {"<unreadable>"};
    std::vector<std::string> names = registry.subkeyNames(key);
    return std::set<std::string>(names.begin(), names.end());
}

bool registryHasKey(const std::string& key) {
    Registry registry;
    return registry.load(Registry::defaultPath()) && registry.hasKey(key);
}

// The other class and the stale subkey are written first. They show that registration replaces
// only this class's CLSID key, and that unregistration leaves other classes alone.
TEST_F(ComObjectTest, RegistersItsKeysAndUnregistersAllButTheClsidKey) {
    {   // Another class, and a stale subkey of ours from an older registration.
        Registry registry;
        ASSERT_TRUE(registry.load(Registry::defaultPath()));
        ASSERT_TRUE(registry.setValue("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", "", "/x.so"));
        ASSERT_TRUE(registry.setValue(kClsidKey + "\\Stale", "", "old"));
        ASSERT_TRUE(registry.save());
    }
    std::string output;
    ASSERT_EQ(regsvr({kModule}, &output), 0) << output;

    const std::string progId = kQuillmarkSubmitProgId;
    const std::string independent = kQuillmarkSubmitVersionIndependentProgId;
    EXPECT_EQ(progId, "QuillmarkX.QuillmarkSubmit.1");
    EXPECT_EQ(independent, "QuillmarkX.QuillmarkSubmit");
    struct Expected {
        std::string key;
        std::string name;
        std::string value;
    };
    const Expected kValues[] = {
        {progId, "", "QuillmarkSubmit Class"},
        {progId + "\\CLSID", "", kClsidText},
        {independent, "", "QuillmarkSubmit Class"},
        {independent + "\\CLSID", "", kClsidText},
        {independent + "\\CurVer", "", progId},
        {kClsidKey, "", "QuillmarkSubmit Class"},
        {kClsidKey + "\\ProgID", "", progId},
        {kClsidKey + "\\VersionIndependentProgID", "", independent},
        {kClsidKey + "\\InprocServer32", "", kModule},
        {kClsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClsidKey + "\\ToolboxBitmap32", "", kModule + ", 101"},
        {kClsidKey + "\\MiscStatus", "", "0"},
        {kClsidKey + "\\MiscStatus\\1", "", "132497"},
        {kClsidKey + "\\TypeLib", "", platform::formatGuid(LIBID_QUILLMARKXLib)},
        {kClsidKey + "\\Version", "", "1.0"},
        {kTypeLibKey, "", "QUILLMARKXLib"},
        {kTypeLibKey + "\\1.0", "", "Quillmark ActiveX"},
        {kTypeLibKey + "\\1.0\\0\\linux", "", kModule},
    };
    for (const Expected& e : kValues) EXPECT_EQ(registryValue(e.key, e.name), e.value) << e.key << " " << e.name;
    // Each ProgID key has exactly these subkeys and nothing else.
    EXPECT_EQ(registrySubkeys(progId), (std::set<std::string>{"CLSID", "Insertable"}));
    EXPECT_EQ(registrySubkeys(independent), (std::set<std::string>{"CLSID", "CurVer"}));
    EXPECT_EQ(registrySubkeys(kClsidKey),
              (std::set<std::string>{"ProgID", "VersionIndependentProgID", "Programmable", "Control", "Insertable",
                                     "InprocServer32", "ToolboxBitmap32", "MiscStatus", "TypeLib", "Version"}))
        << "replaced whole, the stale subkey gone";
    // These four keys exist only as markers: they have no default value and no subkeys.
    for (const std::string& empty : {progId + "\\Insertable", kClsidKey + "\\Programmable", kClsidKey + "\\Control",
                                     kClsidKey + "\\Insertable"}) {
        EXPECT_EQ(registryValue(empty), "<missing>") << empty;
        EXPECT_TRUE(registrySubkeys(empty).empty()) << empty;
    }

    // Unregistration runs the same tool with "-u".
    ASSERT_EQ(regsvr({"-u", kModule}, &output), 0) << output;
    for (const std::string& key : {progId, independent, kClsidKey, kTypeLibKey}) {
        EXPECT_FALSE(registryHasKey(key)) << key;
    }
    // Only the other class is left under CLSID, and creating by ProgID then fails with
    // REGDB_E_CLASSNOTREG.
    EXPECT_EQ(registrySubkeys("CLSID"), (std::set<std::string>{"{11111111-2222-3333-4444-555555555555}"}));
    void* object = nullptr;
    EXPECT_EQ(platform::createInstanceByProgId(kQuillmarkSubmitProgId, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}

// The module must export these four entry points and no other symbol.
TEST(ComObjectModule, ExportsExactlyTheFourEntryPoints) {
    std::set<std::string> names = commodule::exportedSymbols(kModule);
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"}));
}

TEST_F(ComObjectTest, AnswersForItsInterfacesOnly) {
    registerModule();
    IUnknown* identity = create<IUnknown>(IID_IUnknown);
    ASSERT_NE(identity, nullptr);

    const IID kSupported[] = {IID_IUnknown,   IID_IDispatch,       IID_IQuillmarkSubmit,   IID_IOleObject,
                              IID_IViewObject, IID_IViewObject2,   IID_IViewObjectEx,      IID_IPersist,
                              IID_IPersistStreamInit, IID_IProvideClassInfo, IID_IProvideClassInfo2};
    // For each interface, QueryInterface for IUnknown must return the same pointer as the first
    // IUnknown. Every supported interface must also be reachable from it. Each reference taken is
    // released, so the last Release can return 0.
    for (const IID& iid : kSupported) {
        void* pointer = nullptr;
        ASSERT_EQ(identity->QueryInterface(iid, &pointer), S_OK) << platform::formatGuid(iid);
        auto* face = static_cast<IUnknown*>(pointer);
        // Every interface leads back to the same object and on to every other interface.
        void* back = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IUnknown, &back), S_OK);
        EXPECT_EQ(back, identity) << platform::formatGuid(iid);
        static_cast<IUnknown*>(back)->Release();
        for (const IID& other : kSupported) {
            void* next = nullptr;
            EXPECT_EQ(face->QueryInterface(other, &next), S_OK);
            if (next != nullptr) static_cast<IUnknown*>(next)->Release();
        }
        face->Release();
    }

    // The control framework's other interfaces are not offered (nor anything else).
    const IID kRefused[] = {
        {0x00000113, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},  // IOleInPlaceObject
        {0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}},  // ...Windowless
        {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},  // IOleWindow
        {0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},  // IOleInPlaceActiveObject
        {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},  // IOleControl
        {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},  // ISpecifyPropertyPages
        {0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}},  // IQuickActivate
        {0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},  // IPersistStorage
        {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},  // IDataObject
        {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},  // IConnectionPointContainer
        IID_IClassFactory,
        IID_IStream,
        IID_NULL,
    };
    for (const IID& iid : kRefused) {
        // The pointer starts as 1, so the check below shows that a refusal writes nullptr into it.
        void* pointer = reinterpret_cast<void*>(1);
        EXPECT_EQ(identity->QueryInterface(iid, &pointer), E_NOINTERFACE) << platform::formatGuid(iid);
        EXPECT_EQ(pointer, nullptr);
    }
    // A null out pointer is answered with E_POINTER, not with an interface.
    EXPECT_EQ(identity->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

    // Every member and parameter name, in any letter case, with its DISPID in member order.
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(identity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // The member name comes first, then its parameters. For SubmitExplicit, the expected DISPIDs
    // are 3, then url 0, title 1, extended 2 and tags 3. The IDs start at -7 so that any entry
    // left unfilled shows up.
    for (const MemberInfo& member : kMembers) {
        std::vector<std::u16string> texts{caseTurned(member.name)};
        for (const char* param : member.params) texts.push_back(caseTurned(param));
        std::vector<OLECHAR*> names;
        for (std::u16string& text : texts) names.push_back(text.data());
        std::vector<DISPID> ids(names.size(), -7);
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data()), S_OK)
            << member.name;
        EXPECT_EQ(ids[0], member.id) << member.name;
        for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<DISPID>(i - 1)) << member.name;
    }
    // The count starts at 9 so a real answer of 0 can be told apart from no answer. No type
    // information is offered.
    UINT typeInfoCount = 9;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&typeInfoCount), S_OK);
    EXPECT_EQ(typeInfoCount, 0u);
    dispatch->Release();
    // The return value of 0 shows that every reference taken in this test was released.
    EXPECT_EQ(identity->Release(), 0u);
}

TEST_F(ComObjectTest, DrawsItsFaceOnTheContextGiven) {
    registerModule();
    IViewObjectEx* view = create<IViewObjectEx>(IID_IViewObjectEx);
    ASSERT_NE(view, nullptr);
    const LONG kMax = std::numeric_limits<LONG>::max();
    const LONG kMin = std::numeric_limits<LONG>::min();
    struct Case {
        RECTL bounds;
        LONG x, y;  // the centre, each half truncated toward zero
    };
    // The expected centre is (left + right) / 2, worked out wider than a LONG and truncated toward
    // zero. For kMin and kMax the sum is -1, which gives 0 here and not the -1 that floor would
    // give. For the fourth case the sum, 2·kMax - 47, needs more than 32 bits and halves to kMax -
    // 24.
    const Case kCases[] = {
        {{0, 0, 100, 50}, 50, 25},
        {{10, 20, 11, 21}, 10, 20},
        {{-3, -5, 0, 0}, -1, -2},            // not floor: -2, -3
        {{kMax - 47, 0, kMax, 1}, kMax - 24, 0},  // the sum does not fit a LONG
        {{kMin, kMin, kMax, kMax}, 0, 0},
    };
    for (const Case& c : kCases) {
        RecordingContext context;
        const RECTL& b = c.bounds;
        // The object under test is handed in where a device context would go, so each call it
        // makes is recorded in it.
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &context, &c.bounds, nullptr, nullptr, 0),
                  S_OK);
        std::vector<std::string> expected = {
            "rectangle " + std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) + " " +
                std::to_string(b.bottom),
            "align 30",  // TA_CENTER | TA_BASELINE
            "text " + std::to_string(c.x) + " " + std::to_string(c.y) + " QuillmarkSubmit"};
        EXPECT_EQ(context.calls, expected);
    }
    RecordingContext context;
    RECTL bounds{0, 0, 10, 10};
    // A null drawing context and null bounds each give E_POINTER. The recorder given in the second
    // call stays empty, so nothing is drawn in that case.
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0),
              E_POINTER);
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &context, nullptr, nullptr, nullptr, 0),
              E_POINTER);
    EXPECT_TRUE(context.calls.empty());
    DWORD status = 5;
    // The status starts as 5 so a write would show. GetViewStatus is not implemented.
    EXPECT_EQ(view->GetViewStatus(&status), E_NOTIMPL);
    EXPECT_EQ(view->Release(), 0u);
}

TEST_F(ComObjectTest, KeepsItsExtentAndItsClass) {
    registerModule();
    IOleObject* ole = create<IOleObject>(IID_IOleObject);
    ASSERT_NE(ole, nullptr);
    IPersistStreamInit* persist = nullptr;
    IViewObject2* view = nullptr;
    IProvideClassInfo2* info = nullptr;
    ASSERT_EQ(ole->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)), S_OK);
    ASSERT_EQ(ole->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&view)), S_OK);
    ASSERT_EQ(ole->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);

    CLSID clsid{};
    ASSERT_EQ(ole->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_QuillmarkSubmit);
    clsid = GUID_NULL;
    ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_QuillmarkSubmit);
    DWORD misc = 0;
    ASSERT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
    EXPECT_EQ(misc, kMiscStatus);
    EXPECT_EQ(misc, OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME | OLEMISC_ACTIVATEWHENVISIBLE |
                        OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE);
    // For any aspect but content, the status is 0, the same as the MiscStatus default value in the
    // registry.
    ASSERT_EQ(ole->GetMiscStatus(DVASPECT_ICON, &misc), S_OK);
    EXPECT_EQ(misc, 0u) << "as registered: MiscStatus itself is 0";

    // No type information, and no event interface to name.
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(info->GetClassInfo(&typeInfo), E_NOTIMPL);
    EXPECT_EQ(typeInfo, nullptr);
    GUID guid = CLSID_QuillmarkSubmit;
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_FAIL);
    EXPECT_TRUE(guid == GUID_NULL);
    // A GUIDKIND other than the default source one is an invalid argument.
    EXPECT_EQ(info->GetGUID(7, &guid), E_INVALIDARG);

    // Two inches square until told otherwise; only the content aspect has a size.
    SIZEL size{};
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    // The extent is in HIMETRIC (0.01 mm), with 2540 units to the inch. Two inches is 2 × 2540 =
    // 5080.
    EXPECT_EQ(size.cx, 5080);
    EXPECT_EQ(size.cy, 5080);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ULARGE_INTEGER maxSize = 0;
    ASSERT_EQ(persist->GetSizeMax(&maxSize), S_OK);
    // Three 32-bit values: version, cx and cy, so 3 × 4 = 12 bytes.
    EXPECT_EQ(maxSize, 12u);
    // As a LONG, 0x80000001 is negative. Read back unsigned, the same bits are 2147483649, which
    // is what the unpack below prints.
    SIZEL wanted{1234, static_cast<LONG>(0x80000001)};  // a height with the top bit set survives as 32 bits
    // An aspect other than content is refused with DV_E_DVASPECT and does not mark the object
    // dirty.
    EXPECT_EQ(ole->SetExtent(DVASPECT_ICON, &wanted), DV_E_DVASPECT);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(ole->SetExtent(DVASPECT_CONTENT, &wanted), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    EXPECT_EQ(ole->GetExtent(DVASPECT_THUMBNAIL, &size), DV_E_DVASPECT);
    ASSERT_EQ(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size), S_OK);
    EXPECT_EQ(size.cx, 1234);
    EXPECT_EQ(size.cy, wanted.cy);

    // Saved without clearing, then with: the stream holds version 1, "_cx", "_cy".
    platform::MemoryStream* kept = platform::MemoryStream::create();
    // A Save with clearDirty 0 leaves the object dirty, and one with 1 clears it. Both write the
    // same bytes.
    ASSERT_EQ(persist->Save(kept, 0), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    platform::MemoryStream* stream = platform::MemoryStream::create();
    ASSERT_EQ(persist->Save(stream, 1), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(stream->bytes(), kept->bytes());
    const std::vector<uint8_t>& saved = stream->bytes();
    // An independent reader unpacks the bytes as three little-endian unsigned 32-bit integers and
    // should print "1 1234 2147483649".
    EXPECT_EQ(pythonref::runOverBytes("import sys, struct\n"
                                      "print(*struct.unpack(\"<III\", open(sys.argv[1], \"rb\").read()))\n",
                                      std::string(saved.begin(), saved.end())),
              "1 1234 2147483649\n");
    kept->Release();

    // A second object reads it back; short or foreign streams change nothing.
    IPersistStreamInit* other = create<IPersistStreamInit>(IID_IPersistStreamInit);
    ASSERT_NE(other, nullptr);
    IOleObject* otherOle = nullptr;
    ASSERT_EQ(other->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&otherOle)), S_OK);
    std::vector<uint8_t> foreign = saved;
    foreign[0] = 2;
    // Three bad streams are tried: the first 8 bytes only (cy missing), the version byte changed
    // to 2, and an empty stream. Each must fail with E_FAIL and leave the extent at 5080 × 5080.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>(saved.begin(), saved.begin() + 8), foreign,
                                            std::vector<uint8_t>()}) {
        platform::MemoryStream* badStream = platform::MemoryStream::create(bad);
        EXPECT_EQ(other->Load(badStream), E_FAIL);
        badStream->Release();
        ASSERT_EQ(otherOle->GetExtent(DVASPECT_CONTENT, &size), S_OK);
        EXPECT_EQ(size.cx, 5080);
        EXPECT_EQ(size.cy, 5080);
    }
    EXPECT_EQ(other->Load(nullptr), E_POINTER);
    // The stream is moved back to the start, because Save left its position at the end.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(other->Load(stream), S_OK);
    ASSERT_EQ(otherOle->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 1234);
    EXPECT_EQ(size.cy, wanted.cy);
    // A successful Load leaves the object clean, and InitNew then restores the default size.
    EXPECT_EQ(other->IsDirty(), S_FALSE);
    ASSERT_EQ(other->InitNew(), S_OK);
    ASSERT_EQ(otherOle->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 5080);
    EXPECT_EQ(size.cy, 5080);
    stream->Release();

    // The container machinery behind the other methods is not there.
    IEnumOLEVERB* verbs = reinterpret_cast<IEnumOLEVERB*>(1);
    EXPECT_EQ(ole->EnumVerbs(&verbs), E_NOTIMPL);
    EXPECT_EQ(verbs, nullptr);
    EXPECT_EQ(ole->DoVerb(0, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, nullptr), E_POINTER);

    otherOle->Release();
    EXPECT_EQ(other->Release(), 0u);
    info->Release();
    view->Release();
    persist->Release();
    EXPECT_EQ(ole->Release(), 0u);
}

// canUnloadNow answers S_FALSE while any object is alive, counting both objects and every
// interface reference. The extra IOleObject reference keeps the first object alive after its
// IQuillmarkSubmit reference is released.
TEST_F(ComObjectTest, ReleasedObjectsLetTheModuleGo) {
    registerModule();
    IQuillmarkSubmit* first = create<IQuillmarkSubmit>(IID_IQuillmarkSubmit);
    IQuillmarkSubmit* second = create<IQuillmarkSubmit>(IID_IQuillmarkSubmit);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    IOleObject* ole = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    EXPECT_EQ(first->Release(), 1u) << "the IOleObject reference holds it";
    EXPECT_EQ(moduleCanUnloadNow(), S_FALSE);
    EXPECT_EQ(ole->Release(), 0u);
    EXPECT_EQ(moduleCanUnloadNow(), S_FALSE) << "the second object lives";
    // With the second object still alive, this does not unload the module.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(moduleLoaded());
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(moduleCanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();
    // Let go, but kept mapped with the tables it built; a new object finds it again.
    EXPECT_TRUE(moduleLoaded());
    // A new object made after the module may unload counts as a live object again.
    IQuillmarkSubmit* again = create<IQuillmarkSubmit>(IID_IQuillmarkSubmit);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(moduleCanUnloadNow(), S_FALSE);
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(moduleCanUnloadNow(), S_OK);
}

// Null pointers: a null BSTR argument is empty text; a null out pointer is E_POINTER and the
// member does nothing at all.
TEST_F(ComObjectTest, NullArgumentsAndNullResults) {
    registerModule();
    IQuillmarkSubmit* q = create<IQuillmarkSubmit>(IID_IQuillmarkSubmit);
    ASSERT_NE(q, nullptr);
    // Authorize with a null out pointer returns E_POINTER and authorizes nothing. Login still
    // answers 0 afterwards, and the data directory is never created.
    EXPECT_EQ(q->Authorize(nullptr), E_POINTER);
    LONG result = -1;
    BSTR name = newBstr(u"alice");
    ASSERT_EQ(q->Login(name, name, &result), S_OK);
    EXPECT_EQ(result, 0) << "the refused Authorize enabled nothing";
    EXPECT_FALSE(fs::exists(m_settings.dataDir())) << "nor made the data directory";

    // A null BSTR is read as empty text. An empty name needs an initial submit (1), and an empty
    // file name or URL fails (0).
    ASSERT_EQ(q->NeedsInitialSubmit(nullptr, &result), S_OK);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(q->LoadUrls(nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(q->FetchPageInfo(nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);

    EXPECT_EQ(q->Login(name, name, nullptr), E_POINTER);
    EXPECT_EQ(q->SubmitUrl(name, nullptr), E_POINTER);
    EXPECT_EQ(q->SubmitExplicit(name, name, name, name, nullptr), E_POINTER);
    EXPECT_EQ(q->NeedsInitialSubmit(name, nullptr), E_POINTER);
    EXPECT_EQ(q->FetchPageInfo(name, nullptr), E_POINTER);
    EXPECT_EQ(q->LoadUrls(name, nullptr), E_POINTER);
    EXPECT_EQ(q->get_LoggedIn(nullptr), E_POINTER);
    EXPECT_EQ(q->get_NumLinks(nullptr), E_POINTER);
    // These five getters share one signature, so a single member-function pointer can call each of
    // them.
    for (auto getter : {&IQuillmarkSubmit::get_LastTitle, &IQuillmarkSubmit::get_LastExtended,
                        &IQuillmarkSubmit::get_LastTags, &IQuillmarkSubmit::get_DefaultLogin,
                        &IQuillmarkSubmit::get_DefaultPassword}) {
        EXPECT_EQ((q->*getter)(nullptr), E_POINTER);
    }
    EXPECT_EQ(q->GetLink(0, nullptr), E_POINTER);
    SysFreeString(name);
    EXPECT_EQ(q->Release(), 0u);
}

// ---- the whole road, once through the vtable and once by name ----

class ComObjectRoadTest : public ComObjectTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter picks the caller: true calls members by name through IDispatch, false through
    // the vtable.
    std::unique_ptr<MemberCaller> caller(IQuillmarkSubmit* object) {
        if (GetParam()) return std::make_unique<DispatchCaller>(object);
        return std::make_unique<VtableCaller>(object);
    }

    // The stand-in's own reading of the bookmarks it stored: url|description|extended|tags lines.
    std::string bookmarks() { return m_standIn.bookmarks("alice"); }

    StandIn m_standIn;
    NginxPeer m_pages;
};

TEST_P(ComObjectRoadTest, EveryMemberAgainstTheStandIn) {
    ASSERT_TRUE(NginxPeer::available());
    ASSERT_TRUE(m_standIn.start({"--account", "alice:s\u00e9cret"}));
    m_settings.setService("http://127.0.0.1:" + std::to_string(m_standIn.port()));
    m_pages.writeFile("page.html",
                      "<html><head><meta charset=\"utf-8\"><title>Die alte Br&uuml;cke</title>\n"
                      "<meta name=\"description\" content=\"Stein &amp; Wasser \xc3\xbc" "ber dem Fluss\">\n"
                      "</head><body><p>bridge river bridge stone bridge river</p>\n"
                      "<a href=\"/second.html\">second</a> <a href=\"third.html\">third</a>\n"
                      "<a href=\"http://elsewhere.example/x.html\">elsewhere</a></body></html>\n");
    ASSERT_TRUE(m_pages.start("server { listen 127.0.0.1:{PORT}; root {ROOT}; }"));
    const std::u16string page = ascii16(m_pages.url(""));
    const std::u16string pageUrl = page + u"/page.html";
    registerModule();

    IQuillmarkSubmit* object = create<IQuillmarkSubmit>(IID_IQuillmarkSubmit);
    ASSERT_NE(object, nullptr);
    std::unique_ptr<MemberCaller> c = caller(object);

    // Before Authorize: nothing that needs it works, and nothing reaches the service.
    EXPECT_EQ(c->number("Login", {u"alice", kPassword}), 0);
    EXPECT_EQ(c->number("SubmitUrl", {pageUrl}), 0);
    EXPECT_EQ(c->number("SubmitExplicit", {pageUrl, u"t", u"e", u"x"}), 0);
    EXPECT_EQ(c->number("LoggedIn"), 0);
    EXPECT_EQ(c->text("DefaultLogin"), u"");
    EXPECT_EQ(c->text("DefaultPassword"), u"");
    EXPECT_EQ(c->text("LastTitle"), u"");
    EXPECT_EQ(c->number("NeedsInitialSubmit", {u"alice"}), 1);
    EXPECT_TRUE(m_standIn.requests().empty());

    // The first login of a name posts the promotional bookmark.
    EXPECT_EQ(c->number("Authorize"), 1);
    EXPECT_TRUE(fs::is_directory(m_settings.dataDir()));
    EXPECT_EQ(c->number("Login", {u"alice", kPassword}), 1);
    EXPECT_EQ(c->number("LoggedIn"), 1);
    // "ALICE" counts as the name that already logged in, so names are compared without regard to
    // letter case. A name that has not logged in still answers 1.
    EXPECT_EQ(c->number("NeedsInitialSubmit", {u"ALICE"}), 0);
    EXPECT_EQ(c->number("NeedsInitialSubmit", {u"bob"}), 1);
    EXPECT_EQ(bookmarks(),
              "https://www.fenwold.example/|Web Directory @ Fenwold|Building a New Directory for the World Wide "
              "Web|directory web search industry business free submit url listing links index popular cool\n");

    // A page's text comes back as text, the links to its own site into the list.
    EXPECT_EQ(c->number("FetchPageInfo", {pageUrl}), 1);
    EXPECT_EQ(c->text("LastTitle"), u"Die alte Br\u00fccke");
    EXPECT_EQ(c->text("LastExtended"), u"Stein & Wasser \u00fcber dem Fluss");
    const std::u16string tags = c->text("LastTags");
    ASSERT_EQ(c->number("NumLinks"), 2);
    std::set<std::u16string> links{c->text("GetLink", {LONG{0}}), c->text("GetLink", {LONG{1}})};
    EXPECT_EQ(links, (std::set<std::u16string>{page + u"/second.html", page + u"/third.html"}));
    // An index outside the two links gives an empty text, as an empty BSTR and not a failure.
    EXPECT_EQ(c->text("GetLink", {LONG{-1}}), u"");
    EXPECT_EQ(c->text("GetLink", {LONG{2}}), u"");

    // Posted texts reach the service as the characters given.
    EXPECT_EQ(c->number("SubmitExplicit", {u"https://example.org/stra\u00dfe", u"Gr\u00fc\u00dfe \u20ac",
                                           u"\u65e5\u672c", u"tag1 tag2"}),
              1);
    // SubmitUrl posts the title, description and tags that FetchPageInfo found. The second stored
    // line checks exactly that, with the tags converted to UTF-8.
    EXPECT_EQ(c->number("SubmitUrl", {pageUrl}), 1);
    std::string stored = bookmarks();
    EXPECT_NE(stored.find("https://example.org/stra\xc3\x9f" "e|Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac|"
                          "\xe6\x97\xa5\xe6\x9c\xac|tag1 tag2\n"),
              std::string::npos)
        << stored;
    XString tags8;
    tags8.setUtf16Units(tags.data(), static_cast<uint32_t>(tags.size()));
    EXPECT_NE(stored.find(std::string(pageUrl.begin(), pageUrl.end()) + "|Die alte Br\xc3\xbc" "cke|Stein & Wasser "
                          "\xc3\xbc" "ber dem Fluss|" + tags8.getUtf8() + "\n"),
              std::string::npos)
        << stored;

    // The link list: cleared, then filled from a file whose name is not ASCII.
    c->nothing("ClearLinks");
    EXPECT_EQ(c->number("NumLinks"), 0);
    // The file name is not ASCII and is passed as UTF-16, so LoadUrls must turn it back into the
    // UTF-8 name on disk. The CRLF line ending is removed, and the UTF-8 in the file comes back as
    // UTF-16.
    const std::string listName = "Lesezeichen-\xc3\xa4\xc3\xb6\xc3\xbc-\xe2\x82\xac.txt";
    controltest::writeFile(m_settings.file(listName), "http://one.example/\r\nhttp://two.example/Gr\xc3\xbc\xc3\x9f" "e\n");
    XString listName16;
    listName16.setUtf8(m_settings.file(listName).c_str());
    const std::u16string listPath = listName16.getUtf16();
    EXPECT_EQ(c->number("LoadUrls", {listPath}), 1);
    ASSERT_EQ(c->number("NumLinks"), 2);
    EXPECT_EQ(c->text("GetLink", {LONG{0}}), u"http://one.example/");
    EXPECT_EQ(c->text("GetLink", {LONG{1}}), u"http://two.example/Gr\u00fc\u00dfe");
    // A missing file answers 0 and leaves the two loaded links in place.
    EXPECT_EQ(c->number("LoadUrls", {listPath + u".missing"}), 0);
    EXPECT_EQ(c->number("NumLinks"), 2);

    c->nothing("SleepSec", {LONG{0}});
    c->nothing("SleepSec", {LONG{-3}});
    // The caller holds a plain pointer to the object, so it is dropped before the last Release.
    c.reset();
    EXPECT_EQ(object->Release(), 0u);

    // A new object reads the last login back on Authorize.
    object = create<IQuillmarkSubmit>(IID_IQuillmarkSubmit);
    ASSERT_NE(object, nullptr);
    c = caller(object);
    EXPECT_EQ(c->number("Authorize"), 1);
    EXPECT_EQ(c->text("DefaultLogin"), u"alice");
    EXPECT_EQ(c->text("DefaultPassword"), kPassword);
    EXPECT_EQ(c->number("LoggedIn"), 0);
    c.reset();
    EXPECT_EQ(object->Release(), 0u);
    // With every object released, the module reports that it may be unloaded.
    EXPECT_EQ(moduleCanUnloadNow(), S_OK);
}

// The two runs are named after the way they call the members.
INSTANTIATE_TEST_SUITE_P(Calls, ComObjectRoadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByName" : "ThroughTheVtable");
                         });

}  // namespace
