// PosixSockets.cpp: POSIX socket calls with errno kept as the last error and read as Winsock codes.
#include "platform/PosixSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/LastError.h"
#include "platform/Tick.h"

namespace platform {

namespace {

struct ErrnoToWsa {
    int errnoValue;
    int wsaCode;
};

// Searched from the top and the first match wins; where two errno names share a value, their rows
// give the same code, so order does not change the result.
constexpr ErrnoToWsa kErrnoTable[] = {
    {EACCES, wsa::kAccessDenied},
    {EFAULT, wsa::kBadAddress},
    {EINVAL, wsa::kInvalidArgument},
    {EMFILE, wsa::kTooManySockets},
    {ENFILE, wsa::kTooManySockets},
    {EWOULDBLOCK, wsa::kWouldBlock},
    {EAGAIN, wsa::kWouldBlock},
    // A non-blocking connect under way is "would block" to Winsock callers.
    {EINPROGRESS, wsa::kWouldBlock},
    {EALREADY, wsa::kAlready},
    {EBADF, wsa::kNotSocket},
    {ENOTSOCK, wsa::kNotSocket},
    {EPROTOTYPE, wsa::kWrongProtocolType},
    {EPROTONOSUPPORT, wsa::kProtocolNotSupported},
    {ESOCKTNOSUPPORT, wsa::kSocketTypeNotSupported},
    {EAFNOSUPPORT, wsa::kAddressFamilyNotSupported},
    {EADDRINUSE, wsa::kAddressInUse},
    {EADDRNOTAVAIL, wsa::kAddressNotAvailable},
    {ENETDOWN, wsa::kNetworkDown},
    {ENETUNREACH, wsa::kNetworkUnreachable},
    {ECONNABORTED, wsa::kConnectionAborted},
    {ECONNRESET, wsa::kConnectionReset},
    // Writing to a connection the peer has reset.
    {EPIPE, wsa::kConnectionReset},
    {ENOBUFS, wsa::kNoBuffers},
    {ENOMEM, wsa::kNoBuffers},
    {ENOTCONN, wsa::kNotConnected},
    {ETIMEDOUT, wsa::kTimedOut},
    {ECONNREFUSED, wsa::kConnectionRefused},
    {EHOSTUNREACH, wsa::kHostUnreachable},
};

// Returns -1 so that failing calls can record the error and produce their error result in a single
// statement.
int failWithErrno() {
    captureErrno();
    return -1;
}

// The milliseconds left of `timeoutMs` since `start`, 0 when none.
uint32_t remainingMs(uint32_t start, uint32_t timeoutMs) {
    // With start 1000 and a 500 ms limit, a tick of 1300 leaves 200 and a tick of 1600 leaves 0;
    // tickDifference keeps this right across a wrap of the counter.
    uint32_t elapsed = tickDifference(tickCount(), start);
    return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

// On a poll failure errno is left as poll set it, so the caller can tell EINTR apart. POLLERR and
// POLLHUP count as ready, while POLLNVAL becomes EBADF, which the table turns into kNotSocket.
int pollOnce(SocketHandle socket, bool forWriting, uint32_t timeoutMs) {
    pollfd entry{};
    entry.fd = socket;
    entry.events = forWriting ? POLLOUT : POLLIN;
    int polled = ::poll(&entry, 1, static_cast<int>(timeoutMs));
    if (polled < 0) return -1;
    if (polled == 0) return 0;
    if ((entry.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return -1;
    }
    return 1;
}

}  // namespace

// An unmapped errno comes back unchanged.
int wsaCodeOfErrno(int code) {
    for (const ErrnoToWsa& entry : kErrnoTable) {
        if (entry.errnoValue == code) return entry.wsaCode;
    }
    return code;
}

int socketLastError() { return wsaCodeOfErrno(lastError()); }

int socketStartup(int, int) { return 0; }

SocketHandle createTcpSocket() {
    SocketHandle handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        captureErrno();
        return kInvalidSocket;
    }
    return handle;
}

// Read-modify-write, so status flags other than O_NONBLOCK are kept.
bool setSocketNonBlocking(SocketHandle socket, bool nonBlocking) {
    int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0) {
        flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (::fcntl(socket, F_SETFL, flags) == 0) return true;
    }
    captureErrno();
    return false;
}

int connectSocket(SocketHandle socket, uint32_t addressNetworkOrder, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is cut to 16 bits and put in network order; the address is taken as it is, already
    // in network order.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = addressNetworkOrder;
    // A connect interrupted by a signal goes on in the background, like a non-blocking one;
    // the caller's writability wait then finishes it.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno == EINTR) errno = EINPROGRESS;
    // Records EINPROGRESS from a non-blocking or interrupted connect, which socketLastError then
    // reports as kWouldBlock.
    return failWithErrno();
}

int pendingConnectError(SocketHandle socket) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears the pending error. When getsockopt itself fails, its own errno
    // is recorded and returned in its place.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
    if (error == 0) return 0;
    setLastError(error);
    return wsaCodeOfErrno(error);
}

// Each retry after a signal waits only for what is left, measured from the first start: with a
// 1000 ms limit and a signal at 700 ms, the next poll waits 300 ms, so repeated signals never
// stretch the total wait.
int pollSocket(SocketHandle socket, bool forWriting, uint32_t timeoutMs) {
    uint32_t start = tickCount();
    uint32_t left = timeoutMs;
    for (;;) {
        int polled = pollOnce(socket, forWriting, left);
        if (polled >= 0) return polled;
        if (errno != EINTR) return failWithErrno();
        left = remainingMs(start, timeoutMs);
        if (left == 0) return 0;
    }
}

int sendOnSocket(SocketHandle socket, const void* bytes, int count) {
    for (;;) {
        // MSG_DONTWAIT makes this single call non-blocking whatever the socket's mode.
        // MSG_NOSIGNAL turns a write to a reset peer into EPIPE, which maps to kConnectionReset,
        // instead of raising SIGPIPE.
        ssize_t sent = ::send(socket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return failWithErrno();
    }
}

int receiveOnSocket(SocketHandle socket, void* block, int count) {
    for (;;) {
        // No flags here, so the call waits on a blocking socket; callers are expected to poll for
        // readability first.
        ssize_t got = ::recv(socket, block, static_cast<size_t>(count), 0);
        if (got >= 0) return static_cast<int>(got);
        if (errno != EINTR) return failWithErrno();
    }
}

void shutdownSocket(SocketHandle socket) { ::shutdown(socket, SHUT_RDWR); }

void closeSocket(SocketHandle socket) { ::close(socket); }

uint32_t parseDottedIpv4(const char* text) {
    in_addr address{};
    // inet_aton also accepts the short, octal and hexadecimal forms, and a null pointer gets the
    // same "not an address" answer.
    if (text == nullptr || ::inet_aton(text, &address) == 0) return 0xFFFFFFFFu;
    return address.s_addr;
}

bool isStrictDottedIpv4(const char* text) {
    in_addr address{};
    return text != nullptr && ::inet_pton(AF_INET, text, &address) == 1;
}

void sleepMs(uint32_t ms) {
    // For 2500 ms this gives {2, 500000000}; nanosleep writes the remaining time back into `wait`,
    // so after a signal the sleep resumes with only what is left.
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
