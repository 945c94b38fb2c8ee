// TlsCertStore.cpp: reads every certificate and every key of the store file, then pairs them.
#include "http/TlsCertStore.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>

namespace {

// PEM readers skip blocks of other kinds, so one pass per kind collects all of that kind.
std::vector<X509*> readCertificates(const char* path) {
    std::vector<X509*> found;
    BIO* in = BIO_new_file(path, "r");
    if (in == nullptr) return found;
    while (X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) found.push_back(certificate);
    BIO_free(in);
    return found;
}

std::vector<EVP_PKEY*> readKeys(const char* path) {
    std::vector<EVP_PKEY*> found;
    BIO* in = BIO_new_file(path, "r");
    if (in == nullptr) return found;
    while (EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr)) found.push_back(key);
    BIO_free(in);
    return found;
}

}  // namespace

std::unique_ptr<TlsCertStore> TlsCertStore::openPersonal() {
    auto store = std::make_unique<TlsCertStore>();
    const char* path = std::getenv(kStoreVariable);
    if (path != nullptr && *path != '\0' && !store->load(path)) return nullptr;
    return store;
}

bool TlsCertStore::load(const char* path) {
    BIO* probe = BIO_new_file(path, "r");
    if (probe == nullptr) {
        ERR_clear_error();
        return false;
    }
    BIO_free(probe);
    std::vector<X509*> certificates = readCertificates(path);
    std::vector<EVP_PKEY*> keys = readKeys(path);
    for (X509* certificate : certificates) {
        for (EVP_PKEY* key : keys) {
            if (X509_check_private_key(certificate, key) != 1) continue;
            m_entries.push_back(std::make_unique<TlsClientCertificate>(certificate, key));
            break;
        }
    }
    for (X509* certificate : certificates) X509_free(certificate);
    for (EVP_PKEY* key : keys) EVP_PKEY_free(key);
    // The readers end on "no more blocks", which leaves an error behind for the next caller.
    ERR_clear_error();
    return true;
}

const TlsClientCertificate* TlsCertStore::findBySubject(const char* text) const {
    for (const auto& entry : m_entries) {
        if (entry->subjectContains(text)) return entry.get();
    }
    return nullptr;
}
