// TlsCertificate.cpp: takes its own references, so it outlives the context it came from.
#include "http/TlsCertificate.h"

#include <openssl/x509.h>

#include "http/TlsContext.h"

// Owns the server certificate and the chain it sent through references of its own: fromContext
// takes them, the private constructor adopts them as given, and the destructor releases both.
TlsCertificate::TlsCertificate(X509* certificate, STACK_OF(X509) * sentChain)
    : m_certificate(certificate), m_sentChain(sentChain) {}

TlsCertificate::~TlsCertificate() {
    X509_free(m_certificate);
    sk_X509_pop_free(m_sentChain, X509_free);
}

std::unique_ptr<TlsCertificate> TlsCertificate::fromContext(const TlsContext& context) {
    X509* certificate = context.peerCertificate();
    if (certificate == nullptr) return nullptr;
    STACK_OF(X509)* sent = context.peerChain();
    // X509_chain_up_ref copies the stack and takes a reference to each certificate, so the copy
    // stays valid after the context is freed.
    STACK_OF(X509)* copy = sent != nullptr ? X509_chain_up_ref(sent) : sk_X509_new_null();
    return std::unique_ptr<TlsCertificate>(new TlsCertificate(certificate, copy));
}
