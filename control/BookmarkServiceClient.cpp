// BookmarkServiceClient.cpp: the link list and the service's two requests, log in and post.
//
// Both requests are form POSTs with a browser's header set, sent on a connection of their own.
// The account name goes into the post's path and both Referer values percent-encoded outside
// A-Za-z0-9._~@-, so a name with a blank or a control byte cannot break the request line; the
// form fields are URL-encoded by the request layer.
#include "control/BookmarkServiceClient.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "control/StopWordSource.h"
#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/UrlForm.h"
#include "core/XString.h"
#include "http/ClsHttpRequest.h"
#include "http/ClsHttpResponse.h"
#include "http/HttpMan.h"
#include "http/UrlHelpers.h"

namespace {

constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.7.8) Gecko/20050511 Firefox/1.0.4";
constexpr const char* kAccept =
    "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,image/png,*/*;q=0.5";
constexpr const char* kAcceptLanguage = "en";
constexpr const char* kAcceptCharset = "ISO-8859-1,utf-8;q=0.7,*;q=0.7";
constexpr const char* kKeepAlive = "300";
constexpr const char* kConnection = "keep-alive";
constexpr const char* kLoginCookie = "_user";

constexpr int kLoginConnectTimeout = 10;
constexpr int kLoginReadTimeout = 20;
constexpr int kPostTimeout = 30;

// The client's own stop words, added after the built-in ones.
constexpr const char* kClientStopWords = "previous next starting always";

bool isAccountNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '~' || c == '@' || c == '-';
}

// The account name as it may stand in a request path: other bytes as "%" and two hex digits.
void encodeAccountName(const StringBuffer& name, StringBuffer& out) {
    static const char kHex[] = "0123456789ABCDEF";
    out.clear();
    for (int i = 0; i < name.getSize(); ++i) {
        auto c = static_cast<unsigned char>(name.charAt(i));
        if (isAccountNameByte(c)) {
            out.appendChar(static_cast<char>(c));
            continue;
        }
        out.appendChar('%');
        out.appendChar(kHex[c >> 4]);
        out.appendChar(kHex[c & 0x0F]);
    }
}

void formEncode(const char* text, StringBuffer& out) {
    DataBuffer bytes;
    StringBuffer source(text);
    bytes.appendStringBuffer(source);
    urlEncodeForm(bytes, out);
}

// The fields every request of the client carries before its Referer, in the service's order.
// The HTTP layer sets Host again when it sends, which moves it after these.
bool addBrowserFields(ClsHttpRequest& request, const std::string& hostText, const char* acceptEncoding) {
    return request.addHeader("Host", hostText.c_str()) && request.addHeader("User-Agent", kBrowserUserAgent) &&
           request.addHeader("Accept", kAccept) && request.addHeader("Accept-Language", kAcceptLanguage) &&
           request.addHeader("Accept-Encoding", acceptEncoding) &&
           request.addHeader("Accept-Charset", kAcceptCharset) && request.addHeader("Keep-Alive", kKeepAlive) &&
           request.addHeader("Connection", kConnection);
}

bool isSuccessStatus(int status) { return status >= 200 && status < 400; }

}  // namespace

BookmarkServiceClient::BookmarkServiceClient() {
    StopWordSource().addTo(stopWords);
    stopWords.addText(kClientStopWords, nullptr, 1, false);
    links.setUnique(true);
}

BookmarkServiceClient::~BookmarkServiceClient() = default;

bool BookmarkServiceClient::loadUrls(const char* utf8Path) {
    return utf8Path != nullptr && links.loadFromFile(utf8Path);
}

void BookmarkServiceClient::clearLinks() { links.clear(); }

int BookmarkServiceClient::numLinks() const { return links.getCount(); }

bool BookmarkServiceClient::getLink(int index, StringBuffer& out) {
    out.clear();
    if (index < 0 || index >= links.getCount()) return false;
    return links.getStringCopy(index, out);
}

int BookmarkServiceClient::cappedTimeout(int seconds) const {
    return m_timeoutCap > 0 ? std::min(seconds, m_timeoutCap) : seconds;
}

bool BookmarkServiceClient::login() {
    if (!m_service.isValid()) {
        logMessage("The bookmarking service setting is not an http or https URL of a host.");
        return false;
    }
    if (account.getSize() == 0) return false;
    ClsHttpRequest request;
    request.usePostForm();
    request.setPath("/login");
    std::string referer = m_service.origin() + "/login";
    bool built = addBrowserFields(request, m_service.hostText(), "gzip") &&
                 request.addHeader("Referer", referer.c_str()) && request.addParam("user_name", account.getString()) &&
                 request.addParam("password", password.getString()) && request.addParam("login", "log in");
    if (!built) return false;

    HttpMan http;
    http.setConnectTimeout(cappedTimeout(kLoginConnectTimeout));
    http.setReadTimeout(cappedTimeout(kLoginReadTimeout));
    std::unique_ptr<ClsHttpResponse> response(
        http.sendRequest(m_service.host().c_str(), m_service.port(), m_service.useTls(), request));
    if (!response) return false;
    XString cookie;
    if (!response->getCookieValue(kLoginCookie, cookie) || cookie.getSizeAnsi() == 0) return false;
    loginCookie.setString(cookie.getAnsi());
    return true;
}

bool BookmarkServiceClient::submitExplicit(const char* givenUrl, const char* description, const char* extended,
                                           const char* tags) {
    // The bookmark names the page the fetcher would fetch: the URL without its blank ends.
    StringBuffer trimmedUrl;
    stripUrlBlankEnds(givenUrl, trimmedUrl);
    const char* url = trimmedUrl.getString();
    if (loginCookie.getSize() == 0) {
        logMessage("Not logged in.");
        return false;
    }
    if (!m_service.isValid() || account.getSize() == 0) return false;
    StringBuffer encodedAccount;
    encodeAccountName(account, encodedAccount);
    StringBuffer path("/");
    path.appendBuffer(encodedAccount);

    StringBuffer referer(m_service.origin().c_str());
    referer.appendBuffer(path);
    referer.append("?v=3&url=");
    formEncode(url, referer);
    referer.append("&title=");
    formEncode(description, referer);
    referer.append("&submit=save");
    StringBuffer cookie("_user=");
    cookie.appendBuffer(loginCookie);

    ClsHttpRequest request;
    request.usePostForm();
    request.setPath(path.getString());
    bool built = addBrowserFields(request, m_service.hostText(), "gzip,deflate") &&
                 request.addHeader("Referer", referer.getString()) && request.addHeader("Cookie", cookie.getString()) &&
                 request.addParam("url", url) && request.addParam("oldurl", url) &&
                 request.addParam("description", description) && request.addParam("extended", extended) &&
                 request.addParam("tags", tags) && request.addParam("submit", " save ");
    if (!built) return false;

    HttpMan http;
    http.setConnectTimeout(cappedTimeout(kPostTimeout));
    http.setReadTimeout(cappedTimeout(kPostTimeout));
    std::unique_ptr<ClsHttpResponse> response(
        http.sendRequest(m_service.host().c_str(), m_service.port(), m_service.useTls(), request));
    return response && isSuccessStatus(response->getStatusCode());
}

void BookmarkServiceClient::logMessage(const char* text) {
    if (logPath.getSize() == 0 || text == nullptr) return;
    FILE* file = openStdioFile(logPath.getString(), "a", nullptr);
    if (file == nullptr) return;
    std::fputs(text, file);
    std::fputc('\n', file);
    closeStdioFile(file);
}
