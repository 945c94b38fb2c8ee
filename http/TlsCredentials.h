// TlsCredentials.h: a client credentials handle of the TLS provider, one OpenSSL context.
//
// Made from a credentials record: the protocols it enables (TLS 1.2 at the lowest, whatever the
// record asks), OpenSSL's default suites, trust from OpenSSL's default paths read at the moment
// of acquiring (so SSL_CERT_FILE set by a test is honoured), peer verification always on, and
// the client certificate of the record, if any. Handshakes (TlsContext) start from it.
#pragma once
#include <openssl/types.h>

#include <memory>

#include "http/TlsTypes.h"

class TlsCredentials {
public:
    static SecStatus acquire(const TlsCredentialRecord& record, std::unique_ptr<TlsCredentials>& out);

    TlsCredentials(const TlsCredentials&) = delete;
    TlsCredentials& operator=(const TlsCredentials&) = delete;
    virtual ~TlsCredentials();

    SSL_CTX* context() const { return m_context; }

private:
    explicit TlsCredentials(SSL_CTX* context);
    static SecStatus applyRecord(SSL_CTX* context, const TlsCredentialRecord& record);

    SSL_CTX* m_context;
};
