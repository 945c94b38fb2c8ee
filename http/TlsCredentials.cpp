// TlsCredentials.cpp: the OpenSSL client context behind a credentials handle.
#include "http/TlsCredentials.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "http/TlsClientCertificate.h"

namespace {

// The handshake checks the chain and the name as well (TlsContext refuses records while that
// check has failed), but goes on to the end so that the client can report the failure by name
// from its own check after the handshake instead of as an aborted handshake.
int continueAfterVerify(int, X509_STORE_CTX*) { return 1; }

bool versionRange(uint32_t protocols, int& lowest, int& highest) {
    bool tls12 = (protocols & tlsprotocol::kTls12Client) != 0;
    bool tls13 = (protocols & tlsprotocol::kTls13Client) != 0;
    if (!tls12 && !tls13) return false;
    lowest = tls12 ? TLS1_2_VERSION : TLS1_3_VERSION;
    highest = tls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
    return true;
}

}  // namespace

TlsCredentials::TlsCredentials(SSL_CTX* context) : m_context(context) {}

TlsCredentials::~TlsCredentials() { SSL_CTX_free(m_context); }

SecStatus TlsCredentials::acquire(const TlsCredentialRecord& record, std::unique_ptr<TlsCredentials>& out) {
    out.reset();
    if (record.version != TlsCredentialRecord::kVersion) return sec::kUnknownCredentials;
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return sec::kInsufficientMemory;
    SecStatus status = applyRecord(context, record);
    ERR_clear_error();
    if (status != sec::kOk) {
        SSL_CTX_free(context);
        return status;
    }
    out.reset(new TlsCredentials(context));
    return sec::kOk;
}

SecStatus TlsCredentials::applyRecord(SSL_CTX* context, const TlsCredentialRecord& record) {
    int lowest = 0;
    int highest = 0;
    if (!versionRange(record.enabledProtocols, lowest, highest)) return sec::kAlgorithmMismatch;
    if (SSL_CTX_set_min_proto_version(context, lowest) != 1 || SSL_CTX_set_max_proto_version(context, highest) != 1)
        return sec::kAlgorithmMismatch;
    if (SSL_CTX_set_default_verify_paths(context) != 1) return sec::kInternalError;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, continueAfterVerify);
    if (record.certificate == nullptr) return sec::kOk;
    if (SSL_CTX_use_certificate(context, record.certificate->certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(context, record.certificate->key()) != 1 || SSL_CTX_check_private_key(context) != 1)
        return sec::kUnknownCredentials;
    return sec::kOk;
}
