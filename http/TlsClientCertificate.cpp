// TlsClientCertificate.cpp: reference counting of the pair and the subject search.
#include "http/TlsClientCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "core/TextHelpers.h"

// Holds a client certificate and its key under references taken here and dropped in the
// destructor; subjectContains prints the subject as one RFC 2253 line into a memory BIO and
// searches it, ignoring ASCII case.
TlsClientCertificate::TlsClientCertificate(X509* certificate, EVP_PKEY* key)
    : m_certificate(certificate), m_key(key) {
    X509_up_ref(m_certificate);
    EVP_PKEY_up_ref(m_key);
}

TlsClientCertificate::~TlsClientCertificate() {
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}

bool TlsClientCertificate::subjectContains(const char* text) const {
    if (text == nullptr || *text == '\0') return false;
    BIO* out = BIO_new(BIO_s_mem());
    if (out == nullptr) return false;
    // Clearing ESC_MSB keeps non-ASCII bytes as written instead of escaping them, so such text can
    // match.
    X509_NAME_print_ex(out, X509_get_subject_name(m_certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* printed = nullptr;
    long length = BIO_get_mem_data(out, &printed);
    std::string subject(printed != nullptr ? printed : "", length > 0 ? static_cast<size_t>(length) : 0);
    BIO_free(out);
    return findNoCase(subject.c_str(), text) != nullptr;
}
