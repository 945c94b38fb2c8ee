// SChannelTest.cpp: the TLS client against openssl s_server and Python peers on 127.0.0.1, with a
// CA made by the openssl command for each test and trusted through SSL_CERT_FILE: TLS 1.2 and 1.3,
// a TLS 1.1-only server refused, certificate failures named, records of 16,000 bytes, the end of
// the session, records cut across segments, time-outs, client certificates, the proxy tunnel and
// what arrives while no answer is awaited.
#include "http/SChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "testsupport/RecordingLog.h"
#include "http/TlsCertStore.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/TestPki.h"
#include "platform/HostResolver.h"
#include "platform/PosixSockets.h"

namespace {

const char* const kHost = "quillmark.test";

std::string textOf(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getSize());
}

// True when one log entry equals entry exactly, level prefix included, such as "E:" or "D:".
bool logged(const RecordingLog& log, const std::string& entry) {
    const auto& entries = log.entries();
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Every log entry on its own line, used as the failure message of a check.
std::string allOf(const RecordingLog& log) {
    std::string text;
    for (const std::string& entry : log.entries()) text += entry + "\n";
    return text;
}

// The pointer is only valid while text lives and is unchanged.
const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Each test gets a new TestPki with its own root, and SetUp points certificate verification at
// that root alone. Peers are numbered through m_peers so that each one writes to its own output
// file.
class SChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pki.makeRoot("root", "Quillmark Test Root");
        ASSERT_TRUE(m_pki.ok());
        // The test root is the only trust there is.
        setenv("SSL_CERT_FILE", m_pki.pem("root").c_str(), 1);
        // The CA directory is pointed at a name inside the test PKI, so no system directory of
        // certificates is searched.
        setenv("SSL_CERT_DIR", m_pki.file("no-directory").c_str(), 1);
        platform::setHostOverride(kHost, "127.0.0.1");
    }

    // Removes the host mapping and the client certificate store variable, so a later test starts
    // without them; SetUp sets SSL_CERT_FILE afresh for each test.
    void TearDown() override {
        platform::clearHostOverrides();
        unsetenv(TlsCertStore::kStoreVariable);
    }

    // s_server on a free loopback port with the certificate `name`; its port, or 0.
    int startServer(PeerProcess& server, const std::string& name, const std::vector<std::string>& options) {
        // Accepting on port 0 lets the kernel choose a free port; s_server prints it on its ACCEPT
        // line, which portOf reads.
        std::vector<std::string> argv = {"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0",
                                         "-cert", m_pki.pem(name), "-key", m_pki.key(name)};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!server.start(argv, m_pki.file("server" + std::to_string(++m_peers) + ".out"))) return 0;
        return portOf(server, "ACCEPT 127\\.0\\.0\\.1:(\\d+)");
    }

    int startPython(PeerProcess& peer, const std::vector<std::string>& arguments) {
        // -S keeps Python from importing the site module; the peer script is expected to print
        // "PORT n" once it listens.
        std::vector<std::string> argv = {"/usr/bin/python3", "-S"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (!peer.start(argv, m_pki.file("peer" + std::to_string(++m_peers) + ".out"))) return 0;
        return portOf(peer, "PORT (\\d+)");
    }

    // waitForMatch returns the pattern's captured group, or an empty string when nothing matched,
    // which becomes port 0 for the callers' ASSERT_NE checks.
    static int portOf(const PeerProcess& peer, const std::string& pattern) {
        std::string port = peer.waitForMatch(pattern);
        return port.empty() ? 0 : std::stoi(port);
    }

    static bool connectTo(SChannel& channel, int port, RecordingLog& log, const char* host = kHost) {
        channel.setHost(host);
        channel.setPort(port);
        channel.setConnectTimeoutSec(5);
        channel.setReadTimeoutSec(5);
        return channel.connect(log);
    }

    TestPki m_pki;
    int m_peers = 0;
};

// An s_server option forcing one protocol, and the value the channel must log after "D:protocol="
// once it connects with it.
struct ProtocolCase {
    const char* option;
    const char* loggedProtocol;
};

// Lets gtest print a case by its option.
void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.option; }

class SChannelProtocolTest : public SChannelTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(SChannelProtocolTest, ConnectsExchangesAndShutsDown) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    // -naccept 1 makes s_server serve this one connection and then exit.
    int port = startServer(server, "server", {GetParam().option, "-naccept", "1"});
    ASSERT_NE(port, 0) << server.output();

    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    EXPECT_TRUE(channel.isConnected());
    EXPECT_TRUE(logged(log, std::string("D:protocol=") + GetParam().loggedProtocol)) << allOf(log);
    EXPECT_TRUE(logged(log, "I:Secure Channel Established."));
    // The handshake read with its own time-out; the caller's 5 s is back.
    EXPECT_EQ(channel.socket().getReadTimeoutMs(), 5000u);

    EXPECT_TRUE(channel.send(bytesOf("ping from client\n"), 17, log));
    EXPECT_TRUE(server.waitForText("ping from client\n"));
    ASSERT_TRUE(server.write("pong from server\n"));
    DataBuffer reply;
    // Starting at true shows that receive itself sets ended to false.
    bool ended = true;
    ASSERT_TRUE(channel.receive(reply, ended, log)) << allOf(log);
    EXPECT_EQ(textOf(reply), "pong from server\n");
    EXPECT_FALSE(ended);

    EXPECT_TRUE(channel.shutdown(log));
    EXPECT_TRUE(logged(log, "I:Secure Channel Shutdown."));
    EXPECT_FALSE(channel.isConnected());
    // With the log cleared, the two refusals after shutdown must be its only entries.
    log.clear();
    EXPECT_FALSE(channel.shutdown(log));
    EXPECT_FALSE(channel.send(bytesOf("late"), 4, log));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"E:Cannot shutdown channel, no context exists",
                                                       "E:Cannot send data, no context exists"}));
}

// Test names are the options without their leading '-', such as "tls1_2".
INSTANTIATE_TEST_SUITE_P(Protocols, SChannelProtocolTest,
                         ::testing::Values(ProtocolCase{"-tls1_2", "2048"}, ProtocolCase{"-tls1_3", "8192"}),
                         [](const auto& info) { return std::string(info.param.option + 1); });

TEST_F(SChannelTest, ServerOfferingOnlyTls11IsRefused) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    // Lowering the security level lets OpenSSL offer TLS 1.1 at all; two accepts serve the openssl
    // client and then the channel.
    int port = startServer(server, "server", {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0", "-naccept", "2"});
    ASSERT_NE(port, 0) << server.output();

    // First the server must be shown to speak TLS 1.1 at all, to a client that asks for it.
    PeerProcess legacyClient;
    ASSERT_TRUE(legacyClient.start({"/usr/bin/openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                    "-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"},
                                   m_pki.file("legacy-client.out")));
    // Without a completed TLS 1.1 handshake the refusal below would prove nothing, so the test is
    // skipped instead.
    if (!legacyClient.waitForMatch("Protocol *: *TLSv1\\.1").size())
        GTEST_SKIP() << "openssl s_server -tls1_1 completes no TLS 1.1 handshake on this machine:\n"
                     << legacyClient.output();
    legacyClient.stop();

    SChannel channel;
    RecordingLog log;
    EXPECT_FALSE(connectTo(channel, port, log));
    EXPECT_FALSE(channel.isConnected());
    // The failing handshake status must appear as the logged scRet value.
    EXPECT_TRUE(logged(log, "D:scRet=80090302")) << allOf(log);
    EXPECT_TRUE(logged(log, "E:Aborting because of fatal error"));
    EXPECT_TRUE(logged(log, "E:Error performing handshake"));
}

TEST_F(SChannelTest, UntrustworthyCertificatesFailByName) {
    m_pki.makeRoot("stranger", "Quillmark Stranger Root");
    m_pki.makeIntermediate("middle", "Quillmark Test Intermediate", "root");
    m_pki.makeExpiredServer("expired", "DNS:quillmark.test", "root");
    m_pki.makeServer("elsewhere", "DNS:elsewhere.test,IP:127.0.0.2", "root");
    m_pki.makeServer("strangers", "DNS:quillmark.test", "stranger");
    m_pki.makeSelfSigned("self", "DNS:quillmark.test");
    m_pki.makeServer("leaf", "DNS:quillmark.test", "middle");
    ASSERT_TRUE(m_pki.ok());
    struct Case {
        const char* certificate;
        const char* sentChain;  // extra certificates the server sends, or ""
        const char* trustError;  // "" when the connection must succeed
    };
    // Each case pairs a server certificate and the extra certificates sent with it with the
    // verification error expected. The leaf fails with CERT_E_CHAINING alone, but succeeds when
    // the server also sends the intermediate.
    for (Case c : {Case{"expired", "", "CERT_E_EXPIRED"}, Case{"elsewhere", "", "CERT_E_CN_NO_MATCH"},
                   Case{"strangers", "stranger", "CERT_E_UNTRUSTEDROOT"}, Case{"self", "", "CERT_E_UNTRUSTEDROOT"},
                   Case{"leaf", "", "CERT_E_CHAINING"}, Case{"leaf", "middle", ""}}) {
        std::vector<std::string> options = {"-naccept", "1"};
        // -cert_chain makes s_server send these certificates after its own.
        if (*c.sentChain != '\0') options.insert(options.end(), {"-cert_chain", m_pki.pem(c.sentChain)});
        PeerProcess server;
        int port = startServer(server, c.certificate, options);
        ASSERT_NE(port, 0) << server.output();
        SChannel channel;
        RecordingLog log;
        bool connected = connectTo(channel, port, log);
        // An empty trustError means this case must connect, so the failure checks below are
        // skipped.
        if (*c.trustError == '\0') {
            EXPECT_TRUE(connected) << c.certificate << "\n" << allOf(log);
            continue;
        }
        EXPECT_FALSE(connected) << c.certificate;
        EXPECT_FALSE(channel.isConnected());
        EXPECT_TRUE(logged(log, std::string("D:WinVerifyTrustError=") + c.trustError)) << c.certificate << "\n"
                                                                                        << allOf(log);
        EXPECT_TRUE(logged(log, "E:Error authenticating server credentials!")) << c.certificate;
    }
}

TEST_F(SChannelTest, AddressMustBeInTheCertificate) {
    m_pki.makeServer("named", "DNS:quillmark.test", "root");
    m_pki.makeServer("addressed", "IP:127.0.0.1", "root");
    for (const char* certificate : {"named", "addressed"}) {
        PeerProcess server;
        int port = startServer(server, certificate, {"-naccept", "1"});
        SChannel channel;
        RecordingLog log;
        bool connected = connectTo(channel, port, log, "127.0.0.1");
        EXPECT_EQ(connected, std::string(certificate) == "addressed") << allOf(log);
    }
}

TEST_F(SChannelTest, OneMegabyteGoesOutAsRecordsOf16000Bytes) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    std::string trace = m_pki.file("trace.txt");
    int port = startServer(server, "server", {"-tls1_3", "-trace", "-msgfile", trace, "-naccept", "1"});
    ASSERT_NE(port, 0);
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    const std::string marker = "END OF PAYLOAD";
    // The payload totals 1,000,000 bytes with the marker last, so seeing the marker means
    // everything was sent.
    std::string payload(1000000 - marker.size(), '\0');
    // Fills in letters from a shifting pattern, so text cut or shifted in transit would not match.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    payload += marker;
    ASSERT_TRUE(channel.send(bytesOf(payload), static_cast<int>(payload.size()), log)) << allOf(log);
    ASSERT_TRUE(server.waitForText(marker));
    // The payload must appear whole in the server's output.
    EXPECT_NE(server.output().find(payload), std::string::npos);
    // The close notify ends s_server, which writes out its trace as it exits.
    EXPECT_TRUE(channel.shutdown(log));
    ASSERT_TRUE(server.waitForExit(5000));

    // A TLS 1.3 record carries its plaintext, one byte of content type and a 16-byte tag.
    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Captures the length of each application data record the server received from the trace;
    // subtracting 17 leaves the plaintext length.
    std::regex record("Received Record\\s+Header:\\s+Version = [^\\n]+\\s+Content Type = ApplicationData \\(23\\)\\s+"
                      "Length = (\\d+)\\s+Inner Content Type = ApplicationData \\(23\\)");
    std::vector<int> plaintext;
    for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it)
        plaintext.push_back(std::stoi((*it)[1]) - 17);
    // 62 records of 16,000 bytes make 992,000, and one last record of 8,000 makes up the
    // 1,000,000.
    std::vector<int> expected(62, 16000);
    expected.push_back(8000);
    EXPECT_EQ(plaintext, expected);
}

// The "notify" peer sends "bye" and then ends the session; one receive must return both the data
// and ended set true.
TEST_F(SChannelTest, ServerEndingTheSessionIsSignalledAfterItsLastData) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess peer;
    int port = startPython(peer, {PeerProcess::peersDir() + "/tls_peer.py", m_pki.pem("server"), m_pki.key("server"),
                                  "notify"});
    ASSERT_NE(port, 0) << peer.output();
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    // Waiting for SENT makes sure the data and the end of the session are both on their way before
    // receive.
    ASSERT_TRUE(peer.waitForText("SENT"));
    DataBuffer out;
    bool ended = false;
    EXPECT_TRUE(channel.receive(out, ended, log)) << allOf(log);
    EXPECT_TRUE(ended);
    EXPECT_EQ(textOf(out), "bye");
    EXPECT_TRUE(logged(log, "E:End of session has been signalled."));
}

TEST_F(SChannelTest, RecordCutAcrossSegmentsIsCompletedBeforeReturning) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess peer;
    int port = startPython(peer, {PeerProcess::peersDir() + "/tls_peer.py", m_pki.pem("server"), m_pki.key("server"),
                                  "split"});
    ASSERT_NE(port, 0) << peer.output();
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    DataBuffer out;
    bool ended = false;
    // The first record reaches the socket in pieces, and receive must wait for all of them before
    // returning its text.
    ASSERT_TRUE(channel.receive(out, ended, log)) << allOf(log);
    EXPECT_EQ(textOf(out), "hello, split record");
    ASSERT_TRUE(peer.waitForText("SENT"));
    // Three records in one segment come back from one call.
    ASSERT_TRUE(channel.receive(out, ended, log)) << allOf(log);
    // Only the new text is in out, so receive replaces the buffer's content instead of adding to
    // it.
    EXPECT_EQ(textOf(out), "onetwothree");
}

// However much is waiting, one call returns about one read's worth; the start of a record that
// read cut is kept for the next call, so the bytes come out whole and in order.
TEST_F(SChannelTest, OneReceiveReturnsAboutOneReadAndKeepsTheRest) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess peer;
    int port = startPython(peer, {PeerProcess::peersDir() + "/tls_peer.py", m_pki.pem("server"), m_pki.key("server"),
                                  "stream"});
    ASSERT_NE(port, 0) << peer.output();
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    ASSERT_TRUE(peer.waitForText("SENT"));
    // 524,288 bytes in a repeating pattern, the same bytes the "stream" peer is expected to send.
    std::string expected(524288, '\0');
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>((i * 31 + 7) % 256);
    std::string received;
    size_t largest = 0;
    DataBuffer out;
    bool ended = false;
    // The loop stops once every expected byte is in, so no receive waits for bytes that never
    // come; a failed receive stops it too.
    while (received.size() < expected.size() && channel.receive(out, ended, log)) {
        largest = std::max<size_t>(largest, out.getSize());
        received += textOf(out);
    }
    EXPECT_EQ(received, expected) << allOf(log);
    // One read of 20,000 bytes and the record it completes, at most.
    EXPECT_LE(largest, 20000u + 16384u) << allOf(log);
}

TEST_F(SChannelTest, RenegotiationAskedByServerIsCarriedThrough) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    // -msg makes s_server print each handshake message, which is how HelloRequest becomes visible
    // below.
    int port = startServer(server, "server", {"-tls1_2", "-msg", "-naccept", "1"});
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    // "r" makes s_server send a hello request (which -msg shows); the next line goes out once
    // the new handshake is done.
    ASSERT_TRUE(server.write("r\n"));
    ASSERT_TRUE(server.waitForText("HelloRequest")) << server.output();
    // Written only after the hello request is seen, so this line comes after the renegotiation
    // starts.
    ASSERT_TRUE(server.write("after renegotiation\n"));
    DataBuffer out;
    bool ended = false;
    ASSERT_TRUE(channel.receive(out, ended, log)) << allOf(log) << server.output();
    EXPECT_TRUE(logged(log, "E:Server requested renegotiate."));
    EXPECT_EQ(textOf(out), "after renegotiation\n");
    // The renegotiation's reads must also leave the caller's 5 s read time-out in place.
    EXPECT_EQ(channel.socket().getReadTimeoutMs(), 5000u);
}

TEST_F(SChannelTest, SilentServerFailsWithinReadTimeout) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    int port = startServer(server, "server", {"-naccept", "1"});
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    // Shortened after connecting so the handshake still has 5 s, while the silent read fails after
    // 1 s.
    channel.setReadTimeoutSec(1);
    DataBuffer out;
    bool ended = false;
    EXPECT_FALSE(channel.receive(out, ended, log));
    EXPECT_TRUE(logged(log, "E:WaitForData timed out."));
    // A timed-out read must log both the time-out and the read failure with its code.
    EXPECT_TRUE(logged(log, "E:Failed to read SChannel response (3)"));
}

TEST_F(SChannelTest, ClientCertificateGoesOnlyWhenConfigured) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    m_pki.makeClient("client", "Quillmark Test Client", "root");
    // The store holds the client certificate and its key in one file, and kStoreVariable points
    // the channel at it.
    m_pki.concatenate("store.pem", {"client.pem", "client.key"});
    setenv(TlsCertStore::kStoreVariable, m_pki.file("store.pem").c_str(), 1);
    PeerProcess server;
    // -Verify 1 makes s_server require a client certificate signed by the test root.
    int port = startServer(server, "server",
                           {"-tls1_2", "-Verify", "1", "-CAfile", m_pki.pem("root"), "-naccept", "2"});
    ASSERT_NE(port, 0);

    SChannel anonymous;
    RecordingLog log;
    EXPECT_FALSE(connectTo(anonymous, port, log));
    EXPECT_TRUE(logged(log, "E:Error performing handshake")) << allOf(log);

    SChannel unknown;
    unknown.setClientCertSubject("Nobody In The Store");
    log.clear();
    EXPECT_FALSE(connectTo(unknown, port, log));
    // A subject missing from the store fails while the credentials are made, with exactly these
    // two entries.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"E:Error returned by CertFindCertificateInStore",
                                                       "E:Error creating credentials"}));

    SChannel configured;
    // Matches the certificate whose subject is "Quillmark Test Client", written here in lower
    // case.
    configured.setClientCertSubject("test client");
    log.clear();
    EXPECT_TRUE(connectTo(configured, port, log)) << allOf(log);
    // The server's output must name the client certificate's subject, proving it was sent.
    EXPECT_TRUE(server.waitForText("CN = Quillmark Test Client")) << server.output();
}

TEST_F(SChannelTest, ProxyTunnelNeedsASuccessStatus) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    int port = startServer(server, "server", {"-naccept", "1"});
    ASSERT_NE(port, 0);
    std::string proxyScript = PeerProcess::peersDir() + "/connect_proxy.py";

    PeerProcess refusing;
    // The proxy script is told which port to tunnel to, and either refuses or accepts the tunnel
    // request.
    int refusingPort = startPython(refusing, {proxyScript, "refuse", std::to_string(port)});
    SChannel refused;
    refused.setProxy("127.0.0.1", refusingPort);
    RecordingLog log;
    EXPECT_FALSE(connectTo(refused, port, log));
    // The proxy's status line is logged; a status other than success fails the connect.
    EXPECT_TRUE(logged(log, "D:proxyStatusLine=HTTP/1.0 407 Proxy Authentication Required")) << allOf(log);
    EXPECT_TRUE(logged(log, "E:Proxy server refused the tunnel"));

    PeerProcess accepting;
    int acceptingPort = startPython(accepting, {proxyScript, "accept", std::to_string(port)});
    SChannel tunnelled;
    tunnelled.setProxy("127.0.0.1", acceptingPort);
    log.clear();
    EXPECT_TRUE(connectTo(tunnelled, port, log)) << allOf(log);
    // The tunnel request carries the host name and the server's port, not the proxy's.
    EXPECT_TRUE(accepting.waitForText("REQUEST CONNECT quillmark.test:" + std::to_string(port) + " HTTP/1.0"));
}

}  // namespace

namespace {

// Up to two seconds for the server's bytes to reach the client's socket.
bool inputArrives(SChannel& channel) {
    // 200 polls 10 ms apart make the two seconds; the result is whether input is there at the end.
    for (int i = 0; i < 200 && !channel.socket().hasInputNow(); ++i) platform::sleepMs(10);
    return channel.socket().hasInputNow();
}

}  // namespace

// Between answers, what the server sends tells whether the session can carry another request:
// TLS 1.3 session tickets after the handshake and a key update leave it open; data nobody asked
// for, or the server ending the session, close it. Nothing here waits for the server.
TEST_F(SChannelTest, WhatArrivesWhileIdleTellsWhetherTheSessionStaysOpen) {
    m_pki.makeServer("server", "DNS:quillmark.test", "root");
    PeerProcess server;
    // -msg lets the test see the session tickets being sent.
    int port = startServer(server, "server", {"-tls1_3", "-msg", "-naccept", "1"});
    ASSERT_NE(port, 0) << server.output();
    SChannel channel;
    RecordingLog log;
    ASSERT_TRUE(connectTo(channel, port, log)) << allOf(log);
    ASSERT_TRUE(server.waitForText("NewSessionTicket")) << server.output();
    // The tickets may also have come with the end of the handshake and wait in the channel.
    inputArrives(channel);
    EXPECT_TRUE(channel.stillOpenWhileIdle()) << server.output();
    // A second call must still answer true, so reading the tickets leaves nothing behind that
    // would close the session.
    EXPECT_TRUE(channel.stillOpenWhileIdle());
    EXPECT_TRUE(channel.isConnected());

    // The client's send after the key update shows that the channel took the new keys.
    ASSERT_TRUE(server.write("k\n"));  // s_server sends a key update
    ASSERT_TRUE(server.waitForText("KeyUpdate")) << server.output();
    ASSERT_TRUE(inputArrives(channel));
    EXPECT_TRUE(channel.stillOpenWhileIdle()) << server.output();
    // The session goes on under the new keys.
    EXPECT_TRUE(channel.send(bytesOf("still here\n"), 11, log)) << allOf(log);
    EXPECT_TRUE(server.waitForText("still here\n")) << server.output();

    ASSERT_TRUE(server.write("unasked\n"));
    ASSERT_TRUE(inputArrives(channel));
    // Data that arrives without a request makes the session unfit for another one.
    EXPECT_FALSE(channel.stillOpenWhileIdle());

    PeerProcess ending;
    port = startServer(ending, "server", {"-tls1_3", "-naccept", "1"});
    ASSERT_NE(port, 0) << ending.output();
    SChannel ended;
    // The log is reused here without clearing; this connect is only checked for success.
    ASSERT_TRUE(connectTo(ended, port, log)) << allOf(log);
    ASSERT_TRUE(ending.write("Q\n"));  // s_server closes the session and quits
    ASSERT_TRUE(inputArrives(ended));
    bool open = true;
    // Polls up to 200 times, 10 ms apart, stopping as soon as the session reads as closed; open
    // keeps the last answer, so it is still true only if every poll said open.
    for (int i = 0; i < 200 && (open = ended.stillOpenWhileIdle()); ++i) platform::sleepMs(10);
    EXPECT_FALSE(open);
}
