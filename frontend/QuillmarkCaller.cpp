// QuillmarkCaller.cpp: the members, their BSTRs and their result codes.
#include "frontend/QuillmarkCaller.h"

#include <cstdio>

#include "frontend/BstrText.h"
#include "platform/com/HResultText.h"

// Takes one reference on construction and gives it back in the destructor. Copying is deleted, so
// each caller object pairs exactly one AddRef with one Release.
QuillmarkCaller::QuillmarkCaller(IQuillmarkSubmit* quill) : m_quill(quill) { m_quill->AddRef(); }

QuillmarkCaller::~QuillmarkCaller() { m_quill->Release(); }

// Builds the report from the member name, the code and platform::hresultText's reason, falling
// back to "unknown failure" when that gives null. The code is cast to unsigned before formatting,
// so a failure code prints as eight upper-case hex digits rather than as a negative number. E_FAIL
// reads "HRESULT 0x80004005", and a small code such as 5 is padded to "00000005".
QString QuillmarkCaller::failureReport(const char* member, HRESULT hr) {
    const char* reason = platform::hresultText(hr);
    return QStringLiteral("IQuillmarkSubmit::%1 failed with HRESULT 0x%2 (%3)")
        .arg(QLatin1String(member))
        .arg(QString::number(static_cast<uint32_t>(hr), 16).rightJustified(8, QLatin1Char('0')).toUpper())
        .arg(QLatin1String(reason != nullptr ? reason : "unknown failure"));
}

// Writes the report to stderr before calling the handler, because the handler may not return:
// main's handler ends the process. With no handler set, a failure shows only as the false result
// and the zero or empty value the callers derive from it.
bool QuillmarkCaller::succeeded(HRESULT hr, const char* member) {
    if (SUCCEEDED(hr)) return true;
    QString report = failureReport(member, hr);
    std::fprintf(stderr, "markwright: %s\n", report.toUtf8().constData());
    if (m_onFailure) m_onFailure(report);
    return false;
}

// On failure the out value is dropped and 0 is returned, even when the component wrote a number,
// as FakeQuillmark does for its failing member.
LONG QuillmarkCaller::number(HRESULT hr, const char* member, LONG value) { return succeeded(hr, member) ? value : 0; }

// The same rule holds for text: a failed member reads as an empty QString, whatever its BSTR
// holds.
QString QuillmarkCaller::text(HRESULT hr, const char* member, const BstrText& value) {
    return succeeded(hr, member) ? value.text() : QString();
}

LONG QuillmarkCaller::Login(const QString& loginName, const QString& password) {
    // The BSTR copies are locals, so they outlive the COM call and are released only when this
    // method returns.
    BstrText name(loginName), secret(password);
    // Starts at 0, so a member that succeeds without writing its out value reads as 0.
    LONG result = 0;
    HRESULT hr = m_quill->Login(name.get(), secret.get(), &result);
    return number(hr, "Login", result);
}

LONG QuillmarkCaller::SubmitUrl(const QString& url) {
    BstrText address(url);
    LONG result = 0;
    HRESULT hr = m_quill->SubmitUrl(address.get(), &result);
    return number(hr, "SubmitUrl", result);
}

LONG QuillmarkCaller::SubmitExplicit(const QString& url, const QString& title, const QString& extended,
                                     const QString& tags) {
    BstrText address(url), heading(title), description(extended), words(tags);
    LONG result = 0;
    HRESULT hr = m_quill->SubmitExplicit(address.get(), heading.get(), description.get(), words.get(), &result);
    return number(hr, "SubmitExplicit", result);
}

LONG QuillmarkCaller::Authorize() {
    LONG result = 0;
    HRESULT hr = m_quill->Authorize(&result);
    return number(hr, "Authorize", result);
}

LONG QuillmarkCaller::NeedsInitialSubmit(const QString& login) {
    BstrText name(login);
    LONG result = 0;
    HRESULT hr = m_quill->NeedsInitialSubmit(name.get(), &result);
    return number(hr, "NeedsInitialSubmit", result);
}

QString QuillmarkCaller::LastTitle() {
    BstrText result;
    // out() gives the component an empty slot to fill, and the BSTR it writes there is then held
    // by `result`.
    HRESULT hr = m_quill->get_LastTitle(result.out());
    return text(hr, "LastTitle", result);
}

QString QuillmarkCaller::LastExtended() {
    BstrText result;
    HRESULT hr = m_quill->get_LastExtended(result.out());
    return text(hr, "LastExtended", result);
}

QString QuillmarkCaller::LastTags() {
    BstrText result;
    HRESULT hr = m_quill->get_LastTags(result.out());
    return text(hr, "LastTags", result);
}

LONG QuillmarkCaller::FetchPageInfo(const QString& url) {
    BstrText address(url);
    LONG result = 0;
    HRESULT hr = m_quill->FetchPageInfo(address.get(), &result);
    return number(hr, "FetchPageInfo", result);
}

LONG QuillmarkCaller::LoggedIn() {
    LONG result = 0;
    HRESULT hr = m_quill->get_LoggedIn(&result);
    return number(hr, "LoggedIn", result);
}

QString QuillmarkCaller::DefaultLogin() {
    BstrText result;
    HRESULT hr = m_quill->get_DefaultLogin(result.out());
    return text(hr, "DefaultLogin", result);
}

QString QuillmarkCaller::DefaultPassword() {
    BstrText result;
    HRESULT hr = m_quill->get_DefaultPassword(result.out());
    return text(hr, "DefaultPassword", result);
}

LONG QuillmarkCaller::NumLinks() {
    LONG result = 0;
    HRESULT hr = m_quill->get_NumLinks(&result);
    return number(hr, "NumLinks", result);
}

// The index is passed on unchecked; the component decides what an out-of-range index returns.
QString QuillmarkCaller::GetLink(LONG index) {
    BstrText result;
    HRESULT hr = m_quill->GetLink(index, result.out());
    return text(hr, "GetLink", result);
}

// Members without an out value only report a failure, and the result of succeeded is not used.
void QuillmarkCaller::ClearLinks() { succeeded(m_quill->ClearLinks(), "ClearLinks"); }

LONG QuillmarkCaller::LoadUrls(const QString& filename) {
    BstrText name(filename);
    LONG result = 0;
    HRESULT hr = m_quill->LoadUrls(name.get(), &result);
    return number(hr, "LoadUrls", result);
}

void QuillmarkCaller::SleepSec(LONG numSeconds) { succeeded(m_quill->SleepSec(numSeconds), "SleepSec"); }
