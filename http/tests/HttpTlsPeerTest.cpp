// HttpTlsPeerTest.cpp: the HTTP client against a scripted TLS peer on 127.0.0.1 that decides how
// the connection ends after its response: with a close notify, or with a bare TCP close, as a
// connection cut on the path looks. Only a body framed by the close needs the close notify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/StringBuffer.h"
#include "http/HttpMan.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/SocketPeer.h"
#include "testsupport/TestPki.h"

namespace {

std::string allOf(const RecordingLog& log) {
    std::string text;
    for (const std::string& entry : log.entries()) text += entry + "\n";
    return text;
}

class HttpTlsPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pki.makeRoot("root", "Quillmark Test Root");
        m_pki.makeServer("server", "IP:127.0.0.1", "root");
        ASSERT_TRUE(m_pki.ok());
        setenv("SSL_CERT_FILE", m_pki.pem("root").c_str(), 1);
        setenv("SSL_CERT_DIR", m_pki.file("no-directory").c_str(), 1);
    }

    // tls_peer.py answering one request with `response`, then ending as `ending` says; its port.
    int startPeer(PeerProcess& peer, const std::string& response, const char* ending) {
        std::vector<std::string> argv = {"/usr/bin/python3", "-S", PeerProcess::peersDir() + "/tls_peer.py",
                                         m_pki.pem("server"), m_pki.key("server"), "http", toHex(response), ending};
        if (!peer.start(argv, m_pki.file("peer" + std::to_string(++m_peers) + ".out"))) return 0;
        std::string port = peer.waitForMatch("PORT (\\d+)");
        return port.empty() ? 0 : std::stoi(port);
    }

    TestPki m_pki;
    int m_peers = 0;
};

}  // namespace

TEST_F(HttpTlsPeerTest, ABodyReadToTheCloseNeedsTheCloseNotify) {
    const std::string page(40000, 'p');  // several records
    struct Case {
        const char* name;
        std::string response;
        const char* ending;
        bool ok;
        const char* logged;
    } const cases[] = {
        {"read to the close, cut", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + page, "bare", false,
         "E:The server closed the TLS connection without a close notify: the response body is incomplete"},
        {"read to the close, HTTP/1.0, cut", "HTTP/1.0 200 OK\r\n\r\n" + page, "bare", false,
         "E:The server closed the TLS connection without a close notify: the response body is incomplete"},
        {"read to the close, notified", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + page, "notify", true,
         nullptr},
        {"length complete, no notify", "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + page, "bare", true,
         nullptr},
        {"chunked complete, no notify",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9c40\r\n" + page + "\r\n0\r\n\r\n", "bare", true,
         nullptr},
        {"length short, no notify", "HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + page, "bare", false,
         "E:Failed to get response data"},
        {"no head, no notify", "", "bare", false, "E:The server closed the connection before a whole response head"},
        {"half a head, then nothing", "HTTP/1.1 200 OK\r\nX-Slow: ", "hold", false,
         "E:The response head did not arrive within the read time-out"},
    };
    for (const Case& c : cases) {
        PeerProcess peer;
        int port = startPeer(peer, c.response, c.ending);
        ASSERT_NE(port, 0) << c.name << "\n" << peer.output();
        HttpMan http;
        // The stalled server is waited for one second; the others never make the client wait.
        http.getControl().readTimeout = std::string(c.ending) == "hold" ? 1 : 5;
        StringBuffer text;
        RecordingLog log;
        http.getLastResult().clear();
        bool fetched = http.getPool().getText(("https://127.0.0.1:" + std::to_string(port) + "/page").c_str(),
                                              http.getControl(), text, http.getLastResult(), log);
        EXPECT_EQ(fetched, c.ok) << c.name << "\n" << allOf(log);
        if (c.ok) {
            EXPECT_EQ(std::string(text.getString(), static_cast<size_t>(text.getSize())), page) << c.name;
        } else {
            EXPECT_NE(allOf(log).find(c.logged), std::string::npos) << c.name << "\n" << allOf(log);
        }
    }
}
