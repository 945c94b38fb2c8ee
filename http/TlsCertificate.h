// TlsCertificate.h: the server certificate of an established context, with the chain the server sent.
//
// SChannel queries it after the handshake and builds a TlsCertChain from it to decide whether
// the server is trusted for the host name.
#pragma once
#include <openssl/types.h>

#include <memory>

class TlsContext;

class TlsCertificate {
public:
    // Null when the server presented no certificate.
    static std::unique_ptr<TlsCertificate> fromContext(const TlsContext& context);

    TlsCertificate(const TlsCertificate&) = delete;
    TlsCertificate& operator=(const TlsCertificate&) = delete;
    virtual ~TlsCertificate();

    X509* certificate() const { return m_certificate; }
    // The certificates the server sent with it, as helpers for building the chain (not trusted).
    STACK_OF(X509) * sentChain() const { return m_sentChain; }

private:
    TlsCertificate(X509* certificate, STACK_OF(X509) * sentChain);

    X509* m_certificate;
    STACK_OF(X509) * m_sentChain;
};
