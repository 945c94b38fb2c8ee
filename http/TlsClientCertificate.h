// TlsClientCertificate.h: one certificate of the client's store with the private key that goes with it.
//
// TlsCertStore holds these; a credentials record names at most one, and only then does the
// handshake present a client certificate.
#pragma once
#include <openssl/types.h>

class TlsClientCertificate {
public:
    // Takes a reference to both; the key must belong to the certificate.
    TlsClientCertificate(X509* certificate, EVP_PKEY* key);
    TlsClientCertificate(const TlsClientCertificate&) = delete;
    TlsClientCertificate& operator=(const TlsClientCertificate&) = delete;
    virtual ~TlsClientCertificate();

    X509* certificate() const { return m_certificate; }
    EVP_PKEY* key() const { return m_key; }
    // Whether the subject, written one line in RFC 2253 form, contains `text` (ASCII case ignored).
    bool subjectContains(const char* text) const;

private:
    X509* m_certificate;
    EVP_PKEY* m_key;
};
