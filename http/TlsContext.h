// TlsContext.h: one client security context of the TLS provider: an OpenSSL connection over memory BIOs.
//
// The context never touches the network. The caller hands it the bytes that came from the server
// and sends the tokens and records it produces, in the manner of a security-provider interface:
// handshake steps that answer "continue", "incomplete message" or "done" and report unused input
// as extra bytes, then one record per encrypt or decrypt call, with the end of the session and
// post-handshake work (renegotiation) signalled by status. Input is cut at record boundaries
// here, so OpenSSL only ever sees whole records and "incomplete" never loses bytes.
//
// The peer's chain and name are checked during the handshake too; while that check has failed
// the context refuses to encrypt or decrypt anything, whatever its caller does.
#pragma once
#include <openssl/types.h>

#include <memory>
#include <vector>

#include "http/TlsTypes.h"

class TlsCredentials;

class TlsContext {
public:
    static constexpr uint32_t kRecordHeader = 5;
    static constexpr uint32_t kMaxPlaintext = 16384;
    // The most a record body may add to its plaintext.
    static constexpr uint32_t kMaxExpansion = 2048;

    // The first step: a new context for `targetName` (sent as SNI when it is a name, and the
    // name or address the certificate must carry) and the token that opens the handshake.
    static SecStatus initialize(TlsCredentials& credentials, const char* targetName,
                                std::unique_ptr<TlsContext>& context, TlsBuffer& token);

    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
    virtual ~TlsContext();

    // A further step. `input`, when given, has two buffers: [0] the bytes received, [1] set to
    // the extra bytes not used (a record not yet complete, or what followed the end of the
    // handshake; they lie at the end of [0]). `token` receives the bytes to send, if any, and
    // `extendedError` tells that a failure produced an alert worth sending. After
    // applyShutdownToken, a step produces the close notify.
    SecStatus step(TlsBuffer* input, TlsBuffer& token, bool& extendedError);
    SecStatus applyShutdownToken();

    SecStatus streamSizes(TlsStreamSizes& sizes) const;
    SecStatus connectionInfo(TlsConnectionInfo& info) const;

    // buffers: [stream header, data, stream trailer, empty], lying one after another in one
    // block, with the header and trailer sizes of streamSizes. The record replaces them; the
    // trailer size comes back as the record's length beyond header and data.
    SecStatus encrypt(TlsBuffer* buffers);
    // buffers: [data, empty, empty, empty]. Decrypts the first record of [0] in place: [1]
    // becomes its plaintext (possibly empty), [2] the bytes after the record. Plaintext that
    // arrived during a renegotiation comes first, with all of [0] as extra; [0] may then be empty.
    SecStatus decrypt(TlsBuffer* buffers);

    // The server's certificate (a new reference the caller frees) and the chain it sent.
    X509* peerCertificate() const;
    STACK_OF(X509) * peerChain() const;

private:
    TlsContext(SSL* ssl, BIO* in, BIO* out);

    SecStatus feedCompleteRecords(const TlsBuffer& input, bool firstOnly, uint32_t& fed);
    SecStatus advanceHandshake();
    SecStatus continueRenegotiation();
    SecStatus handOverHeldPlaintext(TlsBuffer* buffers);
    bool takeOutput(TlsBuffer& token);
    void reportExtra(TlsBuffer* input, uint32_t fed);
    SecStatus readStatus(int result) const;
    bool peerTrusted() const;

    SSL* m_ssl;
    BIO* m_in;   // records from the server, fed whole
    BIO* m_out;  // tokens and records for the server
    bool m_established;  // the first handshake is done; later ones are renegotiations
    bool m_shutdownRequested;
    std::vector<unsigned char> m_heldPlaintext;  // application data met during a renegotiation
    std::vector<unsigned char> m_handedOut;      // what the last decrypt's data buffer shows
};
