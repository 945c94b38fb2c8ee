// TolvaneSocket.h: the blocking IPv4 TCP client under plain HTTP and under the TLS client.
//
// It resolves a host, connects with a time-out and one second attempt, sends in pieces and
// receives in the shapes HTTP needs: one receive, an exact count, everything until the peer
// closes, a header block up to the blank line and one CRLF line. Every wait is bounded by a
// time-out and every failure is written into the caller's log, socket errors under "SocketError".
// The socket layer underneath is platform/PosixSockets.h; names resolve through
// platform/HostResolver.h. Header blocks and lines are capped, so a peer cannot make a read grow
// without end, and readUntilClosed succeeds only on the peer's orderly close.
#pragma once
#include <chrono>
#include <cstdint>

#include "http/ParseBuffer.h"
#include "platform/PosixSockets.h"

class DataBuffer;
class LogBase;
class ProgressMeter;

class TolvaneSocket {
public:
    static constexpr uint32_t kDefaultReadTimeoutMs = 30000;
    static constexpr uint32_t kMaxReadTimeoutMs = 500000;
    static constexpr int kDefaultConnectTimeoutSec = 7;
    static constexpr int kSendPiece = 4096;
    static constexpr int kReceiveBlock = 20000;
    static constexpr uint32_t kExactReadPiece = 2200000;
    static constexpr uint32_t kMaxExactRead = 201326592;
    static constexpr uint32_t kMaxHeaderBlock = 65536;
    static constexpr uint32_t kMaxLine = 8192;

    TolvaneSocket();
    TolvaneSocket(const TolvaneSocket&) = delete;
    TolvaneSocket& operator=(const TolvaneSocket&) = delete;
    virtual ~TolvaneSocket();

    static bool startUp(LogBase& log);
    bool createSocket(LogBase& log);
    bool connect(const char* host, int port, LogBase& log, bool& lookupFailed);
    // Takes over a stream socket that is already connected (one end of a socketpair, say) and
    // closes it when done, as if connect had made it; an open socket is closed first.
    void adoptConnected(platform::SocketHandle handle);
    bool isConnected() const { return m_connected; }
    bool waitWritable(int seconds, LogBase& log);
    void setReadTimeoutMs(uint32_t ms);
    uint32_t getReadTimeoutMs() const { return m_readTimeoutMs; }
    // Until cleared, no receive waits past this moment: a read made of many arrivals (a
    // response head, a TLS record) is then bounded as a whole, not only arrival by arrival.
    void setReceiveDeadline(std::chrono::steady_clock::time_point deadline) {
        m_deadline = deadline;
        m_hasDeadline = true;
    }
    void clearReceiveDeadline() { m_hasDeadline = false; }
    void setConnectTimeoutSec(int seconds) { m_connectTimeoutSec = seconds; }
    int getConnectTimeoutSec() const { return m_connectTimeoutSec; }
    void close();

    bool sendBytes(const unsigned char* bytes, int count, LogBase& log, ProgressMeter* meter);
    bool waitForData(uint32_t ms, LogBase& log, ProgressMeter* meter);
    bool receiveSome(unsigned char* block, int& count, bool& timedOut, LogBase& log, ProgressMeter* meter);
    bool receiveExact(unsigned char* block, int count, LogBase& log, ProgressMeter* meter);
    bool readBytes(uint32_t count, DataBuffer& out, LogBase& log, ProgressMeter* meter);
    bool readUntilClosed(DataBuffer& out, LogBase& log, ProgressMeter* meter);
    bool receiveOnce(DataBuffer& out, LogBase& log, ProgressMeter* meter);
    bool readHeaderBlock(DataBuffer& out, LogBase& log, ProgressMeter* meter);
    bool readLine(DataBuffer& out, LogBase& log, ProgressMeter* meter);
    // True when the last receive ended because the peer closed its side in order (not a
    // time-out or a reset).
    bool lastReceiveWasPeerClose() const { return m_lastReceiveEnd == ReceiveEnd::peerClosed; }
    bool lastReceiveTimedOut() const { return m_lastReceiveEnd == ReceiveEnd::timedOut; }
    // True when the last receive ended because the peer reset or aborted the connection.
    bool lastReceiveWasReset() const { return m_lastReceiveEnd == ReceiveEnd::reset; }
    // True when a receive would not wait: bytes, the peer's close or a reset are there (or there
    // is no socket). Never waits itself.
    bool hasInputNow() const;

    static void logSocketError(int code, LogBase& log);

private:
    // How the last receiveSome ended, so readUntilClosed can tell a close from a cut.
    enum class ReceiveEnd { data, peerClosed, reset, timedOut, failed };

    bool connectGuarded(const char* host, int port, LogBase& log, bool& lookupFailed);
    bool resolve(const char* addressText, uint32_t& address, LogBase& log, bool& lookupFailed);
    bool connectAttempts(uint32_t address, int port, LogBase& log);
    bool finishConnect(bool switched, bool connected, LogBase& log);
    bool selectReadable(uint32_t ms, ProgressMeter* meter, bool& closed, LogBase& log);
    bool waitForDataInSlices(uint32_t ms, LogBase& log, ProgressMeter& meter);
    void dropAfterPeerClose();
    bool sendPiece(const unsigned char* bytes, int count, int& sent, LogBase& log);
    bool readExactPiece(uint32_t count, DataBuffer& out, LogBase& log, ProgressMeter* meter);
    bool readByteLoop(DataBuffer& out, bool crEndsText, uint32_t cap, const char* capMessage, LogBase& log,
                      ProgressMeter* meter);

    bool m_connected;
    platform::SocketHandle m_socket;
    ParseBuffer m_staging;
    uint32_t m_readTimeoutMs;
    int m_connectTimeoutSec;
    ReceiveEnd m_lastReceiveEnd;
    bool m_hasDeadline = false;
    std::chrono::steady_clock::time_point m_deadline;
};
