// PosixSockets.h: the socket calls the TCP client needs, over POSIX sockets with Winsock's error codes.
//
// TolvaneSocket is written against the Winsock model (a start-up step, select with a time-out,
// WSAGetLastError); this layer gives it that model on POSIX. A failing call records errno as the
// thread's last error (LastError.h), so the system's message text stays available, and
// socketLastError() reports it as the Winsock code that the error table of the socket is keyed by.
// Waits go through poll, restarted after a signal with the time that is left; sends never raise
// SIGPIPE. Sockets are IPv4 stream sockets, opened close-on-exec.
#pragma once
#include <cstdint>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Winsock error codes that this layer produces or that callers test for.
namespace wsa {
constexpr int kAccessDenied = 10013;
constexpr int kBadAddress = 10014;
constexpr int kInvalidArgument = 10022;
constexpr int kTooManySockets = 10024;
constexpr int kWouldBlock = 10035;
constexpr int kInProgress = 10036;
constexpr int kAlready = 10037;
constexpr int kNotSocket = 10038;
constexpr int kWrongProtocolType = 10041;
constexpr int kProtocolNotSupported = 10043;
constexpr int kSocketTypeNotSupported = 10044;
constexpr int kAddressFamilyNotSupported = 10047;
constexpr int kAddressInUse = 10048;
constexpr int kAddressNotAvailable = 10049;
constexpr int kNetworkDown = 10050;
constexpr int kNetworkUnreachable = 10051;
constexpr int kConnectionAborted = 10053;
constexpr int kConnectionReset = 10054;
constexpr int kNoBuffers = 10055;
constexpr int kNotConnected = 10057;
constexpr int kTimedOut = 10060;
constexpr int kConnectionRefused = 10061;
constexpr int kHostUnreachable = 10065;
constexpr int kNetworkSystemNotReady = 10091;
constexpr int kVersionNotSupported = 10092;
constexpr int kNotInitialised = 10093;
}  // namespace wsa

// The Winsock code for an errno value; errno values without a Winsock counterpart come back as
// they are, so they land on the table's "unknown" entry.
int wsaCodeOfErrno(int code);
// The Winsock code of this thread's last error.
int socketLastError();

// POSIX sockets need no library start-up; kept so the caller's start-up logic has its call.
int socketStartup(int major, int minor);

SocketHandle createTcpSocket();
bool setSocketNonBlocking(SocketHandle socket, bool nonBlocking);
// 0 on success; -1 with the last error set. A non-blocking connect that has not finished yet
// reports would-block, as Winsock does.
int connectSocket(SocketHandle socket, uint32_t addressNetworkOrder, int port);
// The outcome of a non-blocking connect once the socket polled writable: 0 when it connected,
// else the Winsock code of the failure (also recorded as the last error).
int pendingConnectError(SocketHandle socket);

// 1 when ready, 0 on time-out, -1 on error (the last error set). Readable includes a peer that
// closed or reset, so that the following receive reports it.
int pollSocket(SocketHandle socket, bool forWriting, uint32_t timeoutMs);

// Bytes sent or received, or -1 with the last error set. A send never waits: it takes what fits
// in the socket's buffer and answers 0 when nothing does, so the caller's poll bounds every wait.
// 0 from receiveOnSocket means the peer closed its side.
int sendOnSocket(SocketHandle socket, const void* bytes, int count);
int receiveOnSocket(SocketHandle socket, void* block, int count);

void shutdownSocket(SocketHandle socket);
void closeSocket(SocketHandle socket);

// Dotted IPv4 text to an address in network order; 0xFFFFFFFF when the text is not an address
// (so the broadcast address written in dots reads as "not an address", as with inet_addr).
uint32_t parseDottedIpv4(const char* text);
// True only for the plain dotted-quad form: four decimal numbers of 0 to 255 without leading
// zeros, nothing before or after. The short, octal and hexadecimal forms that parseDottedIpv4
// also reads, and anything trailing, are not it.
bool isStrictDottedIpv4(const char* text);

void sleepMs(uint32_t ms);

}  // namespace platform
