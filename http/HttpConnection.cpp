// HttpConnection.cpp: connecting either transport and the buffered reads over it.
#include "http/HttpConnection.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/LogBase.h"
#include "core/LogNull.h"
#include "core/StringBuffer.h"

bool HttpConnection::connect(const char* host, int port, bool tls, int connectSeconds, int readSeconds,
                             bool& lookupFailed, LogBase& log) {
    close();
    lookupFailed = false;
    m_tls = tls;
    if (tls) {
        m_channel.setConnectTimeoutSec(connectSeconds);
        m_channel.setReadTimeoutSec(readSeconds);
        m_channel.setHost(host);
        m_channel.setPort(port);
        if (m_channel.connect(log, lookupFailed)) return true;
        close();
        return false;
    }
    m_socket.setConnectTimeoutSec(connectSeconds);
    m_socket.setReadTimeoutMs(static_cast<uint32_t>(readSeconds) * 1000u);
    if (m_socket.connect(host, port, log, lookupFailed)) return true;
    close();
    return false;
}

void HttpConnection::adoptSocket(platform::SocketHandle handle) {
    close();
    m_tls = false;
    m_socket.adoptConnected(handle);
}

bool HttpConnection::isConnected() const {
    return m_tls ? m_channel.isConnected() : m_socket.isConnected();
}

void HttpConnection::close() {
    LogNull quiet;
    if (m_channel.isConnected()) m_channel.shutdown(quiet);
    m_socket.close();
    m_channel.socket().close();
    m_sessionEnded = false;
    m_carriedRequest = false;
    forgetBuffered();
}

void HttpConnection::setReadTimeout(int seconds) {
    m_socket.setReadTimeoutMs(static_cast<uint32_t>(seconds) * 1000u);
    m_channel.setReadTimeoutSec(seconds);
}

bool HttpConnection::send(const unsigned char* bytes, uint32_t count, LogBase& log) {
    if (count > uint32_t(INT32_MAX)) return false;
    m_carriedRequest = true;
    m_answerStarted = buffered() > 0;
    m_lastEmptyArrival = Arrival::data;
    if (m_tls) return m_channel.send(bytes, static_cast<int>(count), log);
    return m_socket.sendBytes(bytes, static_cast<int>(count), log, nullptr);
}

bool HttpConnection::isIdleAndOpen() {
    if (!isConnected() || m_sessionEnded || buffered() > 0) return false;
    return m_tls ? m_channel.stillOpenWhileIdle() : !m_socket.hasInputNow();
}

bool HttpConnection::droppedBeforeAnswer() const {
    if (m_answerStarted) return false;
    return m_lastEmptyArrival == Arrival::closed || m_lastEmptyArrival == Arrival::closedWithoutNotify ||
           m_lastEmptyArrival == Arrival::reset;
}

HttpConnection::Arrival HttpConnection::receiveInto(DataBuffer& target, LogBase& log, uint32_t most) {
    const Arrival arrival = receiveFromTransport(target, log, most);
    if (arrival == Arrival::data) {
        m_answerStarted = true;
    } else {
        m_lastEmptyArrival = arrival;
    }
    return arrival;
}

HttpConnection::Arrival HttpConnection::receiveFromTransport(DataBuffer& target, LogBase& log, uint32_t most) {
    if (m_tls) {
        if (m_sessionEnded) return Arrival::closed;
        // Decrypted straight into the target, which may be a large body's own buffer.
        const uint32_t before = target.getSize();
        bool ended = false;
        bool received = m_channel.receiveAppending(target, ended, log);
        // The close notify may come with the last data; it is remembered for the next read.
        if (ended) m_sessionEnded = true;
        if (target.getSize() > before) return Arrival::data;
        if (ended) return Arrival::closed;
        if (!received && m_channel.socket().lastReceiveWasPeerClose()) return Arrival::closedWithoutNotify;
        if (!received && m_channel.socket().lastReceiveWasReset()) return Arrival::reset;
        if (!received && m_channel.socket().lastReceiveTimedOut()) return Arrival::timedOut;
        return Arrival::failed;
    }
    // Plain bytes land straight in the target, so large bodies are not copied twice.
    uint32_t size = target.getSize();
    if (!target.ensureCapacity(size + most)) return Arrival::failed;
    int count = static_cast<int>(most);
    bool timedOut = false;
    if (m_socket.receiveSome(target.getData() + size, count, timedOut, log, nullptr)) {
        target.setSize(size + static_cast<uint32_t>(count));
        return Arrival::data;
    }
    if (timedOut) return Arrival::timedOut;
    if (m_socket.lastReceiveWasPeerClose()) return Arrival::closed;
    return m_socket.lastReceiveWasReset() ? Arrival::reset : Arrival::failed;
}

HttpConnection::Arrival HttpConnection::fill(LogBase& log) {
    compact();
    return receiveInto(m_buffer, log);
}

uint32_t HttpConnection::take(uint64_t count, DataBuffer& out) {
    uint32_t moved = static_cast<uint32_t>(std::min<uint64_t>(count, buffered()));
    if (moved == 0) return 0;
    if (!out.append(m_buffer.getData() + m_offset, moved)) return 0;
    m_offset += moved;
    if (m_offset == m_buffer.getSize()) forgetBuffered();
    return moved;
}

void HttpConnection::compact() {
    if (m_offset == 0) return;
    m_buffer.removeFront(m_offset);
    m_offset = 0;
}

void HttpConnection::forgetBuffered() {
    m_buffer.clear();
    m_offset = 0;
}

uint32_t HttpConnection::findHeadEnd(uint32_t& scanFrom) const {
    const unsigned char* data = m_buffer.getData();
    uint32_t size = m_buffer.getSize();
    // A head ends at an LF followed by an empty line (CR LF or a bare LF).
    for (uint32_t i = std::max(scanFrom, m_offset); i < size; ++i) {
        if (data[i] != '\n') continue;
        if (i + 1 < size && data[i + 1] == '\n') return i + 2;
        if (i + 2 < size && data[i + 1] == '\r' && data[i + 2] == '\n') return i + 3;
        if (i + 2 >= size) {
            scanFrom = i;  // the rest of this line end has not arrived yet
            return 0;
        }
    }
    scanFrom = size;
    return 0;
}

bool HttpConnection::readHead(DataBuffer& out, LogBase& log) {
    // One deadline for the whole head: a server that sends it a byte at a time, or sends empty
    // lines before it, holds the fetch no longer than one read time-out.
    TolvaneSocket& socket = m_tls ? m_channel.socket() : m_socket;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(socket.getReadTimeoutMs());
    socket.setReceiveDeadline(deadline);
    bool read = readHeadWithinDeadline(out, log);
    socket.clearReceiveDeadline();
    return read;
}

bool HttpConnection::readHeadWithinDeadline(DataBuffer& out, LogBase& log) {
    out.clear();
    uint32_t scanFrom = 0;
    uint32_t skipped = 0;  // bytes of the empty lines before the status line
    int emptyLines = 0;
    for (;;) {
        // A few empty lines before a status line are noise a server may send after a body;
        // more than that is a server stalling.
        while (buffered() > 0) {
            unsigned char first = m_buffer.getData()[m_offset];
            if (first != '\r' && first != '\n') break;
            if (first == '\n' && ++emptyLines > kMaxEmptyLinesBeforeHead) {
                log.logError("Too many empty lines before the response head");
                return false;
            }
            ++m_offset;
            ++skipped;
            scanFrom = 0;
        }
        uint32_t end = findHeadEnd(scanFrom);
        if (end != 0) {
            bool ok = out.append(m_buffer.getData() + m_offset, end - m_offset);
            m_offset = end;
            if (m_offset == m_buffer.getSize()) forgetBuffered();
            return ok;
        }
        if (uint64_t(skipped) + buffered() >= kMaxHead) {
            log.logError("Header block is larger than 65536 bytes");
            return false;
        }
        uint32_t before = m_offset;
        Arrival arrival = fill(log);
        scanFrom = scanFrom >= before ? scanFrom - before : 0;
        if (arrival != Arrival::data) {
            if (arrival == Arrival::closed || arrival == Arrival::closedWithoutNotify) {
                log.logError("The server closed the connection before a whole response head");
            } else if (arrival == Arrival::timedOut) {
                // Every wait ends at the head's deadline at the latest, so a time-out is that deadline.
                log.logError("The response head did not arrive within the read time-out");
            }
            return false;
        }
    }
}

bool HttpConnection::readLine(StringBuffer& out, LogBase& log) {
    out.clear();
    for (;;) {
        const unsigned char* start = m_buffer.getData() + m_offset;
        auto* lineFeed = buffered() ? static_cast<const unsigned char*>(std::memchr(start, '\n', buffered())) : nullptr;
        if (lineFeed != nullptr) {
            uint32_t length = static_cast<uint32_t>(lineFeed - start);
            if (length > kMaxLine) break;
            uint32_t textLength = (length > 0 && start[length - 1] == '\r') ? length - 1 : length;
            bool ok = out.appendBytes(reinterpret_cast<const char*>(start), static_cast<int>(textLength));
            m_offset += length + 1;
            if (m_offset == m_buffer.getSize()) forgetBuffered();
            return ok;
        }
        if (buffered() > kMaxLine) break;
        if (fill(log) != Arrival::data) return false;
    }
    log.logError("Line is longer than 8192 bytes");
    return false;
}

bool HttpConnection::growToward(DataBuffer& out, uint64_t end) {
    const uint64_t size = out.getSize();
    if (out.getCapacity() >= std::min(end, size + kReceiveBlock)) return true;
    uint64_t wanted = std::max<uint64_t>(2 * size, kFirstBodyBlock);
    if (wanted > end / 2) wanted = end;
    return wanted <= UINT32_MAX && out.ensureCapacity(static_cast<uint32_t>(wanted));
}

bool HttpConnection::readExact(uint64_t count, DataBuffer& out, LogBase& log) {
    count -= take(count, out);
    const uint64_t end = uint64_t(out.getSize()) + count;
    while (count > 0) {
        if (count >= kReceiveBlock) {
            // Large remainders are received straight into the output, which grows as they arrive.
            if (!growToward(out, end)) return false;
            uint32_t before = out.getSize();
            uint32_t piece = static_cast<uint32_t>(
                std::min<uint64_t>({count, kLargeReceive, uint64_t(out.getCapacity()) - before}));
            if (receiveInto(out, log, piece) != Arrival::data) return false;
            uint32_t got = out.getSize() - before;
            if (got > count) {
                // More than this body arrived: keep the surplus for the next read.
                m_buffer.append(out.getData() + before + count, got - static_cast<uint32_t>(count));
                out.shorten(got - static_cast<uint32_t>(count));
                got = static_cast<uint32_t>(count);
            }
            count -= got;
            continue;
        }
        if (fill(log) != Arrival::data) return false;
        count -= take(count, out);
    }
    return true;
}

HttpConnection::End HttpConnection::readUntilClosed(DataBuffer& out, uint32_t limit, LogBase& log) {
    LogNull quiet;  // the server's close is the expected end, not an error to report
    for (;;) {
        const uint32_t room = out.getSize() < limit ? limit - out.getSize() : 0;
        if (buffered() > room) return End::tooLarge;
        take(buffered(), out);
        // Plain bytes go straight into `out`, never more than fit; TLS records and the arrival
        // after the limit is reached go through the buffer, where one byte too many is seen
        // before it reaches `out`.
        const uint32_t left = out.getSize() < limit ? limit - out.getSize() : 0;
        const Arrival arrival =
            (left > 0 && !m_tls) ? receiveInto(out, quiet, std::min(left, kReceiveBlock)) : fill(quiet);
        switch (arrival) {
            case Arrival::data:
                continue;
            case Arrival::closed:
                return out.getSize() > limit ? End::tooLarge : End::closed;
            case Arrival::closedWithoutNotify:
                return End::closedWithoutNotify;
            case Arrival::timedOut:
                return End::timedOut;
            case Arrival::reset:
            case Arrival::failed:
                return End::failed;
        }
    }
}
