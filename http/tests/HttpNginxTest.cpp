// HttpNginxTest.cpp: the HTTP component against nginx on 127.0.0.1, plain and over TLS with a
// test CA: bodies by length and chunked with gzip, redirects, Basic authentication and keep-alive,
// also across the server's closing of idle connections.
// curl fetches the same URLs, and the bodies must be the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <sstream>
#include <string>

#include "core/DataBuffer.h"
#include "http/ClsHttpRequest.h"
#include "http/ClsHttpResponse.h"
#include "http/HttpMan.h"
#include "platform/HostResolver.h"
#include "testsupport/NginxPeer.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/TestPki.h"

namespace {

const char kServers[] = R"(
  log_format withconnection '$connection $request $status';
  server {
    listen 127.0.0.1:{PORT};
    listen 127.0.0.1:{TLSPORT} ssl;
    ssl_certificate {DIR}server.pem;
    ssl_certificate_key {DIR}server.key;
    root {ROOT};
    access_log {DIR}logs/connections.log withconnection;
    absolute_redirect off;
    gzip on;
    gzip_min_length 1;
    gzip_types text/plain;
    location = /hop1 { return 302 /hop2; }
    location = /hop2 { return 301 /text.txt; }
    location = /forever { return 302 /forever; }
    location /secret/ { auth_basic "test"; auth_basic_user_file {DIR}htpasswd; }
    location /brief/ { keepalive_timeout 1s; }
    location = /brief/form { keepalive_timeout 1s; return 200 "form taken\n"; }
    location = /kept/form { return 200 "form taken\n"; }
  }
)";

std::string allOf(const RecordingLog& log) {
    std::string text;
    for (const std::string& entry : log.entries()) text += entry + "\n";
    return text;
}

std::string curlBody(const std::string& url, const std::string& caFile, int tlsPort, bool compressed) {
    std::string command = "curl -sS --fail " + std::string(compressed ? "--compressed " : "") + "--resolve web.test:" +
                          std::to_string(tlsPort) + ":127.0.0.1 --cacert '" + caFile + "' '" + url + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
    pclose(pipe);
    return out;
}

class HttpNginxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxPeer::available()) GTEST_SKIP() << "nginx is not installed";
        m_pki.makeRoot("root", "Quillmark Test Root");
        m_pki.makeServer("server", "DNS:web.test,IP:127.0.0.1", "root");
        ASSERT_TRUE(m_pki.ok());
        setenv("SSL_CERT_FILE", m_pki.pem("root").c_str(), 1);
        setenv("SSL_CERT_DIR", m_pki.file("no-directory").c_str(), 1);
        platform::setHostOverride("web.test", "127.0.0.1");
        std::filesystem::copy_file(m_pki.pem("server"), m_nginx.dir() + "server.pem");
        std::filesystem::copy_file(m_pki.key("server"), m_nginx.dir() + "server.key");
        std::ofstream(m_nginx.dir() + "htpasswd") << "reader:{PLAIN}open sesame\n";

        std::mt19937 random(7);
        for (int i = 0; i < 300000; ++i) m_binary.push_back(static_cast<char>(random()));
        for (int i = 0; i < 20000; ++i) m_text += "line " + std::to_string(i) + " of the text file\n";
        m_nginx.writeFile("binary.bin", m_binary);
        m_nginx.writeFile("text.txt", m_text);
        m_nginx.writeFile("secret/page.txt", "behind the door\n");
        m_nginx.writeFile("brief/page.html", "a brief page\n");
        m_nginx.writeFile("kept/page.html", "a brief page\n");
        ASSERT_TRUE(m_nginx.start(kServers));
    }

    void TearDown() override { platform::clearHostOverrides(); }

    bool fetch(HttpMan& http, const std::string& url, DataBuffer& body, RecordingLog& log) {
        http.getLastResult().clear();
        return http.getPool().getUrl(url.c_str(), http.getControl(), body, http.getLastResult(), log);
    }

    static std::string bytes(const DataBuffer& body) {
        return std::string(reinterpret_cast<const char*>(body.getData()), body.getSize());
    }

    TestPki m_pki;
    NginxPeer m_nginx;
    std::string m_binary;
    std::string m_text;
};

}  // namespace

TEST_F(HttpNginxTest, BodiesEqualCurlsPlainAndOverTls) {
    struct Case {
        std::string url;
        bool gzip;
        const std::string* expected;
    } cases[] = {
        {m_nginx.url("/binary.bin"), false, &m_binary},
        {m_nginx.url("/text.txt"), true, &m_text},
        {m_nginx.tlsUrl("web.test", "/binary.bin"), false, &m_binary},
        {m_nginx.tlsUrl("web.test", "/text.txt"), true, &m_text},
        {m_nginx.tlsUrl("127.0.0.1", "/text.txt"), false, &m_text},
    };
    for (const Case& c : cases) {
        HttpMan http;
        // The browser-like header set asks for gzip, which nginx then sends chunked.
        http.getControl().useFirefoxHeaderSet = c.gzip;
        DataBuffer body;
        RecordingLog log;
        ASSERT_TRUE(fetch(http, c.url, body, log)) << c.url << "\n" << allOf(log);
        EXPECT_TRUE(bytes(body) == *c.expected) << c.url << ": " << body.getSize() << " bytes";
        EXPECT_TRUE(bytes(body) == curlBody(c.url, m_pki.pem("root"), m_nginx.tlsPort(), c.gzip)) << c.url;
        if (c.gzip) {
            StringBuffer coding, transfer;
            http.getLastResult().header.getField("Content-Encoding", coding);
            http.getLastResult().header.getField("Transfer-Encoding", transfer);
            EXPECT_STREQ(coding.getString(), "gzip") << c.url;
            EXPECT_STREQ(transfer.getString(), "chunked") << c.url;
        }
    }
}

TEST_F(HttpNginxTest, QuickGetHtmlFollowsRelativeRedirectsAndStopsLoops) {
    HttpMan http;
    StringBuffer page;
    ASSERT_TRUE(http.QuickGetHtml(m_nginx.url("/hop1").c_str(), page));
    EXPECT_EQ(std::string(page.getString(), page.getSize()), m_text);
    EXPECT_STREQ(http.getLastResult().finalUrl.getString(), m_nginx.url("/text.txt").c_str());

    EXPECT_FALSE(http.QuickGetHtml(m_nginx.url("/forever").c_str(), page));
    StringBuffer log;
    http.getLog().getText(log);
    EXPECT_NE(std::string(log.getString()).find("Aborted to avoid infinite redirects."), std::string::npos);
}

TEST_F(HttpNginxTest, BasicCredentialsFromTheUrl) {
    HttpMan http;
    DataBuffer body;
    RecordingLog log;
    std::string port = std::to_string(m_nginx.port());
    ASSERT_TRUE(fetch(http, "http://reader:open%20sesame@127.0.0.1:" + port + "/secret/page.txt", body, log));
    EXPECT_EQ(http.getLastResult().header.getStatusCode(), 200);
    EXPECT_EQ(bytes(body), "behind the door\n");

    HttpMan anonymous;
    ASSERT_TRUE(fetch(anonymous, m_nginx.url("/secret/page.txt"), body, log));
    EXPECT_EQ(anonymous.getLastResult().header.getStatusCode(), 401);
}

TEST_F(HttpNginxTest, KeepAliveReusesOneConnectionPerHost) {
    HttpMan http;
    DataBuffer body;
    RecordingLog log;
    for (const char* path : {"/text.txt", "/binary.bin", "/text.txt"}) {
        ASSERT_TRUE(fetch(http, m_nginx.url(path), body, log)) << allOf(log);
    }
    EXPECT_EQ(http.getPool().getCount(), 1);
    // nginx numbers its connections: all three requests came over the same one.
    std::istringstream in(m_nginx.logWhen("connections.log", [](const std::string& log) {
        return std::count(log.begin(), log.end(), '\n') >= 3;
    }));
    std::string connection, first;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        connection = line.substr(0, line.find(' '));
        if (first.empty()) first = connection;
        EXPECT_EQ(connection, first) << line;
    }
    EXPECT_EQ(lines, 3);
}

namespace {

enum class Call { quickGet, requestGet, requestPost };

struct Step {
    Call call;
    bool pauseBefore;  // longer than the server keeps an idle connection
};

class HttpNginxKeptTest : public HttpNginxTest, public ::testing::WithParamInterface<bool> {
protected:
    bool tls() const { return GetParam(); }
    int port() const { return tls() ? m_nginx.tlsPort() : m_nginx.port(); }

    // One call through the component to a page and a form under `folder` ("/brief/" closes idle
    // connections after a second, "/kept/" keeps them), checked by what came back; `why` gets its
    // log otherwise.
    bool call(HttpMan& http, const std::string& folder, Call kind, const std::string& formValue, std::string& why) {
        bool answered = false;
        const std::string page = folder + "page.html";
        if (kind == Call::quickGet) {
            std::string url = std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + page;
            StringBuffer page;
            answered = http.QuickGetHtml(url.c_str(), page) && std::string(page.getString()) == "a brief page\n";
        } else {
            ClsHttpRequest request;
            request.setPath(kind == Call::requestPost ? (folder + "form").c_str() : page.c_str());
            if (kind == Call::requestPost) {
                request.usePostForm();
                request.addParam("n", formValue.c_str());
            }
            ClsHttpResponse* response = http.sendRequest("127.0.0.1", port(), tls(), request);
            if (response != nullptr) {
                answered = response->getStatusCode() == 200 &&
                           bytes(response->getBody()) == (kind == Call::requestPost ? "form taken\n" : "a brief page\n");
            }
            delete response;
        }
        StringBuffer log;
        http.getLog().getText(log);
        why = log.getString();
        return answered;
    }

    // The steps on one component; the logged request lines, once nginx has written them all.
    std::vector<std::string> run(const std::string& folder, const std::vector<Step>& steps) {
        HttpMan http;
        http.setReadTimeout(5);
        int posted = 0;
        for (const Step& step : steps) {
            if (step.pauseBefore) std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            std::string why;
            std::string value = step.call == Call::requestPost ? "post" + std::to_string(++posted) : "";
            EXPECT_TRUE(call(http, folder, step.call, value, why)) << "step " << &step - steps.data() << "\n" << why;
            // Noticed before the request: nothing is sent into a connection the server closed.
            EXPECT_EQ(why.find("Failed to get response header"), std::string::npos) << why;
        }
        EXPECT_EQ(http.getPool().getCount(), 1);
        std::istringstream in(m_nginx.logWhen("connections.log", [&](const std::string& log) {
            return std::count(log.begin(), log.end(), '\n') >= static_cast<long>(steps.size());
        }));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::string connectionOf(const std::string& line) { return line.substr(0, line.find(' ')); }
};

}  // namespace

// The server closes a kept connection once it has been idle for a second. Whatever the call
// after such a pause, the closed connection is noticed before the request goes out and a new one
// carries it, and the POST reaches the server once.
TEST_P(HttpNginxKeptTest, ConnectionsTheServerClosedWhileIdleAreReplaced) {
    std::vector<std::string> lines = run("/brief/", {{Call::quickGet, false},
                                                     {Call::requestGet, true},
                                                     {Call::requestPost, true},
                                                     {Call::quickGet, true}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find(" POST /brief/form ") != std::string::npos; }),
              1);
    // Each request came over a connection of its own: the server had closed the one before.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(connectionOf(lines[i]), connectionOf(lines[i - 1])) << lines[i];
}

// Calls in quick succession, both kinds, go over the one connection the server keeps.
TEST_P(HttpNginxKeptTest, QuickCallsShareTheKeptConnection) {
    std::vector<std::string> lines = run("/kept/", {{Call::quickGet, false},
                                                    {Call::requestGet, false},
                                                    {Call::requestPost, false},
                                                    {Call::quickGet, false}});
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_EQ(connectionOf(line), connectionOf(lines[0])) << line;
}

INSTANTIATE_TEST_SUITE_P(Schemes, HttpNginxKeptTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "https" : "http"); });
