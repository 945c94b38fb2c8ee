// BookmarkServiceClient.h: the worker behind QuillmarkSubmit: the session with the bookmarking
// service, its two requests (log in, post a bookmark), and the page fetcher with its link list.
//
// The service is named by QUILLMARK_SERVICE_URL (ServiceEndpoint.h), read when the client is
// made. Every request builds its own HttpMan, so each login and each post opens its own
// connection. Texts are bytes: account and password ANSI, page texts UTF-8; the client passes
// them on unchanged and never logs the password.
#pragma once

#include "control/IQuillmarkSubmit.h"
#include "control/ServiceEndpoint.h"
#include "core/ClsStringArray.h"
#include "core/StringBuffer.h"
#include "markup/WordList.h"

class BookmarkServiceClient {
public:
    // The promotional bookmark's URL and the crawler's information page: the maker has no real
    // site, so both sit under the reserved example domain.
    static constexpr const char* kPromotionalUrl = kQuillmarkPromotionalUrl;
    static constexpr const char* kCrawlerInfoUrl = "https://www.fenwold.example/crawler";
    static constexpr const char* kCrawlerUserAgent = "Lanternfold/1.1 (+https://www.fenwold.example/crawler)";
    static constexpr int kSuggestedTags = 10;

    BookmarkServiceClient();
    BookmarkServiceClient(const BookmarkServiceClient&) = delete;
    BookmarkServiceClient& operator=(const BookmarkServiceClient&) = delete;
    virtual ~BookmarkServiceClient();

    // Adds the file's non-empty lines to the link list, skipping those already there. False,
    // the list unchanged, when the file cannot be read.
    bool loadUrls(const char* utf8Path);
    void clearLinks();
    int numLinks() const;
    // `out` is emptied, then receives entry `index`; false outside 0 .. numLinks() - 1.
    bool getLink(int index, StringBuffer& out);

    // Logs in with `account` and `password`. True only when the service set a non-empty,
    // unexpired "_user" cookie, which becomes `loginCookie`; otherwise `loginCookie` stays.
    // An empty account name fails with nothing sent.
    bool login();
    // Posts one bookmark under `account` with the session cookie, its URL without the blanks and
    // control characters at its ends. True only on a 2xx or 3xx answer; false with nothing sent
    // when there is no session.
    bool submitExplicit(const char* url, const char* description, const char* extended, const char* tags);
    // Appends the text and a line break to the file `logPath` names; nothing when it is empty.
    void logMessage(const char* text);

    // Fetches the page at the URL without its blank ends; `title` is appended to, `extended` and
    // `tags` replaced (all UTF-8), and the page's links to its own site go into the link list.
    // False, all untouched, when the page cannot be fetched.
    bool fetchPageInfoInto(const char* url, StringBuffer& title, StringBuffer& extended, StringBuffer& tags);
    // The three outputs emptied, then fetchPageInfoInto.
    bool fetchPageInfo(const char* url, StringBuffer& title, StringBuffer& extended, StringBuffer& tags);
    // The three outputs emptied, the page fetched, then posted with its title as the description.
    bool submitUrl(const char* url, StringBuffer& title, StringBuffer& extended, StringBuffer& tags);

    const ServiceEndpoint& getService() const { return m_service; }
    // Caps every wait of every request (connect and read) at `seconds`; 0, the default, keeps
    // each request's own time-outs. Lets tests meet a dead service without long waits.
    void setTimeoutCap(int seconds) { m_timeoutCap = seconds; }

    ClsStringArray links;  // unique: a link already present is not added again
    WordList stopWords;    // words never suggested as tags
    StringBuffer loginCookie;
    StringBuffer account;   // ANSI
    StringBuffer password;  // ANSI
    StringBuffer logPath;   // empty: no diagnostic log

private:
    int cappedTimeout(int seconds) const;

    ServiceEndpoint m_service;
    int m_timeoutCap = 0;
};
