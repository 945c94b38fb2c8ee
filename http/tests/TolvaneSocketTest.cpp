// TolvaneSocketTest.cpp: the TCP client against scripted Python peers on 127.0.0.1: name handling,
// refused and unanswered connects, sends, the receiving shapes and their caps, and how reads end
// on a close, a time-out or a reset.
#include "http/TolvaneSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/SocketPeer.h"
#include "platform/HostResolver.h"
#include "platform/PosixSockets.h"

namespace {


// The bytes of the peer's "pattern:<n>" action.
std::string pattern(size_t count) {
    // Byte i is (i * 31 + 7) % 256, so the run starts 7, 38, 69, … and wraps: i = 9 gives 286 %
    // 256 = 30, which makes dropped, doubled or reordered bytes show up in a comparison.
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 256);
    return bytes;
}

// Copies exactly getSize() bytes, embedded zeros included, so string comparisons in the tests
// check every byte the socket stored.
std::string textOf(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getSize());
}

// Matches only a whole entry; entries whose text goes on past a known start need loggedPrefix
// instead.
bool logged(const RecordingLog& log, const std::string& entry) {
    const auto& entries = log.entries();
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool loggedPrefix(const RecordingLog& log, const std::string& prefix) {
    for (const std::string& entry : log.entries()) {
        // rfind with start position 0 can only match at the front, so this is a starts-with test;
        // an empty log gives false.
        if (entry.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Compared as one whole entry, so any change to the wording of the refused-connect message breaks
// the tests that use it.
const std::string kRefused =
    "D:SocketError=WSAECONNREFUSED No connection could be made because the target machine actively refused it.";

// Throws away the lookup flag for tests that only care whether the connect succeeded.
bool connectTo(TolvaneSocket& socket, const char* host, int port, RecordingLog& log) {
    bool lookupFailed = false;
    return socket.connect(host, port, log, lookupFailed);
}

class TolvaneSocketTest : public ::testing::Test {
protected:
    // Host overrides and unresolvable names set by one test would otherwise still apply in the
    // next test.
    void TearDown() override { platform::clearHostOverrides(); }
};

TEST_F(TolvaneSocketTest, LocalhostInAnySpellingConnectsWithoutLookup) {
    // Any lookup of the name would fail, so only the fixed address can succeed.
    platform::setHostUnresolvable("localhost");
    std::vector<std::string> script;
    // Three rounds of sending "hi" followed by "next", one for each spelling below; pop_back drops
    // the last "next" so the script ends after the third connection.
    for (int i = 0; i < 3; ++i) script.insert(script.end(), {"send:" + toHex("hi"), "next"});
    script.pop_back();
    SocketPeer peer(script);
    ASSERT_NE(peer.port(), 0);
    // The spellings differ in letter case and in surrounding tab, CR, LF, space and 0xA0 bytes;
    // each must still count as localhost, because the name itself cannot be looked up.
    for (const char* host : {"LOCALHOST", "  localhost\t", "\r\nLocalHost \xA0"}) {
        TolvaneSocket socket;
        RecordingLog log;
        ASSERT_TRUE(connectTo(socket, host, peer.port(), log)) << host;
        DataBuffer got;
        EXPECT_TRUE(socket.readBytes(2, got, log, nullptr));
        EXPECT_EQ(textOf(got), "hi");
    }
}

TEST_F(TolvaneSocketTest, BlankHostFailsWithNothingLogged) {
    for (const char* host : {"", " \t\r\n", "\xA0 "}) {
        TolvaneSocket socket;
        RecordingLog log;
        // Starts as true so the check below shows that connect writes false into the flag rather
        // than leaving it untouched.
        bool lookupFailed = true;
        EXPECT_FALSE(socket.connect(host, 80, log, lookupFailed));
        EXPECT_FALSE(lookupFailed);
        EXPECT_TRUE(log.entries().empty());
    }
}

TEST_F(TolvaneSocketTest, NameFromResolverTableConnects) {
    ASSERT_TRUE(platform::setHostOverride("Peer.Quillmark.Test", "127.0.0.1"));
    SocketPeer peer({"send:" + toHex("named"), "hold:2000"});
    TolvaneSocket socket;
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "peer.quillmark.test", peer.port(), log));
    DataBuffer got;
    EXPECT_TRUE(socket.readBytes(5, got, log, nullptr));
    EXPECT_EQ(textOf(got), "named");
}

TEST_F(TolvaneSocketTest, UnresolvableNameLeavesOpenSocketAlone) {
    SocketPeer peer({"send:" + toHex("still here"), "hold:2000"});
    TolvaneSocket socket;
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    platform::setHostUnresolvable("nowhere.quillmark.test");
    // Cleared so the exact comparison below sees only what the failing connect logged.
    log.clear();
    bool lookupFailed = false;
    EXPECT_FALSE(socket.connect("nowhere.quillmark.test", peer.port(), log, lookupFailed));
    EXPECT_TRUE(lookupFailed);
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{"E:Cannot get host by name.", "D:hostname=nowhere.quillmark.test"}));
    // A failed lookup must not close or replace the connection made earlier; the read below proves
    // it is still usable.
    EXPECT_TRUE(socket.isConnected());
    DataBuffer got;
    EXPECT_TRUE(socket.readBytes(10, got, log, nullptr));
    EXPECT_EQ(textOf(got), "still here");
}

TEST_F(TolvaneSocketTest, RefusedPortFailsAtOnce) {
    TolvaneSocket socket;
    // With a 5 s connect time-out, a refusal must still fail at once, which the missing time-out
    // entry at the end confirms.
    socket.setConnectTimeoutSec(5);
    RecordingLog log;
    EXPECT_FALSE(connectTo(socket, "127.0.0.1", closedPort(), log));
    EXPECT_FALSE(socket.isConnected());
    EXPECT_TRUE(logged(log, "D:sockError=10061"));
    EXPECT_TRUE(logged(log, "E:Connect function failed."));
    EXPECT_TRUE(logged(log, kRefused));
    EXPECT_FALSE(logged(log, "E:Connection attempt timed out, trying again."));
}

TEST_F(TolvaneSocketTest, UnansweredConnectTimesOutAndFails) {
    SocketPeer peer({}, true);
    ASSERT_NE(peer.port(), 0);
    TolvaneSocket socket;
    // A 1 s limit keeps the test short; the three entries expected below cover the failed wait,
    // the time-out and the final failure.
    socket.setConnectTimeoutSec(1);
    RecordingLog log;
    EXPECT_FALSE(connectTo(socket, "127.0.0.1", peer.port(), log));
    EXPECT_FALSE(socket.isConnected());
    EXPECT_TRUE(logged(log, "E:socket is not ready for writing"));
    EXPECT_TRUE(logged(log, "E:Connection attempt timed out, trying again."));
    EXPECT_TRUE(logged(log, "E:Connect function failed."));
}

TEST_F(TolvaneSocketTest, ReadTimeoutIsKeptInRange) {
    struct Case {
        uint32_t set;
        uint32_t kept;
    };
    // Out-of-range values are clamped: 0 becomes 1 and 600000 becomes 500000, while 1, 30000 and
    // 500000 are kept as they are.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{30000, 30000}, Case{500000, 500000}, Case{600000, 500000}}) {
        TolvaneSocket socket;
        socket.setReadTimeoutMs(c.set);
        EXPECT_EQ(socket.getReadTimeoutMs(), c.kept) << c.set;
    }
}

TEST_F(TolvaneSocketTest, SendDeliversEveryByte) {
    SocketPeer peer({"recv:10000"});
    TolvaneSocket socket;
    RecordingLog log;
    // Sending before any connect fails and logs.
    EXPECT_FALSE(socket.sendBytes(reinterpret_cast<const unsigned char*>("x"), 1, log, nullptr));
    EXPECT_TRUE(logged(log, "E:No socket exists for sending"));
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    log.clear();
    std::string bytes = pattern(10000);
    // A zero length returns false without logging anything.
    EXPECT_FALSE(socket.sendBytes(reinterpret_cast<const unsigned char*>(bytes.data()), 0, log, nullptr));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(socket.sendBytes(reinterpret_cast<const unsigned char*>(bytes.data()), 10000, log, nullptr));
    // The peer's record must equal the whole pattern, which checks both the byte count and the
    // order.
    EXPECT_EQ(peer.recorded(), bytes);
}

TEST_F(TolvaneSocketTest, SendToPeerThatStopsReadingFailsWithinReadTimeout) {
    SocketPeer peer({"hold:10000"});
    TolvaneSocket socket;
    socket.setReadTimeoutMs(300);
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    // 8 MiB is more than loopback socket buffers normally take while the peer holds without
    // reading, so the send blocks, and the 300 ms read time-out is what ends it.
    std::string bytes(8 * 1024 * 1024, 'z');
    EXPECT_FALSE(socket.sendBytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                  log, nullptr));
    EXPECT_TRUE(loggedPrefix(log, "D:SocketError=WSAETIMEDOUT"));
    EXPECT_TRUE(logged(log, "E:Error sending on socket"));
    // Matched by prefix because these entries carry values after the name.
    EXPECT_TRUE(loggedPrefix(log, "D:send_size="));
}

struct ShapeCase {
    const char* sent;
    const char* expected;  // what the read returns; the rest must stay unread
};

// All cases go over one connection, each followed by "BODY": a read that took a byte too many
// would spoil the next case.
void checkShapes(const std::vector<ShapeCase>& cases, bool (TolvaneSocket::*read)(DataBuffer&, LogBase&, ProgressMeter*)) {
    std::string stream;
    // Every case is followed by "BODY" in one stream, so each shaped read must stop exactly at its
    // own end.
    for (const ShapeCase& c : cases) stream += std::string(c.sent) + "BODY";
    SocketPeer peer({"send:" + toHex(stream), "hold:3000"});
    TolvaneSocket socket;
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    for (const ShapeCase& c : cases) {
        DataBuffer shape;
        // Calls whichever member function was passed in, so header blocks and lines share this
        // checker.
        EXPECT_TRUE((socket.*read)(shape, log, nullptr));
        EXPECT_EQ(textOf(shape), c.expected);
        DataBuffer body;
        EXPECT_TRUE(socket.readBytes(4, body, log, nullptr));
        EXPECT_EQ(textOf(body), "BODY");
    }
}

TEST_F(TolvaneSocketTest, HeaderBlockEndsAtTheBlankLine) {
    // The cases are a CRLF block, a lone CRLF (an empty block), an LF-only block, and a block
    // whose last line end is "\r\r\n", which still closes it.
    checkShapes({ShapeCase{"HTTP/1.1 200 OK\r\nA: b\r\n\r\n", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n"},
                 ShapeCase{"\r\n", "\r\n"}, ShapeCase{"X-A: 1\n\n", "X-A: 1\n\n"},
                 ShapeCase{"A: 1\r\n\r\r\n", "A: 1\r\n\r\r\n"}},
                &TolvaneSocket::readHeaderBlock);
}

TEST_F(TolvaneSocketTest, LineEndsAtLineFeedAfterCarriageReturn) {
    // An LF ends the line when it is the first byte or follows CR or LF: "1a\nabc\r\n" goes on
    // past the first LF, while "ab\n\n" ends at the second LF.
    checkShapes({ShapeCase{"1a\r\n", "1a\r\n"}, ShapeCase{"1a\nabc\r\n", "1a\nabc\r\n"}, ShapeCase{"\n", "\n"},
                 ShapeCase{"ab\n\n", "ab\n\n"}},
                &TolvaneSocket::readLine);
}

TEST_F(TolvaneSocketTest, EndlessHeaderBlockAndLineAreCut) {
    // The header read takes 65536 bytes and the line read 8192 more, so the run before the CRLF
    // must be at least 73728 bytes with no line end in it.
    SocketPeer peer({"fill:68:80000", "send:0d0a", "hold:5000"});
    TolvaneSocket socket;
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    DataBuffer header;
    EXPECT_FALSE(socket.readHeaderBlock(header, log, nullptr));
    // The read fails but keeps exactly the capped number of bytes.
    EXPECT_EQ(header.getSize(), TolvaneSocket::kMaxHeaderBlock);
    EXPECT_TRUE(logged(log, "E:Header block is larger than 65536 bytes"));
    DataBuffer line;
    EXPECT_FALSE(socket.readLine(line, log, nullptr));
    EXPECT_EQ(line.getSize(), TolvaneSocket::kMaxLine);
    EXPECT_TRUE(logged(log, "E:Line is longer than 8192 bytes"));
}

TEST_F(TolvaneSocketTest, ReadUntilClosedSucceedsOnlyOnOrderlyClose) {
    struct Case {
        const char* ending;
        bool result;
        const char* entry;
    };
    // The peer that holds comes last, since the peer serves one connection after the other.
    const std::vector<Case> cases = {Case{"close", true, "E:The peer has closed the socket (TCP) connection"},
                                     Case{"reset", false, "E:Failed to receive on the TCP socket"},
                                     Case{"hold:1000", false, "E:WaitForData timed out."}};
    std::vector<std::string> script;
    // Each connection sends part of a body, pauses 100 ms, then ends in its own way; "next" moves
    // the peer on to the following connection.
    for (const Case& c : cases) script.insert(script.end(), {"send:" + toHex("partial body"), "sleep:100", c.ending, "next"});
    script.pop_back();
    SocketPeer peer(script);
    for (const Case& c : cases) {
        TolvaneSocket socket;
        // 300 ms is shorter than the 1000 ms hold, so only the last case ends by a time-out.
        socket.setReadTimeoutMs(300);
        RecordingLog log;
        ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
        DataBuffer body;
        // Only an orderly close returns true; a reset and a time-out both return false, even
        // though some body bytes arrived.
        EXPECT_EQ(socket.readUntilClosed(body, log, nullptr), c.result) << c.ending;
        EXPECT_TRUE(logged(log, c.entry)) << c.ending;
    }
}

TEST_F(TolvaneSocketTest, ReceiveFromSilentPeerTimesOut) {
    SocketPeer peer({"hold:3000"});
    TolvaneSocket socket;
    socket.setReadTimeoutMs(200);
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    unsigned char block[16];
    // count goes in as the block's capacity of 16 and comes back as the number of bytes read,
    // which is 0 here.
    int count = sizeof block;
    bool timedOut = false;
    EXPECT_FALSE(socket.receiveSome(block, count, timedOut, log, nullptr));
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(logged(log, "E:WaitForData timed out."));
    // A receive time-out leaves the connection open.
    EXPECT_TRUE(socket.isConnected());
}

TEST_F(TolvaneSocketTest, PeerCloseEndsTheConnection) {
    SocketPeer peer({"send:" + toHex("abc"), "close"});
    TolvaneSocket socket;
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    DataBuffer got;
    EXPECT_TRUE(socket.readBytes(3, got, log, nullptr));
    // After the three bytes, the close must not add anything: the call either fails or leaves the
    // buffer at 3 bytes.
    EXPECT_FALSE(socket.receiveOnce(got, log, nullptr) && got.getSize() > 3);
    EXPECT_FALSE(socket.isConnected());
    EXPECT_TRUE(logged(log, "E:The peer has closed the socket (TCP) connection"));
    DataBuffer empty;
    // Once the close has been seen, a further receive fails with a different entry, because the
    // socket now counts as not connected.
    EXPECT_FALSE(socket.receiveOnce(empty, log, nullptr));
    EXPECT_TRUE(logged(log, "E:This socket is not connected"));
}

TEST_F(TolvaneSocketTest, ReadBytesRefusesZeroAndHugeAndReadsLargeCountsWhole) {
    SocketPeer peer({"pattern:5000000", "hold:5000"});
    TolvaneSocket socket;
    RecordingLog log;
    ASSERT_TRUE(connectTo(socket, "127.0.0.1", peer.port(), log));
    log.clear();
    DataBuffer got;
    EXPECT_FALSE(socket.readBytes(0, got, log, nullptr));
    // Zero and one more than kMaxExactRead are both refused before any receive, and neither logs.
    EXPECT_FALSE(socket.readBytes(TolvaneSocket::kMaxExactRead + 1, got, log, nullptr));
    EXPECT_TRUE(log.entries().empty());
    // Five million bytes take many receives; the result must match the pattern helper byte for
    // byte.
    ASSERT_TRUE(socket.readBytes(5000000, got, log, nullptr));
    EXPECT_TRUE(textOf(got) == pattern(5000000));
}

}  // namespace
