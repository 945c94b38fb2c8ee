// FakeQuillmark.h: a stand-in bookmarking component for the window's tests.
//
// It implements IQuillmarkSubmit with scripted results, writes one line per member called into
// a shared event list ("SubmitUrl(http://a/)", "LoggedIn", "GetLink(0)"), and can run a hook at
// each call, so a test can look at the window while the call "blocks". It is reference counted
// like a real object and frees itself at the last Release; every string it returns is a fresh
// BSTR that the window has to free.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "control/IQuillmarkSubmit.h"

struct FakeScript {
    LONG authorize = 1;
    LONG loggedIn = 0;
    LONG needsInitialSubmit = 0;
    LONG login = 1;
    LONG submitUrl = 1;
    LONG submitExplicit = 1;
    LONG fetchPageInfo = 1;
    LONG loadUrls = 1;
    QString lastTitle, lastExtended, lastTags, defaultLogin, defaultPassword;
    QStringList links;
    // A member (by its call name) that fails at the COM level with `failure`, still filling its
    // out value, as a careless component might.
    std::string failingMember;
    HRESULT failure = E_FAIL;
};

class FakeQuillmark final : public IQuillmarkSubmit {
public:
    explicit FakeQuillmark(std::vector<std::string>& events) : m_events(events) {}

    FakeScript script;
    // Runs after a call is recorded, before it returns; gets the recorded line.
    std::function<void(const std::string& call)> onCall;
    ULONG references() const { return m_references; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IQuillmarkSubmit) {
            *object = static_cast<IQuillmarkSubmit*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT Login(BSTR loginName, BSTR password, LONG* success) override {
        return number(call("Login", {loginName, password}), script.login, success);
    }
    HRESULT SubmitUrl(BSTR url, LONG* success) override {
        return number(call("SubmitUrl", {url}), script.submitUrl, success);
    }
    HRESULT SubmitExplicit(BSTR url, BSTR title, BSTR extended, BSTR tags, LONG* success) override {
        return number(call("SubmitExplicit", {url, title, extended, tags}), script.submitExplicit, success);
    }
    HRESULT Authorize(LONG* success) override { return number(call("Authorize"), script.authorize, success); }
    HRESULT NeedsInitialSubmit(BSTR login, LONG* retval) override {
        return number(call("NeedsInitialSubmit", {login}), script.needsInitialSubmit, retval);
    }
    HRESULT get_LastTitle(BSTR* pVal) override { return text(call("LastTitle"), script.lastTitle, pVal); }
    HRESULT get_LastExtended(BSTR* pVal) override { return text(call("LastExtended"), script.lastExtended, pVal); }
    HRESULT get_LastTags(BSTR* pVal) override { return text(call("LastTags"), script.lastTags, pVal); }
    HRESULT FetchPageInfo(BSTR url, LONG* success) override {
        return number(call("FetchPageInfo", {url}), script.fetchPageInfo, success);
    }
    HRESULT get_LoggedIn(LONG* pVal) override { return number(call("LoggedIn"), script.loggedIn, pVal); }
    HRESULT get_DefaultLogin(BSTR* pVal) override { return text(call("DefaultLogin"), script.defaultLogin, pVal); }
    HRESULT get_DefaultPassword(BSTR* pVal) override {
        return text(call("DefaultPassword"), script.defaultPassword, pVal);
    }
    HRESULT get_NumLinks(LONG* pVal) override {
        return number(call("NumLinks"), static_cast<LONG>(script.links.size()), pVal);
    }
    HRESULT GetLink(LONG index, BSTR* url) override {
        std::string name = "GetLink(" + std::to_string(index) + ")";
        bool inRange = index >= 0 && index < script.links.size();
        return text(record(name, "GetLink"), inRange ? script.links.at(index) : QString(), url);
    }
    HRESULT ClearLinks() override {
        script.links.clear();
        return call("ClearLinks");
    }
    HRESULT LoadUrls(BSTR filename, LONG* success) override {
        return number(call("LoadUrls", {filename}), script.loadUrls, success);
    }
    HRESULT SleepSec(LONG seconds) override { return record("SleepSec(" + std::to_string(seconds) + ")", "SleepSec"); }

    static QString fromBstr(BSTR text) {
        return text ? QString(reinterpret_cast<const QChar*>(text), static_cast<qsizetype>(SysStringLen(text)))
                    : QString();
    }

private:
    ~FakeQuillmark() = default;

    HRESULT call(const char* member, std::initializer_list<BSTR> arguments = {}) {
        std::string line = member;
        if (arguments.size() > 0) {
            QStringList texts;
            for (BSTR argument : arguments) texts << fromBstr(argument);
            line += "(" + texts.join(QLatin1Char(',')).toStdString() + ")";
        }
        return record(line, member);
    }

    HRESULT record(const std::string& line, const char* member) {
        m_events.push_back(line);
        if (onCall) onCall(line);
        return member == script.failingMember ? script.failure : S_OK;
    }

    static HRESULT number(HRESULT hr, LONG value, LONG* out) {
        *out = value;
        return hr;
    }

    static HRESULT text(HRESULT hr, const QString& value, BSTR* out) {
        *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(value.utf16()), static_cast<uint32_t>(value.size()));
        return hr;
    }

    std::vector<std::string>& m_events;
    ULONG m_references = 1;
};
