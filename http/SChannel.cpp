// SChannel.cpp: connect, the handshake loop, the certificate check, records out and in, shutdown.
#include "http/SChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/LogBase.h"
#include "core/LogNull.h"
#include "http/TlsCertChain.h"
#include "http/TlsCertStore.h"
#include "http/TlsCertificate.h"
#include "http/TlsContext.h"
#include "http/TlsCredentials.h"
#include "http/TlsProvider.h"

namespace {

// Process-wide and unlocked, like the rest of the socket layer's state.
bool g_providerLoaded = false;

// Pairs a numeric code with the text logged for it. nameOf scans a table of these rows in order
// and returns the first name whose value matches.
struct NamedValue {
    uint32_t value;
    const char* name;
};

// Turns the policy error that chain verification reports into a name for the log. A code not
// listed here is logged as "(unknown)" by verifyServerCertificate.
constexpr NamedValue kTrustErrorNames[] = {
    {certtrust::kExpired, "CERT_E_EXPIRED"},
    {certtrust::kValidityPeriodNesting, "CERT_E_VALIDITYPERIODNESTING"},
    {certtrust::kRole, "CERT_E_ROLE"},
    {certtrust::kPathLengthConstraint, "CERT_E_PATHLENCONST"},
    {certtrust::kCritical, "CERT_E_CRITICAL"},
    {certtrust::kPurpose, "CERT_E_PURPOSE"},
    {certtrust::kIssuerChaining, "CERT_E_ISSUERCHAINING"},
    {certtrust::kMalformed, "CERT_E_MALFORMED"},
    {certtrust::kUntrustedRoot, "CERT_E_UNTRUSTEDROOT"},
    {certtrust::kChaining, "CERT_E_CHAINING"},
    {certtrust::kTrustFail, "TRUST_E_FAIL"},
    {certtrust::kRevoked, "CERT_E_REVOKED"},
    {certtrust::kUntrustedTestRoot, "CERT_E_UNTRUSTEDTESTROOT"},
    {certtrust::kRevocationFailure, "CERT_E_REVOCATION_FAILURE"},
    {certtrust::kNameMismatch, "CERT_E_CN_NO_MATCH"},
    {certtrust::kWrongUsage, "CERT_E_WRONG_USAGE"},
};

// Names for the fields of the connection info. In the cipher and key-exchange tables two codes
// share one name, so the logged name does not always say which code came.
constexpr NamedValue kProtocolNames[] = {{2, "PCT"}, {8, "SSL2"}, {32, "SSL3"}, {128, "TLS1"}};
constexpr NamedValue kCipherNames[] = {
    {0x6601, "DES"}, {0x660C, "DES"}, {0x6602, "RC2"}, {0x6603, "Triple DES"}, {0x6801, "RC4"}};
constexpr NamedValue kHashNames[] = {{0x8003, "MD5"}, {0x8004, "SHA"}};
constexpr NamedValue kKeyExchangeNames[] = {
    {0x2400, "RSA"}, {0xA400, "RSA"}, {0xAA02, "DH Ephemeral"}, {0xAA04, "KEA"}};

// The scan is linear and returns null for an unlisted value, which leaves the fallback to the
// caller.
template <size_t N>
const char* nameOf(const NamedValue (&table)[N], uint32_t value) {
    for (const NamedValue& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return nullptr;
}

// Known values are logged by name. Any other value is logged as its number, so nothing reported by
// the context is lost from the log.
template <size_t N>
void logNamedOrNumber(LogBase& log, const char* name, const NamedValue (&table)[N], uint32_t value) {
    if (const char* text = nameOf(table, value)) {
        log.logData(name, text);
        return;
    }
    log.logDataInt(name, static_cast<int>(value));
}

// The token's memory belongs to the provider and goes back through it. Resetting the token
// afterwards makes its size 0, so later size checks see an empty token.
void freeToken(TlsBuffer& token) {
    TlsProvider::freeContextBuffer(token.data);
    token = TlsBuffer{};
}

// Only slots 1 to 3 are searched; slot 0 is never returned. Callers pass four-slot arrays whose
// slot 0 they filled with their own input.
const TlsBuffer* firstOfType(const TlsBuffer* buffers, TlsBufferType type) {
    for (int i = 1; i < 4; ++i) {
        if (buffers[i].type == type) return &buffers[i];
    }
    return nullptr;
}

// A host that goes into the CONNECT line must not be able to add lines of its own.
bool fitsRequestLine(const StringBuffer& host) {
    // An empty host is refused. The loop refuses any control byte, space or DEL. Example:
    // "a.com\r\nX-Evil: 1" fails at the CR, so no extra line can reach the proxy.
    if (host.getSize() == 0) return false;
    for (int i = 0; i < host.getSize(); ++i) {
        auto c = static_cast<unsigned char>(host.charAt(i));
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

// "HTTP/1.x 2nn ..." at the start of the reply.
bool isSuccessStatusLine(const DataBuffer& reply) {
    // Example: "HTTP/1.1 200 OK" is 15 bytes and its first space is at index 8. Seven bytes run
    // from that space to the end, and '2','0','0' pass, so the result is true. "HTTP/1.1 407
    // Proxy" fails on the '4'.
    const char* text = reinterpret_cast<const char*>(reply.getData());
    uint32_t size = reply.getSize();
    if (size < 12 || std::strncmp(text, "HTTP/", 5) != 0) return false;
    const char* space = static_cast<const char*>(std::memchr(text, ' ', size));
    // At least three bytes must follow the first space, so space[1] to space[3] stay inside the
    // reply even when it holds no NUL.
    if (space == nullptr || text + size - space < 4) return false;
    return space[1] == '2' && space[2] >= '0' && space[2] <= '9' && space[3] >= '0' && space[3] <= '9';
}

}  // namespace

// Host, credentials, context and certificate store stay empty until connect, so isConnected is
// false on a new object.
SChannel::SChannel()
    : m_port(kDefaultPort),
      m_useProxy(false),
      m_proxyPort(kDefaultProxyPort),
      m_protocolMask(kDefaultProtocols),
      m_keyExchangeAlgorithm(0) {}

SChannel::~SChannel() { release(); }

// Zero or a negative count gives a time-out of 0. The product is formed in 64 bits and clamped.
// Example: 5,000,000 seconds is 5,000,000,000 ms, which becomes UINT32_MAX instead of wrapping.
void SChannel::setReadTimeoutSec(int seconds) {
    int64_t ms = seconds > 0 ? int64_t(seconds) * 1000 : 0;
    m_socket.setReadTimeoutMs(static_cast<uint32_t>(std::min<int64_t>(ms, UINT32_MAX)));
}

// A null or empty host turns the proxy off. The port is stored either way, but it is used only
// when a host is set.
void SChannel::setProxy(const char* host, int port) {
    m_proxyHost.setString(host != nullptr ? host : "");
    m_proxyPort = port;
    m_useProxy = m_proxyHost.getSize() > 0;
}

// A connected socket alone is not enough. After a failed handshake the context has been released,
// so the channel reports that it is not connected.
bool SChannel::isConnected() const { return m_socket.isConnected() && m_context != nullptr; }

// The flag is set only after a successful load, so a failed load is tried again on the next
// connect. The flag is shared by every channel in the process.
bool SChannel::loadSecurityLibrary(LogBase& log) {
    if (g_providerLoaded) return true;
    if (!TlsProvider::load()) {
        log.logError("Error loading security library");
        log.logData("securityLib", TlsProvider::libraryName());
        return false;
    }
    g_providerLoaded = true;
    return true;
}

bool SChannel::connect(LogBase& log) {
    bool lookupFailed = false;
    return connect(log, lookupFailed);
}

// The order matters. The old context and credentials are released and the old socket is closed
// first. Then records left in m_pendingInput from the previous session are discarded, so none of
// them reach the new context. Only then are new credentials, the socket and the handshake set up.
bool SChannel::connect(LogBase& log, bool& lookupFailed) {
    lookupFailed = false;
    if (!loadSecurityLibrary(log)) return false;
    release();
    m_socket.close();
    m_pendingInput.clear();
    if (!createCredentials(log)) {
        log.logError("Error creating credentials");
        return false;
    }
    if (!connectSocket(log, lookupFailed)) return false;
    // A handshake or certificate failure releases the context and credentials, so isConnected
    // stays false whatever state the socket is in.
    if (!secureConnection(log)) {
        release();
        return false;
    }
    logConnectionInfo(log);
    log.logInfo("Secure Channel Established.");
    return true;
}

// Through a proxy, the TCP connection goes to the proxy and a CONNECT tunnel is opened to m_host.
// The handshake then runs inside the tunnel, still naming m_host as the server.
bool SChannel::connectSocket(LogBase& log, bool& lookupFailed) {
    if (!m_useProxy) return m_socket.connect(m_host.getString(), m_port, log, lookupFailed);
    return m_socket.connect(m_proxyHost.getString(), m_proxyPort, log, lookupFailed) && proxyConnect(log);
}

// The server's certificate is taken from the finished context and checked against m_host. A
// failure at any step returns false, and connect then releases the context.
bool SChannel::secureConnection(LogBase& log) {
    if (!performHandshake(log, m_pendingInput)) {
        log.logError("Error performing handshake");
        return false;
    }
    std::unique_ptr<TlsCertificate> certificate = TlsCertificate::fromContext(*m_context);
    if (certificate == nullptr) {
        log.logError("Error querying remote certificate");
        return false;
    }
    if (!verifyServerCertificate(certificate.get(), log)) {
        log.logError("Error authenticating server credentials!");
        return false;
    }
    return true;
}

// When a subject is configured but not found in the personal store, the connection fails instead
// of going on without a certificate. The record is rebuilt from scratch each time, so no field
// from an earlier connect carries over.
bool SChannel::createCredentials(LogBase& log) {
    if (!openCertStore(log)) return false;
    const TlsClientCertificate* certificate = nullptr;
    if (m_clientCertSubject.getSize() > 0) {
        certificate = m_certStore->findBySubject(m_clientCertSubject.getString());
        if (certificate == nullptr) {
            log.logError("Error returned by CertFindCertificateInStore");
            return false;
        }
    }
    m_credentialRecord = TlsCredentialRecord{};
    m_credentialRecord.version = TlsCredentialRecord::kVersion;
    m_credentialRecord.certificate = certificate;
    m_credentialRecord.enabledProtocols = m_protocolMask;
    // The key-exchange algorithm is set only when one was chosen; otherwise the record's zeroed
    // default stands.
    if (m_keyExchangeAlgorithm != 0) m_credentialRecord.supportedAlgorithm = m_keyExchangeAlgorithm;
    // The server certificate is then checked by verifyServerCertificate after the handshake, in
    // secureConnection.
    m_credentialRecord.flags = TlsCredentialRecord::kNoDefaultCredentials | TlsCredentialRecord::kManualServerValidation;
    SecStatus status = TlsCredentials::acquire(m_credentialRecord, m_credentials);
    // The credentials hold their own reference to the certificate.
    m_credentialRecord.certificate = nullptr;
    if (status == sec::kOk) return true;
    log.logError("Error returned by AcquireCredentialsHandle");
    return false;
}

// The store is opened lazily. connect calls release(), which resets the store, before
// createCredentials, so in practice the store is reopened on every connect.
bool SChannel::openCertStore(LogBase& log) {
    if (m_certStore != nullptr) return true;
    m_certStore = TlsCertStore::openPersonal();
    if (m_certStore != nullptr) return true;
    log.logError("CertOpenSystemStore failed");
    return false;
}

bool SChannel::performHandshake(LogBase& log, DataBuffer& extra) {
    // Clearing extra first keeps bytes from an earlier handshake out of the first receive of this
    // session.
    extra.clear();
    if (!firstHandshakeStep(log)) return false;
    // Records that came with the end of the handshake are kept for the first receive.
    DataBuffer nothingAhead;
    // Nothing has been read yet when the loop begins, so no bytes precede its first read.
    return handshakeLoop(true, nothingAhead, extra, log);
}

bool SChannel::firstHandshakeStep(LogBase& log) {
    TlsBuffer token;
    SecStatus status = TlsContext::initialize(*m_credentials, m_host.getString(), m_context, token);
    // Only "continue needed" is a valid first answer. Any other status, success included, counts
    // as failure here, and the token is freed unsent.
    if (status != sec::kContinueNeeded) {
        freeToken(token);
        log.logError("Error initializing security context");
        return false;
    }
    return sendToken(token, "Error sending data to server in client handshake", log);
}

bool SChannel::sendToken(TlsBuffer& token, const char* failure, LogBase& log) {
    // An empty token counts as sent. The token is freed on both paths, and a send failure drops
    // the context so isConnected reports false.
    bool sent = token.size == 0 || m_socket.sendBytes(token.data, static_cast<int>(token.size), log, nullptr);
    freeToken(token);
    if (sent) return true;
    log.logError(failure);
    m_context.reset();
    return false;
}

bool SChannel::handshakeLoop(bool initialRead, const DataBuffer& ahead, DataBuffer& extra, LogBase& log) {
    auto* block = static_cast<unsigned char*>(std::malloc(kHandshakeBlock));
    // Bytes that arrived ahead of the loop but do not fit one block are refused, under the same
    // message as a failed allocation.
    if (block == nullptr || ahead.getSize() > kHandshakeBlock) {
        std::free(block);
        log.logError("Failed to allocate memory in client handshake loop");
        return false;
    }
    // Bytes received before the loop began precede anything it reads, so they are its first
    // input; records must reach the context in the order they were sent.
    if (ahead.getSize() > 0) std::memcpy(block, ahead.getData(), ahead.getSize());
    // The loop reads with its own time-out; the caller's comes back afterwards.
    uint32_t callerTimeout = m_socket.getReadTimeoutMs();
    bool done = handshakeSteps(block, ahead.getSize(), initialRead, extra, log);
    m_socket.setReadTimeoutMs(callerTimeout);
    std::free(block);
    return done;
}

// count is the number of bytes in the block. The context is stepped until it returns something
// other than "continue needed", "incomplete message" or "incomplete credentials". After each
// "continue needed", the unread tail of the block moves to the front and the next pass reads more
// only when nothing is left.
bool SChannel::handshakeSteps(unsigned char* block, uint32_t count, bool read, DataBuffer& extra, LogBase& log) {
    SecStatus status = sec::kContinueNeeded;
    while (status == sec::kContinueNeeded || status == sec::kIncompleteMessage ||
           status == sec::kIncompleteCredentials) {
        // When read starts false, the first pass steps the context on what the block already
        // holds, even when that is nothing. Every later pass may read.
        if (count == 0 || status == sec::kIncompleteMessage) {
            if (read && !readHandshakeBytes(block, count, log)) return false;
            read = true;
        }
        // The second slot starts empty. The context marks it as extra when it leaves bytes of a
        // later record unread.
        TlsBuffer input[2] = {TlsBuffer{TlsBufferType::token, block, count}, TlsBuffer{}};
        if (!handshakeStep(input, status, log)) return false;
        // On an incomplete message count is kept, so the next read appends after the partial
        // record.
        if (status == sec::kIncompleteMessage) continue;
        if (status == sec::kOk) return keepHandshakeExtra(input[1], extra, log);
        // Negative statuses are errors. Positive ones other than the three that keep the loop
        // going end it as success.
        if (status < 0) return abortHandshake(status, log);
        // The result of getNewClientCredentials is not used. The step is retried on the same bytes
        // without reading, and with no certificate.
        if (status == sec::kIncompleteCredentials) {
            getNewClientCredentials(log);
            read = false;
            status = sec::kContinueNeeded;
            continue;
        }
        count = 0;
        if (input[1].type == TlsBufferType::extra) {
            // The extra bytes lie inside the same block, so memmove is needed for the overlapping
            // move to the front.
            std::memmove(block, input[1].data, input[1].size);
            count = input[1].size;
        }
    }
    return status >= 0;
}

bool SChannel::handshakeStep(TlsBuffer* input, SecStatus& status, LogBase& log) {
    TlsBuffer token;
    bool extendedError = false;
    // The status and output token come back together. The token may hold a handshake message or an
    // alert even when the step failed.
    status = m_context->step(input, token, extendedError);
    // A failure's alert goes out too, so the server learns why the handshake ended.
    bool worthSending = status == sec::kOk || status == sec::kContinueNeeded || (status < 0 && extendedError);
    // A send failure here also resets the context, through sendToken.
    if (worthSending && token.size > 0) return sendToken(token, "Error sending data to server (2) in handshake loop", log);
    freeToken(token);
    return true;
}

bool SChannel::keepHandshakeExtra(const TlsBuffer& unused, DataBuffer& extra, LogBase& log) {
    // Bytes past the last handshake message are kept only when the context marks them as extra;
    // they are the start of the first application record.
    if (unused.type != TlsBufferType::extra || extra.append(unused.data, unused.size)) return true;
    log.logError("Out of memory in handshake loop");
    return false;
}

bool SChannel::abortHandshake(SecStatus status, LogBase& log) {
    char hex[16];
    // The status is printed as its unsigned bits in hex, so -1 shows as "ffffffff". Eight digits
    // and a NUL fit in 16 bytes.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status));
    log.logData("scRet", hex);
    log.logError("Aborting because of fatal error");
    m_context.reset();
    return false;
}

bool SChannel::readHandshakeBytes(unsigned char* block, uint32_t& count, LogBase& log) {
    m_socket.setReadTimeoutMs(kHandshakeReadTimeoutMs);
    // got enters as the free space after count. As the code after the call uses it, it comes back
    // as the number of bytes received.
    int got = static_cast<int>(kHandshakeBlock - count);
    bool timedOut = false;
    // A full block with no whole record in it cannot become one; reading nothing would not help.
    if (got > 0 && m_socket.receiveSome(block + count, got, timedOut, log, nullptr)) {
        count += static_cast<uint32_t>(got);
        return true;
    }
    log.logError("Error reading data from server in handshake loop");
    return false;
}

// Two kinds of failure are told apart. verifySslPolicy returning false means the check itself
// could not run. A nonzero policyError means the check ran and rejected the chain for m_host, and
// that code is the one named in the log.
bool SChannel::verifyServerCertificate(const TlsCertificate* certificate, LogBase& log) {
    if (certificate == nullptr) {
        log.logError("Certificate parameter is null in VerifyServerCertificate");
        return false;
    }
    if (m_host.getSize() == 0) {
        log.logError("Server name is empty in VerifyServerCertificate");
        return false;
    }
    std::unique_ptr<TlsCertChain> chain = TlsCertChain::build(*certificate);
    if (chain == nullptr) {
        log.logError("Error building certificate chain");
        return false;
    }
    uint32_t policyError = 0;
    if (!chain->verifySslPolicy(m_host.getString(), policyError)) {
        log.logError("Error verifying chain policy");
        return false;
    }
    if (policyError == 0) return true;
    const char* name = nameOf(kTrustErrorNames, policyError);
    log.logData("WinVerifyTrustError", name != nullptr ? name : "(unknown)");
    return false;
}

// Each piece of at most kSendPiece bytes becomes its own record. Example: 2.5 pieces' worth of
// data goes out as three records, the last holding the remainder. The first failure stops the
// loop, and pieces already sent stay sent.
bool SChannel::send(const unsigned char* bytes, int count, LogBase& log) {
    if (count == 0) return true;
    if (count < 0 || bytes == nullptr) return false;
    for (int offset = 0; offset < count; offset += kSendPiece) {
        if (!encryptAndSend(bytes + offset, std::min(kSendPiece, count - offset), log)) return false;
    }
    return true;
}

// The checks run in this order, so the first missing piece decides which message is logged.
bool SChannel::readyForData(LogBase& log) {
    const char* problem = nullptr;
    if (!g_providerLoaded)
        problem = "Cannot send data, security library not loaded";
    else if (m_context == nullptr)
        problem = "Cannot send data, no context exists";
    else if (m_credentials == nullptr)
        problem = "Cannot send data, no client credentials exist";
    if (problem == nullptr) return true;
    log.logError(problem);
    return false;
}

bool SChannel::encryptAndSend(const unsigned char* bytes, int count, LogBase& log) {
    if (!readyForData(log)) return false;
    TlsStreamSizes sizes;
    if (m_context->streamSizes(sizes) != sec::kOk) {
        log.logError("Error getting stream sizes");
        return false;
    }
    if (static_cast<uint32_t>(count) > sizes.maximumMessage) {
        log.logError("Message is too large for secure send");
        return false;
    }
    // Header, data and trailer share one block, and encryption happens in place around the copied
    // plaintext.
    auto* block = static_cast<unsigned char*>(std::malloc(size_t(sizes.header) + count + sizes.trailer));
    if (block == nullptr) {
        log.logError("Error allocating memory (3)");
        return false;
    }
    std::memcpy(block + sizes.header, bytes, static_cast<size_t>(count));
    TlsBuffer buffers[4] = {
        TlsBuffer{TlsBufferType::streamHeader, block, sizes.header},
        TlsBuffer{TlsBufferType::data, block + sizes.header, static_cast<uint32_t>(count)},
        TlsBuffer{TlsBufferType::streamTrailer, block + sizes.header + count, sizes.trailer},
        TlsBuffer{},
    };
    bool sent = m_context->encrypt(buffers) >= 0;
    if (!sent) {
        log.logError("Failed to encrypt secure send request");
    } else if (!(sent = m_socket.sendBytes(block, static_cast<int>(buffers[0].size + buffers[1].size + buffers[2].size),
                                           log, nullptr))) {
        log.logError("Failed to send secure");
    }
    std::free(block);
    return sent;
}

// receive empties out first. receiveAppending keeps what out already holds and judges progress
// only by bytes added after it.
bool SChannel::receive(DataBuffer& out, bool& endOfSession, LogBase& log) {
    out.clear();
    return receiveAppending(out, endOfSession, log);
}

bool SChannel::receiveAppending(DataBuffer& out, bool& endOfSession, LogBase& log) {
    endOfSession = false;
    const uint32_t start = out.getSize();
    if (!readyForData(log)) return false;
    DataBuffer input;
    // Records kept from the previous call, or from the end of the handshake, are decrypted before
    // anything new is read.
    if (!input.appendBuffer(m_pendingInput)) return false;
    m_pendingInput.clear();
    bool needRead = input.getSize() == 0;
    for (;;) {
        // readRecordBytes fails on a read that adds nothing, so the loop never spins on an empty
        // read.
        if (needRead && !readRecordBytes(input, log)) return false;
        switch (decryptOne(input, out, endOfSession, log)) {
            case RecordOutcome::failed:
                return false;
            case RecordOutcome::ended:
                return true;
            case RecordOutcome::incomplete:
                // With plaintext in hand, the start of the next record waits for the next call:
                // one call then returns what about one read brought, however fast the server.
                if (out.getSize() > start) return m_pendingInput.appendBuffer(input);
                needRead = true;
                continue;
            case RecordOutcome::renegotiated:
                // Data the server sent during the new handshake is waiting in the context.
                needRead = false;
                continue;
            case RecordOutcome::decoded:
                break;
        }
        // A whole record may still be in input, so it is decrypted before any further read.
        if (input.getSize() > 0) {
            needRead = false;
            continue;
        }
        // Records without application data (session tickets, key updates) are no answer:
        // wait for the data the caller is receiving.
        if (out.getSize() > start) return true;
        needRead = true;
    }
}

bool SChannel::readRecordBytes(DataBuffer& input, LogBase& log) {
    uint32_t before = input.getSize();
    if (!m_socket.receiveOnce(input, log, nullptr)) {
        log.logError("Failed to read SChannel response (3)");
        return false;
    }
    if (input.getSize() == before) {
        log.logError("Failed to read SChannel response (4)");
        return false;
    }
    return true;
}

// Decryption works in place on input's bytes, and the plaintext is then copied to out. A close
// from the server sets endOfSession and returns ended; out keeps whatever earlier records decoded.
SChannel::RecordOutcome SChannel::decryptOne(DataBuffer& input, DataBuffer& out, bool& endOfSession, LogBase& log) {
    TlsBuffer buffers[4] = {TlsBuffer{TlsBufferType::data, input.getData(), input.getSize()}};
    SecStatus status = m_context->decrypt(buffers);
    if (status == sec::kIncompleteMessage) return RecordOutcome::incomplete;
    if (status == sec::kContextExpired) {
        log.logError("End of session has been signalled.");
        endOfSession = true;
        return RecordOutcome::ended;
    }
    if (status != sec::kOk && status != sec::kRenegotiate) {
        log.logError("Error in DecryptMessage");
        return RecordOutcome::failed;
    }
    const TlsBuffer* data = firstOfType(buffers, TlsBufferType::data);
    if (data != nullptr && data->size > 0 && !out.append(data->data, data->size)) return RecordOutcome::failed;
    const TlsBuffer* extra = firstOfType(buffers, TlsBufferType::extra);
    // The extra bytes are the tail of the input, so dropping what precedes them keeps them.
    input.removeFront(extra != nullptr ? input.getSize() - extra->size : input.getSize());
    if (status != sec::kRenegotiate) return RecordOutcome::decoded;
    log.logError("Server requested renegotiate.");
    DataBuffer handshakeExtra;
    // During a renegotiation, the bytes after the current record are the handshake loop's first
    // input; it starts without reading. Whatever follows the new handshake becomes the next input
    // to decrypt.
    if (!handshakeLoop(false, input, handshakeExtra, log)) return RecordOutcome::failed;
    input.clear();
    return input.appendBuffer(handshakeExtra) ? RecordOutcome::renegotiated : RecordOutcome::failed;
}

// Reports whether an idle connection can be reused. Bytes waiting on the socket are drained, and
// each record must decrypt cleanly without carrying application data. With nothing waiting, the
// answer is true.
bool SChannel::stillOpenWhileIdle() {
    if (!isConnected() || !takeWaitingBytes()) return false;
    while (m_pendingInput.getSize() > 0) {
        if (!takeIdleRecord()) return false;
    }
    return true;
}

bool SChannel::takeWaitingBytes() {
    // Post-handshake messages are a few hundred bytes; a server that fills reads beyond these
    // is sending something else.
    constexpr int kMostReads = 4;
    LogNull quiet;  // the caller reports the outcome as a whole
    // At most four reads are taken. The check at the top of the fifth pass returns false if the
    // socket still has input. A read that adds nothing, as after a close, also ends with false.
    for (int reads = 0; m_socket.hasInputNow(); ++reads) {
        const uint32_t before = m_pendingInput.getSize();
        if (reads == kMostReads) return false;
        m_socket.receiveOnce(m_pendingInput, quiet, nullptr);
        if (m_pendingInput.getSize() == before) return false;
    }
    return true;
}

bool SChannel::takeIdleRecord() {
    // Decrypted directly rather than through decryptOne: a renegotiation would read the
    // socket and wait, and anything but a message that keeps the session ends its reuse.
    TlsBuffer buffers[4] = {TlsBuffer{TlsBufferType::data, m_pendingInput.getData(), m_pendingInput.getSize()}};
    // Any status but OK, including an incomplete record, means the connection is not reused.
    if (m_context->decrypt(buffers) != sec::kOk) return false;
    const TlsBuffer* data = firstOfType(buffers, TlsBufferType::data);
    if (data != nullptr && data->size > 0) return false;
    const TlsBuffer* extra = firstOfType(buffers, TlsBufferType::extra);
    m_pendingInput.removeFront(extra != nullptr ? m_pendingInput.getSize() - extra->size : m_pendingInput.getSize());
    return true;
}

// The checks run before anything is sent. After them, every path releases the context and
// credentials: a failure to apply the shutdown, a failure to build the close message, a failure to
// send it, and success too.
bool SChannel::shutdown(LogBase& log) {
    const char* problem = nullptr;
    if (m_context == nullptr)
        problem = "Cannot shutdown channel, no context exists";
    else if (m_credentials == nullptr)
        problem = "Cannot shutdown channel, no client credentials exist";
    else if (!g_providerLoaded)
        problem = "Cannot shutdown channel, security library not loaded";
    if (problem != nullptr) {
        log.logError(problem);
        return false;
    }
    if (m_context->applyShutdownToken() < 0) {
        log.logError("Error in ApplyControlToken");
        release();
        return false;
    }
    TlsBuffer token;
    bool extendedError = false;
    // Stepping the context with no input after applying the shutdown is what produces the close
    // message to send.
    if (m_context->step(nullptr, token, extendedError) < 0) {
        freeToken(token);
        log.logError("Error returned by InitializeSecurityContext");
        release();
        return false;
    }
    bool sent = token.size == 0 || m_socket.sendBytes(token.data, static_cast<int>(token.size), log, nullptr);
    freeToken(token);
    release();
    if (!sent) {
        log.logError("Error sending close notify");
        return false;
    }
    log.logInfo("Secure Channel Shutdown.");
    return true;
}

// It always returns false and changes no credentials, so handshakeSteps retries the step without a
// client certificate.
bool SChannel::getNewClientCredentials(LogBase& log) {
    // A certificate goes out only when one was configured by subject. Picking one from the
    // store because the server's issuer list accepts it would present a certificate nobody
    // chose, so no chain is searched; the handshake goes on without a certificate.
    log.logError("Error finding cert chain");
    return false;
}

bool SChannel::proxyConnect(LogBase& log) {
    if (!fitsRequestLine(m_host)) {
        log.logError("Host name cannot be sent in a CONNECT request");
        return false;
    }
    // Example: host "example.com" and port 443 give "CONNECT example.com:443 HTTP/1.0" followed by
    // one header line and the blank line that ends the request.
    StringBuffer request("CONNECT ");
    request.appendBuffer(m_host);
    request.appendChar(':');
    request.appendInt(m_port);
    request.append(" HTTP/1.0\r\nUser-Agent: Tolvane\r\n\r\n");
    if (!m_socket.sendBytes(reinterpret_cast<const unsigned char*>(request.getString()), request.getSize(), log,
                            nullptr))
        return false;
    return readProxyReply(log);
}

bool SChannel::readProxyReply(LogBase& log) {
    // Only the proxy's header block is read, so the tunnel's first bytes stay on the socket,
    // and only a 2xx answer means the tunnel is open.
    DataBuffer reply;
    if (!m_socket.readHeaderBlock(reply, log, nullptr) || reply.getSize() == 0) {
        log.logError("Error receiving message from proxy server");
        return false;
    }
    if (isSuccessStatusLine(reply)) return true;
    // Only the first line of a refusal is logged: it is cut at its LF and trimmed of surrounding
    // white space.
    StringBuffer statusLine(reinterpret_cast<const char*>(reply.getData()), static_cast<int>(reply.getSize()), 0);
    statusLine.truncateAtChar('\n');
    statusLine.trim();
    log.logData("proxyStatusLine", statusLine.getString());
    log.logError("Proxy server refused the tunnel");
    return false;
}

void SChannel::logConnectionInfo(LogBase& log) {
    TlsConnectionInfo info;
    // A failed query only logs; connect still reports success, since the handshake and the
    // certificate check have already passed.
    if (m_context->connectionInfo(info) != sec::kOk) {
        log.logError("Error querying context attributes");
        return;
    }
    log.enterContext("ConnectionInfo", 1);
    logNamedOrNumber(log, "protocol", kProtocolNames, info.protocol);
    logNamedOrNumber(log, "cipher", kCipherNames, info.cipher);
    log.logDataInt("cipherStrength", static_cast<int>(info.cipherStrength));
    logNamedOrNumber(log, "hash", kHashNames, info.hash);
    log.logDataInt("hashStrength", static_cast<int>(info.hashStrength));
    logNamedOrNumber(log, "keyExchange", kKeyExchangeNames, info.keyExchange);
    log.logDataInt("keyExchangeStrength", static_cast<int>(info.keyExchangeStrength));
    log.leaveContext();
}

// Credentials and context are reset only while the provider is loaded. The certificate store is
// reset in every case. Calling release twice is harmless, because the second call finds the
// members already reset.
void SChannel::release() {
    if (g_providerLoaded) {
        m_credentials.reset();
        m_context.reset();
    }
    m_certStore.reset();
}
