// HttpConnection.h: one transport of the HTTP client, plain TCP or TLS, read through one buffer.
//
// Responses are framed the same way whatever carries them, so both transports are read through
// the same buffered byte stream: a head up to its blank line, one line, an exact count, or
// everything until the server closes. Bytes that arrived past what a read needed stay buffered
// for the next read (the body after the head, the next response on a kept connection). Heads and
// lines are capped, and nothing here reserves memory because of a number the server sent.
#pragma once
#include <cstdint>

#include "core/DataBuffer.h"
#include "http/SChannel.h"
#include "http/TolvaneSocket.h"

class LogBase;

class HttpConnection {
public:
    static constexpr uint32_t kMaxHead = 65536;
    static constexpr uint32_t kMaxLine = 8192;
    static constexpr int kMaxEmptyLinesBeforeHead = 4;
    static constexpr uint32_t kReceiveBlock = 65536;
    // A body of known length is received in pieces up to this size straight into its buffer.
    static constexpr uint32_t kLargeReceive = 1024 * 1024;
    // The first block such a body gets; it doubles from there as bytes arrive.
    static constexpr uint32_t kFirstBodyBlock = 256 * 1024;

    // How a read for "everything until the server closes" ended. Over TLS only a close notify
    // is `closed`; a TCP close without one is `closedWithoutNotify`, which anyone on the path
    // can forge, so it does not prove that the data is complete.
    enum class End { closed, closedWithoutNotify, timedOut, failed, tooLarge };

    HttpConnection() = default;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    ~HttpConnection() = default;

    // Plain: the socket connects to host:port. TLS: the channel connects and verifies the server
    // for host. Either way the buffer starts empty. `lookupFailed` tells a name that did not
    // resolve from a connection that failed.
    bool connect(const char* host, int port, bool tls, int connectSeconds, int readSeconds, bool& lookupFailed,
                 LogBase& log);
    // Plain transport over a stream socket that is already connected; the connection owns it
    // from here on. Lets a caller run the reads over a local socketpair.
    void adoptSocket(platform::SocketHandle handle);
    bool isConnected() const;
    bool isTls() const { return m_tls; }
    void close();
    // Both transports wait this long for each arrival.
    void setReadTimeout(int seconds);

    TolvaneSocket& socket() { return m_socket; }

    bool send(const unsigned char* bytes, uint32_t count, LogBase& log);

    // Whether a kept connection can carry another request: the server has sent nothing since
    // the last answer. The end of the stream, a reset, a TLS close notify or alert, or any byte
    // nobody asked for mean the server is done with it (RFC 9112 section 9.6 lets it close at
    // any time); TLS session tickets and key updates are taken and do not count. Never waits.
    bool isIdleAndOpen();
    // A request has gone out over this connection since it was connected.
    bool hasCarriedRequest() const { return m_carriedRequest; }
    // The server ended the connection (closed or reset it) after the last request went out and
    // before any byte of an answer came. Still told after close().
    bool droppedBeforeAnswer() const;

    // `out` is emptied and receives the response head up to and including its blank line; up to
    // kMaxEmptyLinesBeforeHead empty lines before the status line are skipped, and count
    // against kMaxHead. The whole head must arrive within one read time-out.
    bool readHead(DataBuffer& out, LogBase& log);
    // `out` is emptied and receives one line without its CR LF or LF.
    bool readLine(StringBuffer& out, LogBase& log);
    // Appends exactly `count` bytes.
    bool readExact(uint64_t count, DataBuffer& out, LogBase& log);
    // Appends everything until the server closes, but never lets `out` grow past `limit`.
    End readUntilClosed(DataBuffer& out, uint32_t limit, LogBase& log);

    // Bytes received and not yet read.
    uint32_t buffered() const { return m_buffer.getSize() - m_offset; }

private:
    enum class Arrival { data, closed, closedWithoutNotify, reset, timedOut, failed };

    // One arrival from the transport, appended to `target`, noted for droppedBeforeAnswer.
    Arrival receiveInto(DataBuffer& target, LogBase& log, uint32_t most = kReceiveBlock);
    Arrival receiveFromTransport(DataBuffer& target, LogBase& log, uint32_t most);
    Arrival fill(LogBase& log);
    // Room for the next arrival of a body that ends at `end` bytes. The block doubles as bytes
    // arrive and takes the whole length once doubling would pass half of it (so at most four
    // times what arrived): the length a server declares reserves nothing by itself, and a
    // reallocation that has to copy never holds more than the finished body would.
    static bool growToward(DataBuffer& out, uint64_t end);
    // Moves up to `count` buffered bytes to `out`; how many moved.
    uint32_t take(uint64_t count, DataBuffer& out);
    void compact();
    // The head, with the socket's receive deadline set by `readHead`.
    bool readHeadWithinDeadline(DataBuffer& out, LogBase& log);
    void forgetBuffered();
    // Position just past the blank line that ends a head starting at m_offset, or 0.
    uint32_t findHeadEnd(uint32_t& scanFrom) const;

    TolvaneSocket m_socket;
    SChannel m_channel;
    bool m_tls = false;
    // The server's close notify has arrived: nothing more comes over this session.
    bool m_sessionEnded = false;
    bool m_carriedRequest = false;
    // Since the last send: whether any byte came, and how the last arrival that brought none ended.
    bool m_answerStarted = false;
    Arrival m_lastEmptyArrival = Arrival::data;
    DataBuffer m_buffer;
    uint32_t m_offset = 0;
};
