// TlsCertChain.cpp: X509_verify_cert with the TLS server purpose, then the host or address match.
#include "http/TlsCertChain.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "http/TlsCertificate.h"
#include "http/TlsTypes.h"

namespace {

// Pairs one OpenSSL verification result with the certtrust code that a policy check reports for
// it.
struct TrustMapping {
    int verifyResult;
    uint32_t trustError;
};

// Several results share one code, so an expired and a not-yet-valid certificate both give
// kExpired. trustErrorOf scans this table in order, and any result not listed falls back to
// kTrustFail.
constexpr TrustMapping kTrustMappings[] = {
    {X509_V_ERR_CERT_HAS_EXPIRED, certtrust::kExpired},
    {X509_V_ERR_CERT_NOT_YET_VALID, certtrust::kExpired},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, certtrust::kUntrustedRoot},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, certtrust::kUntrustedRoot},
    {X509_V_ERR_CERT_UNTRUSTED, certtrust::kUntrustedRoot},
    {X509_V_ERR_CERT_REJECTED, certtrust::kUntrustedRoot},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, certtrust::kChaining},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, certtrust::kChaining},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, certtrust::kChaining},
    {X509_V_ERR_INVALID_CA, certtrust::kRole},
    {X509_V_ERR_PATH_LENGTH_EXCEEDED, certtrust::kPathLengthConstraint},
    {X509_V_ERR_CERT_CHAIN_TOO_LONG, certtrust::kPathLengthConstraint},
    {X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION, certtrust::kCritical},
    {X509_V_ERR_INVALID_PURPOSE, certtrust::kWrongUsage},
    {X509_V_ERR_CERT_REVOKED, certtrust::kRevoked},
    {X509_V_ERR_UNABLE_TO_GET_CRL, certtrust::kRevocationFailure},
    {X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD, certtrust::kMalformed},
    {X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD, certtrust::kMalformed},
    {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, certtrust::kMalformed},
    {X509_V_ERR_HOSTNAME_MISMATCH, certtrust::kNameMismatch},
    {X509_V_ERR_IP_ADDRESS_MISMATCH, certtrust::kNameMismatch},
};

// -1 when the chain check could not run; else the verification result.
int verifyForServerUse(X509* certificate, STACK_OF(X509) * helpers) {
    // A fresh store is built from the default trust paths on every call, so a change to those
    // paths shows up at the next build.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    int result = -1;
    if (store != nullptr && context != nullptr && X509_STORE_set_default_paths(store) == 1 &&
        X509_STORE_CTX_init(context, store, certificate, helpers) == 1 &&
        X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER) == 1) {
        int verified = X509_verify_cert(context);
        // X509_verify_cert gives 1 on success, 0 on a failed chain and a negative value on an
        // internal error. A negative value leaves result at -1, and build then returns null. On 0,
        // the context's error code is returned, for example X509_V_ERR_CERT_HAS_EXPIRED.
        if (verified >= 0) result = verified == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context);
    }
    // These frees run on every path, including a failed allocation, because the OpenSSL free
    // functions accept null. The error queue is cleared so that later callers do not see stale
    // errors.
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    ERR_clear_error();
    return result;
}

}  // namespace

TlsCertChain::TlsCertChain(X509* certificate, int verifyResult)
    : m_certificate(certificate), m_verifyResult(verifyResult) {
    // The chain takes its own reference, which the destructor releases. The caller's
    // TlsCertificate keeps its own reference.
    X509_up_ref(m_certificate);
}

TlsCertChain::~TlsCertChain() { X509_free(m_certificate); }

std::unique_ptr<TlsCertChain> TlsCertChain::build(const TlsCertificate& certificate) {
    int result = verifyForServerUse(certificate.certificate(), certificate.sentChain());
    if (result < 0) return nullptr;
    return std::unique_ptr<TlsCertChain>(new TlsCertChain(certificate.certificate(), result));
}

bool TlsCertChain::verifySslPolicy(const char* host, uint32_t& policyError) const {
    policyError = 0;
    if (host == nullptr || *host == '\0') return false;
    // A chain error is reported before any name check, so an untrusted chain never yields
    // kNameMismatch. The call returns true because the check did run.
    if (m_verifyResult != X509_V_OK) {
        policyError = trustErrorOf(m_verifyResult);
        return true;
    }
    // X509_check_ip_asc returns -2 when the host is not an address literal, and the host name
    // match runs instead. That match refuses partial wildcards such as "w*.example.com".
    int matched = X509_check_ip_asc(m_certificate, host, 0);
    if (matched == -2) matched = X509_check_host(m_certificate, host, 0, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
    ERR_clear_error();
    if (matched < 0) return false;
    // A result of 0 means the name did not match. A negative result means the check failed
    // internally, and the call returned false above.
    if (matched == 0) policyError = certtrust::kNameMismatch;
    return true;
}

uint32_t TlsCertChain::trustErrorOf(int verifyResult) {
    if (verifyResult == X509_V_OK) return 0;
    for (const TrustMapping& mapping : kTrustMappings) {
        if (mapping.verifyResult == verifyResult) return mapping.trustError;
    }
    return certtrust::kTrustFail;
}
