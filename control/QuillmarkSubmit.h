// QuillmarkSubmit.h: the bookmarking component as a plain class, the one thing QuillmarkX offers.
//
// The COM layer holds one QuillmarkSubmit per object and calls these 17 operations, one per
// member of IQuillmarkSubmit, on the caller's thread. Text comes in as XString (filled from the
// caller's UTF-16) and goes out the same way; this class does the conversions the service needs:
//
//   - account name and password go to the ANSI code page, and a text the page cannot hold
//     exactly fails the login instead of sending a different name or password;
//   - URLs, SubmitExplicit's texts and the LastTitle/LastExtended/LastTags results are UTF-8, so
//     a page's text reaches the service as the page's own bytes, whatever passes through the window;
//   - DefaultLogin and DefaultPassword are ANSI, as the last-login file keeps them;
//   - LoadUrls opens the UTF-8 form of the file name.
//
// Two files live in the data directory (DataDirectory.h): "lastLogin.txt" (the account name of
// the last successful login and its password protected for this user) and "quillmarkDat.dat"
// (the account names that have had their promotional bookmark). Failures are results (false, 0
// or an empty text); nothing throws.
#pragma once

#include "control/BookmarkServiceClient.h"
#include "core/StringBuffer.h"

class XString;

class QuillmarkSubmit {
public:
    QuillmarkSubmit();
    QuillmarkSubmit(const QuillmarkSubmit&) = delete;
    QuillmarkSubmit& operator=(const QuillmarkSubmit&) = delete;
    virtual ~QuillmarkSubmit();

    // Logs in; on the first login of a name posts the promotional bookmark; writes the last-login
    // file. A failure leaves the earlier account name, password and session as they were.
    bool Login(const XString& loginName, const XString& password);
    // Fetches the page and posts it; LastTitle, LastExtended and LastTags receive what was found.
    bool SubmitUrl(const XString& url);
    bool SubmitExplicit(const XString& url, const XString& title, const XString& extended, const XString& tags);
    // Enables the component, makes the data directory and reads the last login.
    bool Authorize();
    // True when this account name (ASCII case ignored) has not yet had its promotional bookmark.
    bool NeedsInitialSubmit(const XString& login);
    void LastTitle(XString& out);
    void LastExtended(XString& out);
    void LastTags(XString& out);
    bool FetchPageInfo(const XString& url);
    bool LoggedIn() const { return loggedIn; }
    void DefaultLogin(XString& out);
    void DefaultPassword(XString& out);
    int NumLinks() const;
    // The link at a 0-based index; empty outside 0 .. NumLinks() - 1.
    void GetLink(int index, XString& out);
    void ClearLinks();
    bool LoadUrls(const XString& filename);
    // Blocks the calling thread; a negative count sleeps not at all.
    void SleepSec(int numSeconds);

    // The service client, for the COM layer's diagnostics and for tests (time-outs).
    BookmarkServiceClient& getClient() { return client; }

private:
    // Login's steps after the conversion; the caller puts the session back when it fails.
    bool loginWithNames(StringBuffer& ansiName, StringBuffer& ansiPassword);
    void readLastLogin();

    bool authorized = false;
    bool loggedIn = false;
    BookmarkServiceClient client;
    StringBuffer m_lastTitle;        // UTF-8
    StringBuffer m_lastExtended;     // UTF-8
    StringBuffer m_lastTags;         // UTF-8
    StringBuffer m_defaultLogin;     // ANSI
    StringBuffer m_defaultPassword;  // ANSI
};
