// SChannel.h: the TLS client of the HTTP connection for https URLs.
//
// It owns one TolvaneSocket and drives the TLS provider (TlsProvider, TlsCredentials,
// TlsContext, TlsCertStore, TlsCertChain) in the manner of a security-provider interface:
// credentials, the handshake token loop over the socket, the server certificate check for the
// host name, records of at most 16,000 bytes of plaintext out, decrypted records in (with the
// end of the session and renegotiation), and the close notify. Only TLS 1.2 and 1.3 are offered,
// the chain and name are always verified, and a client certificate goes out only when a subject
// has been configured. Every failure returns false with its reason in the caller's log.
#pragma once
#include <cstdint>
#include <memory>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "http/TlsTypes.h"
#include "http/TolvaneSocket.h"

class LogBase;
class TlsCertStore;
class TlsCertificate;
class TlsContext;
class TlsCredentials;

class SChannel {
public:
    static constexpr int kDefaultPort = 443;
    static constexpr int kDefaultProxyPort = 80;
    static constexpr uint32_t kHandshakeReadTimeoutMs = 15000;
    static constexpr uint32_t kHandshakeBlock = 65536;
    static constexpr int kSendPiece = 16000;
    static constexpr uint32_t kDefaultProtocols = tlsprotocol::kTls12Client | tlsprotocol::kTls13Client;

    SChannel();
    SChannel(const SChannel&) = delete;
    SChannel& operator=(const SChannel&) = delete;
    virtual ~SChannel();

    void setHost(const char* host) { m_host.setString(host); }
    void setPort(int port) { m_port = port; }
    void setReadTimeoutSec(int seconds);
    void setConnectTimeoutSec(int seconds) { m_socket.setConnectTimeoutSec(seconds); }
    // Tunnel through an HTTP proxy with CONNECT; an empty host turns the proxy off.
    void setProxy(const char* host, int port);
    // The client certificate is the first in the personal store whose subject contains this.
    void setClientCertSubject(const char* subject) { m_clientCertSubject.setString(subject); }

    bool connect(LogBase& log);
    // The same; `lookupFailed` tells that the host (or the proxy) did not resolve, as the
    // socket's connect tells it.
    bool connect(LogBase& log, bool& lookupFailed);
    bool isConnected() const;
    bool send(const unsigned char* bytes, int count, LogBase& log);
    bool receive(DataBuffer& out, bool& endOfSession, LogBase& log);
    // The same, appending to what `out` holds: a large body is decrypted into its own buffer.
    bool receiveAppending(DataBuffer& out, bool& endOfSession, LogBase& log);
    bool shutdown(LogBase& log);
    // Takes what the server sent while no answer was awaited, without waiting. True when the
    // session can carry another request: nothing came, or only post-handshake messages such as
    // session tickets and key updates. False when the TCP connection ended or was reset, or a
    // close notify, an alert, application data nobody asked for or a part of a record came.
    bool stillOpenWhileIdle();

    TolvaneSocket& socket() { return m_socket; }

private:
    static bool loadSecurityLibrary(LogBase& log);
    bool connectSocket(LogBase& log, bool& lookupFailed);
    bool secureConnection(LogBase& log);
    bool createCredentials(LogBase& log);
    bool openCertStore(LogBase& log);
    bool performHandshake(LogBase& log, DataBuffer& extra);
    bool firstHandshakeStep(LogBase& log);
    bool handshakeLoop(bool initialRead, const DataBuffer& ahead, DataBuffer& extra, LogBase& log);
    bool handshakeSteps(unsigned char* block, uint32_t count, bool read, DataBuffer& extra, LogBase& log);
    bool handshakeStep(TlsBuffer* input, SecStatus& status, LogBase& log);
    bool keepHandshakeExtra(const TlsBuffer& unused, DataBuffer& extra, LogBase& log);
    bool abortHandshake(SecStatus status, LogBase& log);
    bool readHandshakeBytes(unsigned char* block, uint32_t& count, LogBase& log);
    bool sendToken(TlsBuffer& token, const char* failure, LogBase& log);
    bool verifyServerCertificate(const TlsCertificate* certificate, LogBase& log);
    bool encryptAndSend(const unsigned char* bytes, int count, LogBase& log);
    bool readyForData(LogBase& log);
    bool readRecordBytes(DataBuffer& input, LogBase& log);
    enum class RecordOutcome { decoded, renegotiated, incomplete, ended, failed };
    RecordOutcome decryptOne(DataBuffer& input, DataBuffer& out, bool& endOfSession, LogBase& log);
    // Reads whatever is waiting on the socket into m_pendingInput; false when the TCP connection
    // ended or failed, or the server keeps sending.
    bool takeWaitingBytes();
    // Takes the first whole record of m_pendingInput; true when it was a post-handshake message
    // that leaves the session as it was.
    bool takeIdleRecord();
    bool getNewClientCredentials(LogBase& log);
    bool proxyConnect(LogBase& log);
    bool readProxyReply(LogBase& log);
    void logConnectionInfo(LogBase& log);
    void release();

    StringBuffer m_host;
    int m_port;
    bool m_useProxy;
    StringBuffer m_proxyHost;
    int m_proxyPort;
    StringBuffer m_clientCertSubject;
    uint32_t m_protocolMask;
    uint32_t m_keyExchangeAlgorithm;
    TolvaneSocket m_socket;
    std::unique_ptr<TlsCredentials> m_credentials;
    std::unique_ptr<TlsContext> m_context;
    std::unique_ptr<TlsCertStore> m_certStore;
    TlsCredentialRecord m_credentialRecord;
    // Bytes received and not yet decrypted: records that arrived with the end of the handshake,
    // and the start of a record that a receive left for the next one.
    DataBuffer m_pendingInput;
};
