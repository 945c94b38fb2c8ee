// SuggestedTagsTest.cpp: the whole road of suggested tags: pages that nginx serves on 127.0.0.1 in
// their own charsets (declared by the page, or only by the HTTP response) are fetched, their tags
// worked out and posted with the bookmark to the local stand-in of the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "control/BookmarkServiceClient.h"
#include "control/tests/ControlTestSupport.h"
#include "testsupport/NginxPeer.h"

using controltest::IsolatedSettings;
using controltest::StandIn;

namespace {

// Only pages under /by-header/ get a charset from the server, windows-1251 in the Content-Type
// header. The other pages must name theirs in a meta element.
const char kServers[] = R"(
  server {
    listen 127.0.0.1:{PORT};
    root {ROOT};
    location /by-header/ { charset windows-1251; }
  }
)";

// Splits on whitespace and sorts, so the order of tags does not matter but a repeated word still
// changes the result.
std::vector<std::string> sortedWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
}

// Digits give 0 to 9. OR-ing 0x20 lowercases a letter, so 'B' and 'b' both give 11. Other
// characters are not checked.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The value of one field of a URL-encoded form body.
std::string formField(const std::string& body, const std::string& name) {
    // Only a field preceded by '&' is matched, so the first field of a body is reported as
    // "<missing>".
    const size_t start = body.find("&" + name + "=");
    if (start == std::string::npos) return "<missing>";
    // Skips the '&', the name and the '='. For "tags" the value starts 6 bytes after the match.
    const size_t from = start + name.size() + 2;
    // With no later '&', find returns npos and substr takes the rest of the body.
    const std::string raw = body.substr(from, body.find('&', from) - from);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') value += ' ';
        else if (raw[i] == '%' && i + 2 < raw.size()) {
            value += char(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
            i += 2;
        } else value += raw[i];
    }
    return value;
}

}  // namespace

TEST(SuggestedTagsTest, SubmittedPagesCarryTheirTagsToTheService) {
    // The test is skipped, not failed, on machines without nginx.
    if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
    IsolatedSettings settings;
    ASSERT_TRUE(settings.ok());
    StandIn standIn;
    // The local service accepts only the account alice with password secret. Its output is shown
    // if it fails to start.
    ASSERT_TRUE(standIn.start({"--account", "alice:secret"})) << standIn.output();
    // The client reads the service from the settings, so it posts to the local service on its
    // chosen port.
    settings.setService("http://127.0.0.1:" + std::to_string(standIn.port()));
    NginxPeer pages;
    ASSERT_TRUE(pages.start(kServers));
    // This page declares ISO-8859-1 in a meta element.
    pages.writeFile("latin1.html",
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                    "<title>Caf\xE9 M\xFCller</title></head><body><p>CAF\xC9 M\xDCLLER, Stra\xDF" "e 5. Kaffee &amp; "
                    "<b>Kuchen</b>!</p></body></html>");
    // This page has no meta charset. Its charset comes only from the /by-header/ location's
    // response header.
    pages.writeFile("by-header/moscow.html",
                    "<html><head><title>\xCD\xEE\xE2\xEE\xF1\xF2\xE8 \xCC\xEE\xF1\xEA\xE2\xFB</title></head><body>"
                    "<p>\xCC\xEE\xF1\xEA\xE2\xE0 \x97 \xF1\xF2\xEE\xEB\xE8\xF6\xE0 \xD0\xEE\xF1\xF1\xE8\xE8</p>"
                    "</body></html>");
    // This page declares Shift_JIS in a meta element.
    pages.writeFile("tokyo.html",
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                    "<title>\x93\x8C\x8B\x9E\x82\xCC\x8A\xCF\x8C\xF5 Tokyo Tower</title></head><body>"
                    "<p>Sightseeing in Tokyo</p></body></html>");

    BookmarkServiceClient client;
    client.account.setString("alice");
    client.password.setString("secret");
    // The client must be logged in before submitUrl can post bookmarks.
    ASSERT_TRUE(client.login());
    const struct {
        const char* path;
        const char* tags;
    } cases[] = {
        {"/latin1.html", "café müller straße kaffee kuchen"},
        {"/by-header/moscow.html", "новости москвы москва столица россии"},
        {"/tokyo.html", "tokyo tower sightseeing"},
    };
    for (const auto& c : cases) {
        StringBuffer title, extended, tags;
        ASSERT_TRUE(client.submitUrl(pages.url(c.path).c_str(), title, extended, tags)) << c.path;
        EXPECT_EQ(sortedWords(tags.getString()), sortedWords(c.tags)) << c.path << " gave " << tags.getString();
        // The last request the local service received is taken to be this bookmark's post. Its
        // tags field must match the tags returned to the caller.
        const std::string post = standIn.requests().back();
        EXPECT_EQ(formField(post, "tags"), tags.getString()) << post;
    }
}
