// Response framing as the HTTP client reads it: heads (interim ones skipped), then the body by
// Content-Length, chunks with a trailer, or the server's close, then the content decoding, for as
// many responses as a kept connection carries. The server is the far end of a socketpair holding
// the input's bytes, shut for writing, so every read ends at once.
// A body never passes the configured maximum, and a Content-Length body that reads is exactly
// that long.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/DataBuffer.h"
#include "core/LogNull.h"
#include "http/HttpClient.h"
#include "http/HttpConnection.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"

namespace {

// Well inside a socketpair's buffer, so the whole response is written before anything is read.
constexpr size_t kMaxStream = 96 * 1024;
constexpr int kMaxResponses = 4;
constexpr int kMaxInterim = 20;

// The far end gets the bytes and is shut for writing; false when the pair cannot be made.
bool serve(const std::string& stream, int& clientEnd, int& serverEnd) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    clientEnd = ends[0];
    serverEnd = ends[1];
    size_t sent = 0;
    while (sent < stream.size()) {
        ssize_t count = send(serverEnd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<size_t>(count);
    }
    shutdown(serverEnd, SHUT_WR);
    return true;
}

bool readFinalHead(HttpConnection& connection, HttpResult& result, LogNull& log) {
    DataBuffer head;
    for (int interim = 0; interim <= kMaxInterim; ++interim) {
        if (!connection.readHead(head, log)) return false;
        result.header.parseBytes(head);
        const int status = result.header.getStatusCode();
        if (status < 100 || status >= 200 || status == 101) return true;
    }
    return false;
}

bool framedByLength(const HttpResult& result, bool headRequest) {
    const int status = result.header.getStatusCode();
    return !headRequest && !(status >= 100 && status < 200) && status != 204 && status != 304 &&
           !result.header.hasField("Transfer-Encoding") && result.header.hasContentLength();
}

// One response; false when the connection cannot carry another.
bool readResponse(HttpControl& control, HttpConnection& connection, bool headRequest, LogNull& log) {
    HttpResult result;
    if (!readFinalHead(connection, result, log) || result.header.getStatusCode() == 0) return false;
    DataBuffer body;
    bool reusable = true;
    const bool read = HttpClient::readBody(control, result, headRequest, body, connection, reusable, log);
    if (body.getSize() > control.bodyLimit()) std::abort();
    if (read && framedByLength(result, headRequest) &&
        body.getSize() != static_cast<uint32_t>(result.header.getContentLength())) {
        std::abort();
    }
    if (!read) return false;
    if (HttpClient::decodeContent(control, result, body, log) && body.getSize() > control.bodyLimit()) std::abort();
    return reusable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxStream + 8) return 0;
    FuzzedDataProvider input(data, size);
    HttpControl control;
    // Mostly small limits, so that every framing meets its bound; 0 is the default ceiling.
    control.maxContentLength = input.ConsumeBool() ? 0 : input.ConsumeIntegralInRange<uint32_t>(0, 70000);
    const bool headRequest = input.ConsumeIntegralInRange<int>(0, 7) == 0;
    const std::string stream = input.ConsumeRemainingBytesAsString();

    int clientEnd = -1;
    int serverEnd = -1;
    if (!serve(stream, clientEnd, serverEnd)) return 0;
    LogNull log;
    {
        HttpConnection connection;
        connection.adoptSocket(clientEnd);
        connection.setReadTimeout(1);
        for (int i = 0; i < kMaxResponses && readResponse(control, connection, headRequest, log); ++i) {
        }
    }
    close(serverEnd);
    return 0;
}
