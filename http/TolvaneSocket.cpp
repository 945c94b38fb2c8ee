// TolvaneSocket.cpp: connect, send and the receiving shapes of the TCP client.
#include "http/TolvaneSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/LogNull.h"
#include "core/ProgressMeter.h"
#include "core/StringBuffer.h"
#include "platform/HostResolver.h"
#include "platform/LastError.h"
#include "platform/Tick.h"

namespace {

namespace wsa = platform::wsa;

// Process-wide and unlocked: all socket use comes from the caller's one thread.
bool g_startUpPending = true;
// Set when the single startup attempt fails. g_startUpPending is already cleared by then, so
// startup is never retried, and createSocket reports every later socket as not initialised.
bool g_startUpFailed = false;

// This is the value parseDottedIpv4 returns when the text is not a dotted address, which sends
// resolve on to a name lookup.
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
// Longest single poll while a ProgressMeter is attached, so the meter gets a heartbeat and an
// abort is noticed at least this often.
constexpr uint32_t kDataWaitSliceMs = 200;
// Floor for one wait slice, so a wait with 3 ms left still polls for 10 ms instead of spinning;
// the last slice may overshoot the total by up to this much.
constexpr uint32_t kMinDataWaitSliceMs = 10;
// Pause before retrying a piece when send accepted none of it, so the loop in sendBytes does not
// spin.
constexpr uint32_t kZeroSendPauseMs = 50;

// One row per socket error code that logSocketError knows. The text is logged as data under
// SocketError, and each non-null hint as a separate error line.
struct SocketErrorEntry {
    int code;
    const char* text;
    const char* hint;
    const char* secondHint;
};

// Searched front to back; the first row with a matching code wins, and a code missing from the
// table is logged as unknown.
constexpr SocketErrorEntry kSocketErrors[] = {
    {wsa::kTooManySockets, "WSAEMFILE No more socket descriptors are available.", nullptr, nullptr},
    {wsa::kWouldBlock, "WSAEWOULDBLOCK The socket would block.",
     "Check to make sure the port is not blocked by a firewall.", nullptr},
    {wsa::kInProgress,
     "WSAEINPROGRESS A blocking Windows Sockets 1.1 call is in progress, or the service provider is still "
     "processing a callback function.",
     nullptr, nullptr},
    {wsa::kWrongProtocolType, "WSAEPROTOTYPE The specified protocol is the wrong type for this socket.", nullptr,
     nullptr},
    {wsa::kProtocolNotSupported, "WSAEPROTONOSUPPORT The specified protocol is not supported.", nullptr, nullptr},
    {wsa::kSocketTypeNotSupported,
     "WSAESOCKTNOSUPPORT The specified socket type is not supported in this address family.", nullptr, nullptr},
    {wsa::kAddressFamilyNotSupported, "WSAEAFNOSUPPORT The specified address family is not supported.", nullptr,
     nullptr},
    {wsa::kNetworkDown, "WSAENETDOWN The network subsystem or the associated service provider has failed.",
     nullptr, nullptr},
    {wsa::kNetworkUnreachable, "WSAENETUNREACH A socket operation was attempted to an unreachable network.",
     nullptr, nullptr},
    {wsa::kConnectionAborted,
     "WSAECONNABORTED An established connection was aborted by the software in your host machine.",
     "This is commonly caused by anti-virus programs that may be running.",
     "Check Mcafee's port filtering. If enabled, add your app to the exclusion list."},
    {wsa::kNoBuffers, "WSAENOBUFS No buffer space is available. The socket cannot be created.", nullptr, nullptr},
    {wsa::kTimedOut,
     "WSAETIMEDOUT A connection attempt failed because the connected party did not properly respond after a "
     "period of time, or established connection failed because connected host has failed to respond.",
     nullptr, nullptr},
    {wsa::kConnectionRefused,
     "WSAECONNREFUSED No connection could be made because the target machine actively refused it.", nullptr,
     nullptr},
    {wsa::kNotInitialised, "WSANOTINITIALISED A successful WSAStartup must occur before using this function.",
     nullptr, nullptr},
};

// Turns a startup result into one error line. Known codes get a sentence; any other code is
// written in hex, e.g. 255 becomes "WSAStartup error: 0xff".
void logStartUpError(int code, LogBase& log) {
    switch (code) {
        case wsa::kNetworkSystemNotReady:
            log.logError("The underlying network subsystem is not ready for network communication.");
            return;
        case wsa::kVersionNotSupported:
            log.logError(
                "The version of Windows Sockets support requested is not provided by this particular Windows "
                "Sockets implementation.");
            return;
        case wsa::kInProgress:
            log.logError("A blocking Windows Sockets 1.1 operation is in progress.");
            return;
        case 10067:
            log.logError("Limit on the number of tasks supported by the Windows Sockets implementation has been "
                         "reached.");
            return;
        case wsa::kBadAddress:
            log.logError("The lpWSAData is not a valid pointer.");
            return;
        default: {
            StringBuffer text("WSAStartup error: 0x");
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
            text.append(hex);
            log.logError(text.getString());
        }
    }
}

// Versions tried after 9.9 is refused: 5.1, 5.0, 4.9 ... 4.0, 3.9 ... 1.0.
bool nextFallbackVersion(int& major, int& minor) {
    // 1.0 is the last version tried; false here makes startUp stop with the last refusal as its
    // result.
    if (major == 1 && minor == 0) return false;
    // The minor digit counts down first, 5.1 to 5.0, and then 5.0 becomes 4.9 by borrowing from
    // the major.
    if (minor > 0) {
        --minor;
    } else {
        --major;
        minor = 9;
    }
    return true;
}

// Non-positive seconds give 0. Larger values are widened to 64 bits before multiplying, so 7 gives
// 7000 and a huge count clamps at UINT32_MAX instead of wrapping.
uint32_t secondsToMs(int seconds) {
    if (seconds <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(int64_t(seconds) * 1000, UINT32_MAX));
}

}  // namespace

TolvaneSocket::TolvaneSocket()
    : m_connected(false),
      m_socket(platform::kInvalidSocket),
      m_readTimeoutMs(kDefaultReadTimeoutMs),
      m_connectTimeoutSec(kDefaultConnectTimeoutSec),
      m_lastReceiveEnd(ReceiveEnd::failed) {
    // Startup runs with a discarding log, so its errors are silent here; a failure surfaces later
    // when createSocket logs the not-initialised entry.
    if (g_startUpPending) {
        LogNull quiet;
        startUp(quiet);
    }
}

TolvaneSocket::~TolvaneSocket() {
    // Skipped when no socket was ever made or the peer's close already dropped it.
    if (m_socket != platform::kInvalidSocket) close();
}

bool TolvaneSocket::startUp(LogBase& log) {
    if (!g_startUpPending) return true;
    // Cleared before the attempt, so the platform startup call runs at most once per process, even
    // when it fails.
    g_startUpPending = false;
    // 9.9 is asked first. Only a version-not-supported answer starts the countdown from 5.1; any
    // other result ends startup at once.
    int result = platform::socketStartup(9, 9);
    int major = 5;
    int minor = 1;
    bool fellBack = false;
    while (result == wsa::kVersionNotSupported) {
        result = platform::socketStartup(major, minor);
        // True on the first version that gets any answer other than version-not-supported, whether
        // success or another error. The loop ends there, with major and minor naming that version.
        fellBack = result != wsa::kVersionNotSupported;
        if (fellBack || !nextFallbackVersion(major, minor)) break;
    }
    if (result != 0) {
        logStartUpError(result, log);
        g_startUpFailed = true;
        return false;
    }
    // The version is logged only when a fallback was used; an accepted 9.9 logs nothing.
    if (fellBack) {
        char text[64];
        std::snprintf(text, sizeof text, "Using ws2_32.dll version %d,%d", major, minor);
        log.logData("ws2_32_DLL_Version", text);
    }
    return true;
}

bool TolvaneSocket::createSocket(LogBase& log) {
    // A failed first startup returns here. After that the pending flag is clear, and later calls
    // reach the g_startUpFailed check instead.
    if (g_startUpPending && !startUp(log)) return false;
    // Any earlier socket is shut down first, so creating always starts from an unconnected object
    // with empty staging.
    close();
    if (g_startUpFailed) {
        logSocketError(wsa::kNotInitialised, log);
        return false;
    }
    m_socket = platform::createTcpSocket();
    if (m_socket != platform::kInvalidSocket) return true;
    logSocketError(platform::socketLastError(), log);
    return false;
}

bool TolvaneSocket::connect(const char* host, int port, LogBase& log, bool& lookupFailed) {
    // Reset up front, so only a failed name lookup in resolve can leave it true.
    lookupFailed = false;
    try {
        return connectGuarded(host, port, log, lookupFailed);
    } catch (...) {
        return false;
    }
}

void TolvaneSocket::adoptConnected(platform::SocketHandle handle) {
    // Any current socket is closed first; an invalid handle leaves the object closed and
    // unconnected.
    close();
    if (handle == platform::kInvalidSocket) return;
    m_socket = handle;
    m_connected = true;
    // Staged bytes from an earlier connection are dropped, so they cannot be read as data from
    // this one.
    m_staging.clear();
}

bool TolvaneSocket::connectGuarded(const char* host, int port, LogBase& log, bool& lookupFailed) {
    if (host == nullptr) return false;
    StringBuffer trimmed(host);
    trimmed.trim();
    if (trimmed.getSize() == 0) return false;
    // Only the localhost test uses the trimmed text; any other host goes on exactly as the caller
    // passed it.
    const char* addressText = trimmed.equalsIgnoreCase("localhost") ? "127.0.0.1" : host;
    // The result is ignored here; a failed startup is reported by createSocket below.
    if (g_startUpPending) startUp(log);
    uint32_t address = 0;
    // Resolved before the socket is made, so a name that fails leaves an open socket untouched.
    if (!resolve(addressText, address, log, lookupFailed)) return false;
    if (!createSocket(log)) {
        log.logError("Cannot connect, invalid socket.");
        return false;
    }
    return connectAttempts(address, port, log);
}

bool TolvaneSocket::resolve(const char* addressText, uint32_t& address, LogBase& log, bool& lookupFailed) {
    // A literal dotted address is taken as is, with no lookup.
    address = platform::parseDottedIpv4(addressText);
    if (address != kNoAddress) return true;
    platform::HostLookup lookup = platform::lookupIpv4(addressText, address);
    if (lookup == platform::HostLookup::found) return true;
    // A lookup result other than found or failed returns false without logging and without setting
    // lookupFailed.
    if (lookup == platform::HostLookup::failed) {
        lookupFailed = true;
        log.logError("Cannot get host by name.");
        log.logData("hostname", addressText);
    }
    return false;
}

bool TolvaneSocket::connectAttempts(uint32_t address, int port, LogBase& log) {
    // Non-blocking mode is used only when there is a connect time-out and the switch worked.
    // Otherwise connect blocks, and switched stays false so nothing is restored afterwards.
    bool switched = m_connectTimeoutSec != 0 && platform::setSocketNonBlocking(m_socket, true);
    // At most two waits, each up to the connect time-out, so the default 7 s allows about 14 s
    // before the connect gives up.
    for (int attempt = 1;; ++attempt) {
        if (platform::connectSocket(m_socket, address, port) == 0) return finishConnect(switched, true, log);
        int code = platform::socketLastError();
        // Would-block is the normal answer while a non-blocking connect is in progress, so only
        // other codes are logged.
        if (code != wsa::kWouldBlock) log.logDataInt("sockError", code);
        // With no time-out, or with any error other than would-block, there is nothing to wait for
        // and the attempt ends here.
        if (m_connectTimeoutSec == 0 || code != wsa::kWouldBlock) return finishConnect(switched, false, log);
        if (waitWritable(m_connectTimeoutSec, log)) {
            // poll reports a connect that failed (refused, unreachable) as writable too; the
            // socket's pending error tells which way it ended.
            int outcome = platform::pendingConnectError(m_socket);
            if (outcome != 0) log.logDataInt("sockError", outcome);
            return finishConnect(switched, outcome == 0, log);
        }
        // A second wait that times out ends the connect, logged with the would-block entry and its
        // firewall hint.
        if (attempt == 2) {
            logSocketError(wsa::kWouldBlock, log);
            return finishConnect(switched, false, log);
        }
        log.logError("Connection attempt timed out, trying again.");
    }
}

bool TolvaneSocket::finishConnect(bool switched, bool connected, LogBase& log) {
    // Read before the mode switch below, which is itself a socket call and could replace the code
    // about to be logged.
    int code = platform::socketLastError();
    // Back to blocking mode whether or not the connect worked, leaving the socket as it was before
    // connectAttempts.
    if (switched) platform::setSocketNonBlocking(m_socket, false);
    if (connected) {
        m_connected = true;
        m_staging.clear();
        return true;
    }
    log.logError("Connect function failed.");
    logSocketError(code, log);
    return false;
}

bool TolvaneSocket::waitWritable(int seconds, LogBase& log) {
    if (m_socket == platform::kInvalidSocket) {
        log.logError("invalid socket, not ready for writing.");
        return false;
    }
    // true asks pollSocket about writability. The seconds go through secondsToMs, so 0 or less
    // gives a 0 ms poll.
    int polled = platform::pollSocket(m_socket, true, secondsToMs(seconds));
    // Negative means the poll itself failed and zero means the time ran out; both leave the socket
    // open and untouched.
    if (polled < 0) {
        log.logError("select returned a socket error");
        return false;
    }
    if (polled == 0) {
        log.logError("socket is not ready for writing");
        return false;
    }
    return true;
}

void TolvaneSocket::setReadTimeoutMs(uint32_t ms) {
    // 0 becomes 1 ms and anything above 500000 becomes 500000, so every receive has a finite,
    // non-zero wait.
    m_readTimeoutMs = std::clamp<uint32_t>(ms, 1, kMaxReadTimeoutMs);
}

void TolvaneSocket::close() {
    if (m_socket != platform::kInvalidSocket) {
        platform::shutdownSocket(m_socket);
        platform::closeSocket(m_socket);
        m_socket = platform::kInvalidSocket;
        m_staging.clear();
    }
    // Cleared even when there was no socket, so isConnected is false after any close.
    m_connected = false;
}

void TolvaneSocket::dropAfterPeerClose() {
    // Unlike close, this neither checks for a socket nor clears m_staging; both callers reach it
    // only with a valid socket.
    platform::shutdownSocket(m_socket);
    platform::closeSocket(m_socket);
    m_socket = platform::kInvalidSocket;
    m_connected = false;
}

bool TolvaneSocket::sendBytes(const unsigned char* bytes, int count, LogBase& log, ProgressMeter* meter) {
    // Zero, negative or null input counts as failure, not as an empty successful send.
    if (count <= 0 || bytes == nullptr) return false;
    if (m_socket == platform::kInvalidSocket) {
        log.logError("No socket exists for sending");
        return false;
    }
    int offset = 0;
    while (offset < count) {
        int sent = 0;
        // Pieces of at most 4096 bytes: 10000 bytes go as 4096, 4096 and 1808. There are more
        // pieces if send takes less than offered, since offset advances only by what was actually
        // sent.
        if (!sendPiece(bytes + offset, std::min(kSendPiece, count - offset), sent, log)) return false;
        // The meter hears only bytes actually sent, and it may stop the send between pieces.
        if (meter != nullptr && sent > 0) {
            bool abort = false;
            meter->advance(sent, &abort);
            if (abort) {
                log.logError("Socket send aborted by application");
                return false;
            }
        }
        // When nothing was sent, the same offset is tried again after a short pause.
        if (sent == 0) platform::sleepMs(kZeroSendPauseMs);
        offset += sent;
    }
    return true;
}

bool TolvaneSocket::sendPiece(const unsigned char* bytes, int count, int& sent, LogBase& log) {
    // A peer that stops reading would hold a blocking send for ever; the wait for room is
    // bounded by the read time-out and ends as a time-out error.
    int polled = platform::pollSocket(m_socket, true, m_readTimeoutMs);
    // A poll that times out sets the last error to ETIMEDOUT, so the log below reports the
    // time-out rather than an older code.
    if (polled == 0) platform::setLastError(ETIMEDOUT);
    // send is tried only when the poll reported room; a poll error or time-out is treated as sent
    // = -1.
    sent = polled > 0 ? platform::sendOnSocket(m_socket, bytes, count) : -1;
    if (sent >= 0) return true;
    logSocketError(platform::socketLastError(), log);
    log.logError("Error sending on socket");
    log.logDataInt("send_size", count);
    return false;
}

bool TolvaneSocket::waitForData(uint32_t ms, LogBase& log, ProgressMeter* meter) {
    // With a meter, the wait is cut into slices so heartbeats and aborts are served. Without one
    // it is a single poll, and a close found there is not reported to the caller.
    if (meter != nullptr) return waitForDataInSlices(ms, log, *meter);
    bool closed = false;
    return selectReadable(ms, nullptr, closed, log);
}

bool TolvaneSocket::waitForDataInSlices(uint32_t ms, LogBase& log, ProgressMeter& meter) {
    uint32_t start = platform::tickCount();
    for (;;) {
        // Elapsed time is always measured from the first start, so slices that ended early still
        // count against ms.
        uint32_t elapsed = platform::tickDifference(platform::tickCount(), start);
        if (elapsed >= ms) return false;
        // The slice is the time left, capped at 200 ms and floored at 10 ms; with ms = 450 the
        // slices are about 200, 200 and 50.
        uint32_t slice = std::max(std::min(ms - elapsed, kDataWaitSliceMs), kMinDataWaitSliceMs);
        bool closed = false;
        if (selectReadable(slice, &meter, closed, log)) return true;
        // A slice that simply timed out loops again; a close or an abort ends the whole wait at
        // once.
        if (closed || meter.isAborted()) return false;
    }
}

bool TolvaneSocket::selectReadable(uint32_t ms, ProgressMeter* meter, bool& closed, LogBase& log) {
    closed = false;
    if (meter != nullptr) {
        // A heartbeat goes out before every poll, so the meter shows activity even while no data
        // arrives.
        meter->heartbeat();
        if (meter->isAborted()) return false;
    }
    if (m_socket == platform::kInvalidSocket) {
        closed = true;
        return false;
    }
    // A 0 ms wait is raised to 1 ms, so a zero wait still polls for 1 ms.
    int polled = platform::pollSocket(m_socket, false, ms == 0 ? 1 : ms);
    // A poll error is treated as the peer having gone: the socket is dropped, and later receives
    // find no socket.
    if (polled < 0) {
        closed = true;
        log.logError("The peer has closed the socket (TCP) connection");
        dropAfterPeerClose();
        return false;
    }
    // Only exactly 1 counts as readable; 0 is a time-out.
    return polled == 1;
}

bool TolvaneSocket::hasInputNow() const {
    // With no socket, a receive would fail at once rather than wait, which is why this reports
    // true.
    if (m_socket == platform::kInvalidSocket) return true;
    return platform::pollSocket(m_socket, false, 0) != 0;
}

bool TolvaneSocket::receiveSome(unsigned char* block, int& count, bool& timedOut, LogBase& log,
                                ProgressMeter* meter) {
    timedOut = false;
    // count carries the buffer size in and the received byte count out; it is 0 on every failure.
    int wanted = count;
    count = 0;
    // Every early return below leaves failed unless that path sets a more specific end.
    m_lastReceiveEnd = ReceiveEnd::failed;
    if (m_socket == platform::kInvalidSocket) {
        log.logError("This socket is not connected");
        return false;
    }
    if (wanted <= 0 || block == nullptr) return false;
    uint32_t wait = m_readTimeoutMs;
    // With a deadline, the wait is the smaller of the time left and the read time-out: 30000 ms
    // with 1200 ms left waits 1200. A deadline already past gives 0 and times out with no poll.
    if (m_hasDeadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline -
                                                                                std::chrono::steady_clock::now());
        wait = left.count() <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(left.count(), wait));
    }
    if (wait == 0 || !waitForData(wait, log, meter)) {
        // If the socket was dropped during the wait, that was a close or a poll error, not a
        // time-out, so the end stays failed and timedOut stays false.
        if (m_socket != platform::kInvalidSocket) {
            log.logError("WaitForData timed out.");
            timedOut = true;
            m_lastReceiveEnd = ReceiveEnd::timedOut;
        }
        return false;
    }
    int got = platform::receiveOnSocket(m_socket, block, wanted);
    // Zero bytes from the receive call means the peer closed in order; this is the only path that
    // sets peerClosed.
    if (got == 0) {
        log.logError("The peer has closed the socket (TCP) connection");
        dropAfterPeerClose();
        m_lastReceiveEnd = ReceiveEnd::peerClosed;
        return false;
    }
    if (got < 0) {
        const int code = platform::socketLastError();
        // Only the reset and aborted codes become reset; any other receive error stays failed.
        if (code == platform::wsa::kConnectionReset || code == platform::wsa::kConnectionAborted) {
            m_lastReceiveEnd = ReceiveEnd::reset;
        }
        StringBuffer message;
        message.appendLastError();
        log.logError(message.getString());
        log.logError("Failed to receive on the TCP socket");
        return false;
    }
    count = got;
    m_lastReceiveEnd = ReceiveEnd::data;
    if (meter != nullptr) meter->advance(got);
    return true;
}

bool TolvaneSocket::receiveExact(unsigned char* block, int count, LogBase& log, ProgressMeter* meter) {
    // Zero bytes succeed with no I/O at all.
    if (count == 0) return true;
    if (count < 0 || block == nullptr) return false;
    int done = 0;
    while (done < count) {
        if (meter != nullptr) {
            meter->heartbeat();
            if (meter->isAborted()) return false;
        }
        int got = count - done;
        bool timedOut = false;
        // Each round asks only for the bytes still missing, so short receives are stitched
        // together. Any failure returns with block partly filled.
        if (!receiveSome(block + done, got, timedOut, log, meter) || timedOut) return false;
        done += got;
    }
    return true;
}

bool TolvaneSocket::readBytes(uint32_t count, DataBuffer& out, LogBase& log, ProgressMeter* meter) {
    // Zero, or more than 201326592 bytes, is refused before any read.
    if (count == 0 || count > kMaxExactRead) return false;
    if (count <= kExactReadPiece) return readExactPiece(count, out, log, meter);
    for (uint32_t left = count; left > 0;) {
        if (meter != nullptr) {
            meter->heartbeat();
            if (meter->isAborted()) return false;
        }
        // Larger counts go in pieces of at most 2200000 bytes, so no single buffer is bigger;
        // 5000000 reads as 2200000, 2200000 and 600000. Pieces already appended stay in out if a
        // later one fails.
        uint32_t piece = std::min(left, kExactReadPiece);
        if (!readExactPiece(piece, out, log, meter)) return false;
        left -= piece;
    }
    return true;
}

bool TolvaneSocket::readExactPiece(uint32_t count, DataBuffer& out, LogBase& log, ProgressMeter* meter) {
    auto* block = static_cast<unsigned char*>(std::malloc(count));
    if (block == nullptr) return false;
    // A piece is appended only when all of it arrived, so a short read adds nothing from this
    // piece.
    bool ok = receiveExact(block, static_cast<int>(count), log, meter) && out.append(block, count);
    std::free(block);
    return ok;
}

bool TolvaneSocket::readUntilClosed(DataBuffer& out, LogBase& log, ProgressMeter* meter) {
    auto* block = static_cast<unsigned char*>(std::malloc(kReceiveBlock));
    if (block == nullptr) return false;
    bool appended = true;
    for (;;) {
        int count = kReceiveBlock;
        bool timedOut = false;
        // Any receive that ends without data stops the loop, whether by close, time-out or error;
        // m_lastReceiveEnd then records which.
        if (!receiveSome(block, count, timedOut, log, meter)) break;
        if (!(appended = out.append(block, static_cast<uint32_t>(count)))) break;
    }
    std::free(block);
    // Only the peer's orderly close ends the data; a time-out or a reset means it was cut short.
    return appended && m_lastReceiveEnd == ReceiveEnd::peerClosed && out.getSize() > 0;
}

bool TolvaneSocket::receiveOnce(DataBuffer& out, LogBase& log, ProgressMeter* meter) {
    // Received straight behind what `out` holds: TLS records pass through here, every byte once.
    const uint32_t size = out.getSize();
    // Refused when out cannot grow by a full 20000-byte receive block without passing UINT32_MAX,
    // or when that room cannot be reserved.
    if (uint64_t(size) + kReceiveBlock > UINT32_MAX || !out.ensureCapacity(size + uint32_t(kReceiveBlock))) return false;
    int count = kReceiveBlock;
    bool timedOut = false;
    bool received = receiveSome(out.getData() + size, count, timedOut, log, meter);
    // The size grows only by the bytes received, so a failed receive leaves out's size unchanged.
    if (received) out.setSize(size + static_cast<uint32_t>(count));
    // Returns true whenever out holds any bytes, even if this receive failed; the lastReceive
    // accessors tell how it ended.
    return out.getSize() > 0 ? true : received;
}

bool TolvaneSocket::readHeaderBlock(DataBuffer& out, LogBase& log, ProgressMeter* meter) {
    // Ends at an LF that has no text since the previous LF. So "Host: a\r\n\r\n" stops after its
    // final LF, and here a CR is neither text nor a reset.
    return readByteLoop(out, false, kMaxHeaderBlock, "Header block is larger than 65536 bytes", log, meter);
}

bool TolvaneSocket::readLine(DataBuffer& out, LogBase& log, ProgressMeter* meter) {
    // Here a CR resets the count, so "abc\r\n" ends at its LF. A bare LF after text, as in
    // "abc\n", does not end the line, and reading goes on.
    return readByteLoop(out, true, kMaxLine, "Line is longer than 8192 bytes", log, meter);
}

bool TolvaneSocket::readByteLoop(DataBuffer& out, bool crEndsText, uint32_t cap, const char* capMessage,
                                 LogBase& log, ProgressMeter* meter) {
    // Bytes other than CR and LF since the last LF; an LF with none before it ends the read.
    int textSinceLineFeed = 0;
    // read counts the bytes taken, so cap is the most bytes the loop appends before it fails.
    for (uint32_t read = 0;; ++read) {
        if (read >= cap) {
            log.logError(capMessage);
            return false;
        }
        if (meter != nullptr) {
            meter->heartbeat();
            if (meter->isAborted()) return false;
        }
        unsigned char byte = 0;
        // One byte per receive, so nothing past the ending LF is taken from the socket. Bytes
        // already appended stay in out on failure.
        if (!receiveExact(&byte, 1, log, meter) || !out.appendByte(byte)) return false;
        if (byte == '\n') {
            // An LF with no text before it ends the read, including an LF as the very first byte.
            if (textSinceLineFeed == 0) return true;
            textSinceLineFeed = 0;
        } else if (byte == '\r') {
            if (crEndsText) textSinceLineFeed = 0;
        } else {
            ++textSinceLineFeed;
        }
    }
}

void TolvaneSocket::logSocketError(int code, LogBase& log) {
    for (const SocketErrorEntry& entry : kSocketErrors) {
        if (entry.code != code) continue;
        log.logData("SocketError", entry.text);
        if (entry.hint != nullptr) log.logError(entry.hint);
        if (entry.secondHint != nullptr) log.logError(entry.secondHint);
        return;
    }
    // A code missing from the table still produces one SocketError entry.
    log.logData("SocketError", "Unknown socket error");
}
