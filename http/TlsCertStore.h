// TlsCertStore.h: the client's personal certificate store ("MY"), read from a PEM file.
//
// The file named by QUILLMARK_CERT_STORE holds certificates and their private keys; each
// certificate with a matching key is an entry. Without the variable the store is empty, so no
// client certificate is ever found unless one was configured on purpose.
#pragma once
#include <memory>
#include <vector>

#include "http/TlsClientCertificate.h"

class TlsCertStore {
public:
    static constexpr const char* kStoreVariable = "QUILLMARK_CERT_STORE";

    // Null when the variable names a file that cannot be read as PEM.
    static std::unique_ptr<TlsCertStore> openPersonal();

    // The first entry whose subject contains `text`, or null.
    const TlsClientCertificate* findBySubject(const char* text) const;
    size_t size() const { return m_entries.size(); }

private:
    bool load(const char* path);

    std::vector<std::unique_ptr<TlsClientCertificate>> m_entries;
};
