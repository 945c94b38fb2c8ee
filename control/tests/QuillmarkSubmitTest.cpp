// QuillmarkSubmitTest.cpp: the component's operations as the COM layer calls them, against the
// local stand-in of the service (and a scripted peer where the stand-in cannot misbehave in the
// way needed): login with its promotional post and files, the session kept whole across a failed
// login, the guards, page submission and the link list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "charset/ContentCoding.h"
#include "control/DataProtection.h"
#include "control/QuillmarkSubmit.h"
#include "control/tests/ControlTestSupport.h"
#include "core/LogNull.h"
#include "core/XString.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/SocketPeer.h"

using controltest::IsolatedSettings;
using controltest::StandIn;

namespace {

// Account-data line expected for alice after her promotion; the tests compare it byte for byte,
// with CR LF appended, and never look inside it.
constexpr const char* kAliceLine = "4aeUswUAAABCWmgzMUFZJlNZoOXybgAAAAEAKiQgACGGgZoKG3F3JFOFCQoOXybg";
// Form body of the promotional post sent on a name's first login; the request must end with
// exactly this after its blank line, so field order and the + and %XX encodings have to match.
constexpr const char* kPromotionBody =
    "url=https%3A%2F%2Fwww%2Efenwold%2Eexample%2F&oldurl=https%3A%2F%2Fwww%2Efenwold%2Eexample%2F"
    "&description=Web+Directory+%40+Fenwold&extended=Building+a+New+Directory+for+the+World+Wide+Web"
    "&tags=directory+web+search+industry+business+free+submit+url+listing+links+index+popular+cool&submit=+save+";

// A text as the COM layer hands it over: filled from UTF-16.
struct Text {
    // Fills the text from a NUL-terminated UTF-16 string, the form in which the COM layer passes
    // it.
    explicit Text(const char16_t* units) { value.setUtf16(units); }
    // Widens each byte to one UTF-16 unit without decoding it, so callers pass only ASCII, such as
    // URLs of the local servers.
    explicit Text(const std::string& ascii) : Text(std::u16string(ascii.begin(), ascii.end()).c_str()) {}
    // Lets a Text be passed wherever the component takes a const XString&.
    operator const XString&() const { return value; }
    XString value;
};

// Reads a text back as UTF-16 so it can be compared with u"" literals.
std::u16string utf16Of(XString& text) { return text.getUtf16(); }

// Calls a getter of the component on a fresh XString and returns what it leaves there as UTF-16.
template <typename Getter>
std::u16string result(Getter getter) {
    XString out;
    // Presetting the output catches a getter that leaves it untouched: an expected empty result
    // then proves the getter cleared it.
    out.setAnsi("stale");
    getter(out);
    return utf16Of(out);
}

// Returns only the permission bits (mask 07777), dropping the file-type bits, so the result
// compares directly with 0700 or 0600.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    // EXPECT rather than ASSERT: a missing path records a failure, and the zeroed stat record then
    // yields mode 0.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The size check comes first so the subtraction cannot wrap when the text is shorter than the
// tail.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Builds a complete response with an empty body that closes the connection, passed through toHex
// as the send: steps of a SocketPeer script take it.
std::string httpResponse(const std::string& statusLine, const std::string& fields) {
    return toHex("HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

class QuillmarkSubmitTest : public testing::Test {
protected:
    // Every test depends on the isolated settings, so a failure to set them up stops the test at
    // once.
    void SetUp() override { ASSERT_TRUE(m_settings.ok()); }

    void startService(const std::vector<std::string>& options) {
        ASSERT_TRUE(m_standIn.start(options)) << m_standIn.output();
        m_settings.setService("http://127.0.0.1:" + std::to_string(m_standIn.port()));
    }

    // The last-login file: the name on one line, then the protected password, each ending in CR
    // LF.
    std::string lastLogin() const { return controltest::readFile(m_settings.dataFile("lastLogin.txt")); }
    // The account data: one line for each name that has been promoted.
    std::string accountData() const { return controltest::readFile(m_settings.dataFile("quillmarkDat.dat")); }

    IsolatedSettings m_settings;
    StandIn m_standIn;
};

}  // namespace

// The first login of a name sends one promotional post, and afterwards that name in any letter
// case counts as promoted.
TEST_F(QuillmarkSubmitTest, FirstLoginOfANamePromotesOnceAndIsRemembered) {
    // Two accounts whose names differ only in letter case.
    startService({"--account", "alice:secret", "--account", "Alice:secret"});
    QuillmarkSubmit component;
    // Authorize creates the data directory, readable by the owner only.
    ASSERT_TRUE(component.Authorize());
    EXPECT_EQ(modeOf(m_settings.dataDir()), 0700u);
    EXPECT_TRUE(component.NeedsInitialSubmit(Text(u"alice")));
    EXPECT_FALSE(component.LoggedIn());

    // The sleep is recorded by the settings instead of taken: one pause of 2000 ms follows the
    // login.
    ASSERT_TRUE(component.Login(Text(u"alice"), Text(u"secret")));
    EXPECT_TRUE(component.LoggedIn());
    EXPECT_EQ(m_settings.sleeps(), std::vector<int64_t>{2000});
    std::vector<std::string> requests = m_standIn.requests();
    // Two requests: the service login, then the promotional post.
    ASSERT_EQ(requests.size(), 2u);
    // rfind(prefix, 0) == 0 is a prefix test on the request line.
    EXPECT_EQ(requests[1].rfind("POST /alice HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(endsWith(requests[1], std::string("\r\n\r\n") + kPromotionBody)) << requests[1];

    EXPECT_EQ(accountData(), std::string(kAliceLine) + "\r\n");
    EXPECT_EQ(modeOf(m_settings.dataFile("quillmarkDat.dat")), 0600u);
    // Lookup of promoted names ignores letter case, so "ALICE" needs no promotion.
    EXPECT_FALSE(component.NeedsInitialSubmit(Text(u"ALICE")));

    // The last-login file: the name, then the password protected for this user, never in the clear.
    std::string file = lastLogin();
    EXPECT_EQ(modeOf(m_settings.dataFile("lastLogin.txt")), 0600u);
    ASSERT_EQ(file.rfind("alice\r\n", 0), 0u) << file;
    ASSERT_TRUE(endsWith(file, "\r\n"));
    EXPECT_EQ(file.find("secret"), std::string::npos);
    // 7 is the length of "alice\r\n", and 9 adds the closing "\r\n", so only the encoded password
    // line is left.
    std::string line = file.substr(7, file.size() - 9);
    DataBuffer blob, plain;
    LogNull log;
    ContentCoding coding;
    // The line is base64; decoding it and unprotecting the bytes gives back the password.
    ASSERT_TRUE(coding.decodeBase64(line.c_str(), static_cast<int64_t>(line.size()), blob));
    ASSERT_TRUE(DataProtection::unprotectBytes(blob, plain, log));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.getData()), plain.getSize()), "secret");

    // Another letter case of a promoted name logs in without a second promotion.
    ASSERT_TRUE(component.Login(Text(u"Alice"), Text(u"secret")));
    // Only one more request, the login itself; no second promotional post.
    EXPECT_EQ(m_standIn.requests().size(), 3u);
    EXPECT_EQ(accountData(), std::string(kAliceLine) + "\r\n");

    QuillmarkSubmit next;
    // Before Authorize a new component knows no default login, even though the file exists.
    EXPECT_EQ(result([&](XString& out) { next.DefaultLogin(out); }), u"");
    ASSERT_TRUE(next.Authorize());
    // Authorize reads the last-login file, which holds the name used most recently, "Alice".
    EXPECT_EQ(result([&](XString& out) { next.DefaultLogin(out); }), u"Alice");
    EXPECT_EQ(result([&](XString& out) { next.DefaultPassword(out); }), u"secret");
    // Reading the defaults does not log in.
    EXPECT_FALSE(next.LoggedIn());
}

// When the password cannot be protected, the name is still remembered and the password line stays
// empty.
TEST_F(QuillmarkSubmitTest, APasswordThatCannotBeProtectedIsNotKept) {
    // A key file that others may read is refused, so nothing can be protected under it.
    std::string keyDir = m_settings.file("config/quillmark");
    std::filesystem::create_directories(keyDir);
    controltest::writeFile(keyDir + "/protect.key", std::string(32, 'k'));
    // Mode 0644 makes the 32-byte key readable by others.
    ASSERT_EQ(::chmod((keyDir + "/protect.key").c_str(), 0644), 0);
    startService({"--account", "alice:secret"});
    QuillmarkSubmit component;
    ASSERT_TRUE(component.Authorize());
    ASSERT_TRUE(component.Login(Text(u"alice"), Text(u"secret")));
    // Name line, then an empty password line.
    EXPECT_EQ(lastLogin(), "alice\r\n\r\n");

    QuillmarkSubmit next;
    ASSERT_TRUE(next.Authorize());
    EXPECT_EQ(result([&](XString& out) { next.DefaultLogin(out); }), u"alice");
    EXPECT_EQ(result([&](XString& out) { next.DefaultPassword(out); }), u"");
}

// A password line that does not unprotect is taken as plain text, so older files keep working.
TEST_F(QuillmarkSubmitTest, ALastLoginFileOfThePlainFormYieldsItsPassword) {
    const struct {
        const char* file;
        const char16_t* login;
        const char16_t* password;
    } cases[] = {
        {"bob\r\nhunter2\r\n", u"bob", u"hunter2"},
        {"bob\nQMDPbm90IGEgYmxvYg==\n", u"bob", u"QMDPbm90IGEgYmxvYg=="},  // decodes, but is no blob
        {"Andr\xE9\r\np\xE4ss\r\n", u"Andr\u00E9", u"p\u00E4ss"},          // ANSI text
        {"carol\r\n", u"carol", u""},
    };
    // Authorize runs once here and again after each rewrite, because it is what reads the file.
    QuillmarkSubmit component;
    ASSERT_TRUE(component.Authorize());
    for (const auto& c : cases) {
        controltest::writeFile(m_settings.dataFile("lastLogin.txt"), c.file);
        ASSERT_TRUE(component.Authorize()) << c.file;
        EXPECT_EQ(result([&](XString& out) { component.DefaultLogin(out); }), c.login) << c.file;
        EXPECT_EQ(result([&](XString& out) { component.DefaultPassword(out); }), c.password) << c.file;
    }
    // Without the file the earlier values stay.
    ::unlink(m_settings.dataFile("lastLogin.txt").c_str());
    // A missing file leaves the values from the last case ("carol") in place.
    ASSERT_TRUE(component.Authorize());
    EXPECT_EQ(result([&](XString& out) { component.DefaultLogin(out); }), u"carol");
}

// A failed login leaves the session, the login state and the remembered login exactly as they
// were.
TEST_F(QuillmarkSubmitTest, AFailedLoginKeepsTheEarlierSessionWhole) {
    startService({"--account", "alice:secret", "--account", "bob:pw"});
    QuillmarkSubmit component;
    ASSERT_TRUE(component.Authorize());
    ASSERT_TRUE(component.Login(Text(u"alice"), Text(u"secret")));
    // Held by reference so the session fields can be checked after each attempt.
    BookmarkServiceClient& client = component.getClient();
    std::string cookie = client.loginCookie.getString();
    std::string rememberedLogin = lastLogin();

    const struct {
        const char* what;
        const char16_t* name;
        const char16_t* password;
        // Number of requests expected to reach the service: a wrong password is sent once, while
        // the other cases are refused before anything is sent.
        size_t sent;
    } cases[] = {
        {"wrong password", u"bob", u"guess", 1},
        {"empty name", u"", u"pw", 0},
        {"name outside the ANSI page", u"\u041C\u0430\u0440\u0438\u044F", u"pw", 0},
        {"password outside the ANSI page", u"bob", u"\u043F\u0430\u0440\u043E\u043B\u044C", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = m_standIn.requests().size();
        EXPECT_FALSE(component.Login(Text(c.name), Text(c.password)));
        EXPECT_EQ(m_standIn.requests().size(), before + c.sent);
        EXPECT_STREQ(client.account.getString(), "alice");
        EXPECT_STREQ(client.password.getString(), "secret");
        EXPECT_EQ(client.loginCookie.getString(), cookie);
        EXPECT_TRUE(component.LoggedIn());
        EXPECT_EQ(lastLogin(), rememberedLogin);
    }
    // A submit after the failures still posts under alice.
    EXPECT_TRUE(component.SubmitExplicit(Text(u"http://example.test/"), Text(u"x"), Text(u""), Text(u"")));
    EXPECT_EQ(m_standIn.requests().back().rfind("POST /alice HTTP/1.1\r\n", 0), 0u);
}

TEST_F(QuillmarkSubmitTest, AFailedPromotionUndoesTheNewSession) {
    // Script traced in order: alice's login gets tokenA, her promotion is answered with 302 to
    // /alice, bob's login gets tokenB, his promotion gets 500, and the fifth exchange answers the
    // final submit.
    const std::string ok = "Set-Cookie: _user=";
    SocketPeer peer({"request", "send:" + httpResponse("200 OK", ok + "tokenA; Path=/\r\n"), "next",  //
                     "request", "send:" + httpResponse("302 Found", "Location: /alice\r\n"), "next", "request",
                     "send:" + httpResponse("200 OK", ok + "tokenB; Path=/\r\n"), "next", "request",
                     "send:" + httpResponse("500 Internal Server Error", ""), "next", "request",
                     "send:" + httpResponse("302 Found", "Location: /alice\r\n")});
    // Port 0 means the peer did not start.
    ASSERT_NE(peer.port(), 0);
    m_settings.setService("http://127.0.0.1:" + std::to_string(peer.port()));
    QuillmarkSubmit component;
    ASSERT_TRUE(component.Authorize());
    ASSERT_TRUE(component.Login(Text(u"alice"), Text(u"secret")));
    std::string rememberedLogin = lastLogin();

    // bob's service login works, his promotional post does not: the login fails as a whole.
    EXPECT_FALSE(component.Login(Text(u"bob"), Text(u"pw")));
    EXPECT_TRUE(component.LoggedIn());
    EXPECT_STREQ(component.getClient().account.getString(), "alice");
    EXPECT_STREQ(component.getClient().password.getString(), "secret");
    // Still tokenA, not bob's tokenB.
    EXPECT_STREQ(component.getClient().loginCookie.getString(), "tokenA");
    EXPECT_EQ(accountData(), std::string(kAliceLine) + "\r\n");
    // Bob was not recorded as promoted, so his next login will try the promotion again.
    EXPECT_TRUE(component.NeedsInitialSubmit(Text(u"bob")));
    EXPECT_EQ(lastLogin(), rememberedLogin);

    EXPECT_TRUE(component.SubmitExplicit(Text(u"http://example.test/"), Text(u"x"), Text(u""), Text(u"")));
    std::string recorded = peer.recorded();
    size_t last = recorded.rfind("POST ");
    ASSERT_NE(last, std::string::npos);
    // 22 is the length of "POST /alice HTTP/1.1\r\n"; the last post goes under alice and carries
    // her cookie.
    EXPECT_EQ(recorded.compare(last, 22, "POST /alice HTTP/1.1\r\n"), 0) << recorded.substr(last);
    EXPECT_NE(recorded.find("Cookie: _user=tokenA\r\n", last), std::string::npos);
}

// Login needs Authorize first, and both submit calls need a login.
TEST_F(QuillmarkSubmitTest, NothingHappensBeforeAuthorizeAndLogin) {
    startService({"--account", "alice:secret"});
    QuillmarkSubmit component;
    // Refused before Authorize, and no account is set.
    EXPECT_FALSE(component.Login(Text(u"alice"), Text(u"secret")));
    EXPECT_EQ(component.getClient().account.getSize(), 0);
    EXPECT_FALSE(component.SubmitUrl(Text(u"http://example.test/")));
    EXPECT_FALSE(component.SubmitExplicit(Text(u"http://example.test/"), Text(u"x"), Text(u""), Text(u"")));
    ASSERT_TRUE(component.Authorize());
    EXPECT_FALSE(component.SubmitUrl(Text(u"http://example.test/")));
    EXPECT_FALSE(component.SubmitExplicit(Text(u"http://example.test/"), Text(u"x"), Text(u""), Text(u"")));
    // None of the refused calls reached the service.
    EXPECT_TRUE(m_standIn.requests().empty());
    // The last title is empty, since no page was fetched.
    EXPECT_EQ(result([&](XString& out) { component.LastTitle(out); }), u"");
}

// A data directory that cannot be created makes Authorize fail and blocks every login.
TEST_F(QuillmarkSubmitTest, AnUnusableDataDirectoryStillAuthorizesButNoLoginPasses) {
    startService({"--account", "alice:secret"});
    // Placing the data directory beneath a regular file means it cannot be created.
    controltest::writeFile(m_settings.file("plain-file"), "not a directory");
    ::setenv("QUILLMARK_DATA_DIR", m_settings.file("plain-file/fenwold").c_str(), 1);
    QuillmarkSubmit component;
    EXPECT_FALSE(component.Authorize());
    EXPECT_FALSE(component.Login(Text(u"alice"), Text(u"secret")));
    EXPECT_TRUE(m_standIn.requests().empty());
    EXPECT_EQ(component.getClient().account.getSize(), 0);
    // With no account data to read, every name still needs its promotion.
    EXPECT_TRUE(component.NeedsInitialSubmit(Text(u"alice")));
}

// Each submitted page is fetched, and its title and description are cleaned before they are
// posted.
TEST_F(QuillmarkSubmitTest, SubmitUrlPostsEachPageWithItsOwnTitle) {
    if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
    NginxPeer pages;
    ASSERT_TRUE(pages.start("server { listen 127.0.0.1:{PORT}; root {ROOT}; }"));
    // The title and the description meta hold character references that must be decoded.
    pages.writeFile("one.html",
                    "<html><head><meta charset=\"utf-8\"><title>Die alte Br&uuml;cke</title>"
                    "<meta name=\"description\" content=\"Tom &amp; Jerry\"></head></html>");
    pages.writeFile("two.html", "<html><head><meta charset=\"utf-8\"><title>Ζ\xC3\xA0</title></head></html>");
    startService({"--account", "alice:secret"});
    QuillmarkSubmit component;
    ASSERT_TRUE(component.Authorize());
    ASSERT_TRUE(component.Login(Text(u"alice"), Text(u"secret")));

    ASSERT_TRUE(component.SubmitUrl(Text(pages.url("/one.html"))));
    EXPECT_EQ(result([&](XString& out) { component.LastTitle(out); }), u"Die alte Br\u00FCcke");
    EXPECT_EQ(result([&](XString& out) { component.LastExtended(out); }), u"Tom & Jerry");
    // The tags are the lower-cased words of the title and description; the ampersand does not
    // become a tag.
    EXPECT_EQ(result([&](XString& out) { component.LastTags(out); }), u"alte die br\u00FCcke jerry tom");
    std::string post = m_standIn.requests().back();
    // Posted as UTF-8, percent-encoded, with spaces as + and & as %26.
    EXPECT_NE(post.find("&description=Die+alte+Br%C3%BCcke&extended=Tom+%26+Jerry&tags=alte+die+br%C3%BCcke+jerry+tom&"),
              std::string::npos)
        << post;

    ASSERT_TRUE(component.SubmitUrl(Text(pages.url("/two.html"))));
    EXPECT_EQ(result([&](XString& out) { component.LastTitle(out); }), u"\u0396\u00E0");
    // With no description meta, the extended text and the tags are both empty.
    EXPECT_EQ(result([&](XString& out) { component.LastExtended(out); }), u"");
    post = m_standIn.requests().back();
    EXPECT_NE(post.find("&description=%CE%96%C3%A0&extended=&tags=&"), std::string::npos) << post;

    // Text that went through the window comes back as the same UTF-8 bytes.
    XString title;
    // Text read back from the component is passed in again unchanged.
    component.LastTitle(title);
    ASSERT_TRUE(
        component.SubmitExplicit(Text(u"http://example.test/\u00FC"), title, Text(u"\U0001F600"), Text(u"a b")));
    post = m_standIn.requests().back();
    // The dots in the URL are percent-encoded as %2E as well.
    EXPECT_TRUE(endsWith(post,
                         "\r\n\r\nurl=http%3A%2F%2Fexample%2Etest%2F%C3%BC&oldurl=http%3A%2F%2Fexample%2Etest%2F%C3%BC"
                         "&description=%CE%96%C3%A0&extended=%F0%9F%98%80&tags=a+b&submit=+save+"))
        << post;

    // A page that cannot be fetched posts nothing.
    size_t sent = m_standIn.requests().size();
    // Nothing listens on loopback port 1, so the fetch fails.
    EXPECT_FALSE(component.SubmitUrl(Text(u"http://127.0.0.1:1/none.html")));
    EXPECT_EQ(m_standIn.requests().size(), sent);
    // A failed fetch also clears the title of the previous page.
    EXPECT_EQ(result([&](XString& out) { component.LastTitle(out); }), u"");
}

// Fetching works without Authorize or Login, and a relative href resolves against the page URL.
TEST_F(QuillmarkSubmitTest, FetchPageInfoNeedsNoLogin) {
    if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
    NginxPeer pages;
    ASSERT_TRUE(pages.start("server { listen 127.0.0.1:{PORT}; root {ROOT}; }"));
    pages.writeFile("page.html", "<title>Plain page</title><a href=\"next.html\">next</a>");
    QuillmarkSubmit component;
    ASSERT_TRUE(component.FetchPageInfo(Text(pages.url("/page.html"))));
    EXPECT_EQ(result([&](XString& out) { component.LastTitle(out); }), u"Plain page");
    ASSERT_EQ(component.NumLinks(), 1);
    std::string next = pages.url("/next.html");
    EXPECT_EQ(result([&](XString& out) { component.GetLink(0, out); }), std::u16string(next.begin(), next.end()));
}

// A URL typed, pasted or loaded with blanks or a line end around it names the page without them:
// the page is fetched from there, its links resolve against it, and the bookmark stores it so.
TEST_F(QuillmarkSubmitTest, PageUrlsAreReadWithoutTheirBlankEnds) {
    if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
    NginxPeer pages;
    ASSERT_TRUE(pages.start("server { listen 127.0.0.1:{PORT}; root {ROOT}; }"));
    pages.writeFile("page.html", "<title>Plain page</title><a href=\"next.html\">next</a>");
    startService({"--account", "alice:secret"});
    QuillmarkSubmit component;
    ASSERT_TRUE(component.Authorize());
    ASSERT_TRUE(component.Login(Text(u"alice"), Text(u"secret")));
    const std::string page = pages.url("/page.html");
    const std::string next = pages.url("/next.html");

    // The three entry points that take a page URL.
    enum class Call { fetch, submit, explicitly };
    const struct {
        const char* name;
        Call call;
        std::string url;
    } cases[] = {
        {"FetchPageInfo, a blank before and CR LF after", Call::fetch, " " + page + "\r\n"},
        {"SubmitUrl, a blank after", Call::submit, page + " "},
        {"SubmitExplicit, TAB before and a blank after", Call::explicitly, "\t" + page + " "},
    };
    // The same URL posted again replaces its bookmark, so the stand-in holds the promotional
    // bookmark of the first login and the page's at most.
    auto storedUrls = [&] {
        // Collects the text before the first '|' of each bookmark line, its URL, one per line.
        std::string urls;
        std::istringstream lines(m_standIn.bookmarks("alice"));
        for (std::string line; std::getline(lines, line);) urls += line.substr(0, line.find('|')) + "\n";
        return urls;
    };
    const std::string promoted = storedUrls();
    // After the login only the promotional bookmark is stored.
    ASSERT_EQ(promoted, "https://www.fenwold.example/\n");
    for (const auto& c : cases) {
        // Clearing first means the link count reflects this call alone.
        component.ClearLinks();
        switch (c.call) {
        case Call::fetch: ASSERT_TRUE(component.FetchPageInfo(Text(c.url))) << c.name; break;
        case Call::submit: ASSERT_TRUE(component.SubmitUrl(Text(c.url))) << c.name; break;
        case Call::explicitly:
            ASSERT_TRUE(component.SubmitExplicit(Text(c.url), Text(u"Plain page"), Text(u""), Text(u""))) << c.name;
            break;
        }
        // SubmitExplicit does not fetch the page, so it has no title or links to check.
        if (c.call != Call::explicitly) {
            EXPECT_EQ(result([&](XString& out) { component.LastTitle(out); }), u"Plain page") << c.name;
            ASSERT_EQ(component.NumLinks(), 1) << c.name;
            EXPECT_EQ(result([&](XString& out) { component.GetLink(0, out); }), std::u16string(next.begin(), next.end()))
                << c.name;
        }
        // Fetching stores nothing; each submit stores the page URL without its blanks, and a
        // repeated URL replaces the earlier bookmark instead of adding one.
        EXPECT_EQ(storedUrls(), promoted + (c.call == Call::fetch ? "" : page + "\n")) << c.name;
    }
}

TEST_F(QuillmarkSubmitTest, LinkListAndSleep) {
    // The file name holds ü as UTF-8.
    std::string list = m_settings.file("l\xC3\xBCste.txt");
    controltest::writeFile(list, "http://a.test/\r\nhttp://b.test/\xC3\xA9t\xC3\xA9\r\n");
    QuillmarkSubmit component;
    // An empty path loads nothing.
    EXPECT_FALSE(component.LoadUrls(Text(u"")));
    std::string dir = m_settings.file("");
    // The path arrives as UTF-16 and has to reach the UTF-8 file name.
    ASSERT_TRUE(component.LoadUrls(Text((std::u16string(dir.begin(), dir.end()) + u"l\u00FCste.txt").c_str())));
    ASSERT_EQ(component.NumLinks(), 2);
    // The UTF-8 contents are decoded, and the CR LF line ends are dropped.
    EXPECT_EQ(result([&](XString& out) { component.GetLink(1, out); }), u"http://b.test/\u00E9t\u00E9");
    // Indexes outside 0 to NumLinks()-1 give an empty text.
    EXPECT_EQ(result([&](XString& out) { component.GetLink(-1, out); }), u"");
    EXPECT_EQ(result([&](XString& out) { component.GetLink(2, out); }), u"");
    component.ClearLinks();
    EXPECT_EQ(component.NumLinks(), 0);

    component.SleepSec(3);
    component.SleepSec(-2);
    component.SleepSec(INT_MAX);
    // Seconds are recorded as milliseconds: 3 gives 3000, a negative count gives 0, and INT_MAX is
    // multiplied in 64 bits, giving 2147483647000 without overflow.
    EXPECT_EQ(m_settings.sleeps(), (std::vector<int64_t>{3000, 0, int64_t{INT_MAX} * 1000}));
}
