// QuillmarkCaller.h: the window's side of IQuillmarkSubmit, one call per member, in Qt's text.
//
// Each member takes and gives QString and LONG instead of BSTRs and out parameters: arguments
// become BSTRs for the length of the call, every returned BSTR is read and freed here. The
// component answers S_OK to everything; a member that fails at the COM level anyway is reported
// to stderr (member, result code and its reason) and to the failure handler, and reads as a
// failure (0 or empty text), since its out value cannot be trusted.
#pragma once

#include <QString>
#include <functional>

#include "control/IQuillmarkSubmit.h"

class BstrText;

class QuillmarkCaller {
public:
    // Receives one English sentence naming the member, the result code and its reason.
    using FailureHandler = std::function<void(const QString& report)>;

    // Holds a reference to `quill` (not null) until it goes.
    explicit QuillmarkCaller(IQuillmarkSubmit* quill);
    QuillmarkCaller(const QuillmarkCaller&) = delete;
    QuillmarkCaller& operator=(const QuillmarkCaller&) = delete;
    ~QuillmarkCaller();

    void setFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }

    LONG Login(const QString& loginName, const QString& password);
    LONG SubmitUrl(const QString& url);
    LONG SubmitExplicit(const QString& url, const QString& title, const QString& extended, const QString& tags);
    LONG Authorize();
    LONG NeedsInitialSubmit(const QString& login);
    QString LastTitle();
    QString LastExtended();
    QString LastTags();
    LONG FetchPageInfo(const QString& url);
    LONG LoggedIn();
    QString DefaultLogin();
    QString DefaultPassword();
    LONG NumLinks();
    QString GetLink(LONG index);
    void ClearLinks();
    LONG LoadUrls(const QString& filename);
    void SleepSec(LONG numSeconds);

    // The text reported for a member that answered `hr`.
    static QString failureReport(const char* member, HRESULT hr);

private:
    bool succeeded(HRESULT hr, const char* member);
    LONG number(HRESULT hr, const char* member, LONG value);
    QString text(HRESULT hr, const char* member, const BstrText& value);

    IQuillmarkSubmit* m_quill;
    FailureHandler m_onFailure;
};
