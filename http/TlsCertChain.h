// TlsCertChain.h: the server's certificate chain built up to a trusted root, and the TLS server policy check.
//
// build() verifies the certificate for TLS server use against a store loaded from OpenSSL's
// default trust paths at that moment (SSL_CERT_FILE and SSL_CERT_DIR are honoured), with the
// certificates the server sent as helpers. verifySslPolicy() then answers for a host name or
// address the way a certificate policy check does: 0 when trusted, else the trust error code of
// the first problem (certtrust in TlsTypes.h).
#pragma once
#include <openssl/types.h>

#include <cstdint>
#include <memory>

class TlsCertificate;

class TlsCertChain {
public:
    // Null when the chain could not be built at all (no memory, no store).
    static std::unique_ptr<TlsCertChain> build(const TlsCertificate& certificate);

    TlsCertChain(const TlsCertChain&) = delete;
    TlsCertChain& operator=(const TlsCertChain&) = delete;
    virtual ~TlsCertChain();

    // False when the check itself could not run (no host given, an internal failure).
    bool verifySslPolicy(const char* host, uint32_t& policyError) const;
    // The OpenSSL verification result the policy error was drawn from.
    int verifyResult() const { return m_verifyResult; }

    static uint32_t trustErrorOf(int verifyResult);

private:
    TlsCertChain(X509* certificate, int verifyResult);

    X509* m_certificate;
    int m_verifyResult;
};
