// TlsContext.cpp: handshake steps, record framing, encrypt and decrypt over OpenSSL memory BIOs.
#include "http/TlsContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>

#include "http/TlsCredentials.h"

namespace {

// Scans whole records from the start of `data`: `length` receives the bytes of the complete
// records found (only the first when `firstOnly`). A record longer than TLS allows is a fault
// of the peer, not a reason to wait for more.
SecStatus completeRecords(const unsigned char* data, uint32_t size, bool firstOnly, uint32_t& length) {
    length = 0;
    while (size - length >= TlsContext::kRecordHeader) {
        const unsigned char* header = data + length;
        uint32_t body = (uint32_t(header[3]) << 8) | header[4];
        if (body > TlsContext::kMaxPlaintext + TlsContext::kMaxExpansion) return sec::kIllegalMessage;
        if (size - length - TlsContext::kRecordHeader < body) break;
        length += TlsContext::kRecordHeader + body;
        if (firstOnly) break;
    }
    return sec::kOk;
}

// The provider status for OpenSSL's last error, by its reason.
SecStatus failureStatus() {
    switch (ERR_GET_REASON(ERR_peek_last_error())) {
        case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
        case SSL_R_UNSUPPORTED_PROTOCOL:
        case SSL_R_WRONG_VERSION_NUMBER:
        case SSL_R_NO_PROTOCOLS_AVAILABLE:
            return sec::kUnsupportedFunction;
        case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
        case SSL_R_NO_SHARED_CIPHER:
        case SSL_R_NO_CIPHERS_AVAILABLE:
            return sec::kAlgorithmMismatch;
        case SSL_R_DECRYPTION_FAILED_OR_BAD_RECORD_MAC:
            return sec::kDecryptFailure;
        default:
            return sec::kIllegalMessage;
    }
}

// An address is checked against the certificate's IP entries and gets no SNI; a name gets both.
bool setPeerName(SSL* ssl, const char* name) {
    if (name == nullptr || *name == '\0') return true;
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name) == 1) return true;
    ERR_clear_error();
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(ssl, name) == 1 && SSL_set1_host(ssl, name) == 1;
}

uint32_t protocolBit(int version) {
    switch (version) {
        case TLS1_VERSION:
            return tlsprotocol::kTls1Client;
        case TLS1_1_VERSION:
            return tlsprotocol::kTls11Client;
        case TLS1_2_VERSION:
            return tlsprotocol::kTls12Client;
        case TLS1_3_VERSION:
            return tlsprotocol::kTls13Client;
        default:
            return 0;
    }
}

uint32_t cipherId(int nid) {
    switch (nid) {
        case NID_aes_128_gcm:
        case NID_aes_128_cbc:
        case NID_aes_128_ccm:
            return tlsalgorithm::kAes128;
        case NID_aes_256_gcm:
        case NID_aes_256_cbc:
        case NID_aes_256_ccm:
            return tlsalgorithm::kAes256;
        default:
            return 0;
    }
}

uint32_t hashId(int nid) {
    switch (nid) {
        case NID_sha1:
            return tlsalgorithm::kSha1;
        case NID_sha256:
            return tlsalgorithm::kSha256;
        case NID_sha384:
            return tlsalgorithm::kSha384;
        default:
            return 0;
    }
}

uint32_t keyExchangeId(int kxNid, EVP_PKEY* peerKey) {
    switch (kxNid) {
        case NID_kx_rsa:
            return tlsalgorithm::kRsaKeyExchange;
        case NID_kx_dhe:
            return tlsalgorithm::kDhEphemeral;
        case NID_kx_ecdhe:
            return tlsalgorithm::kEcdhEphemeral;
        default:
            // TLS 1.3 suites name no exchange; the server's ephemeral key tells which it was.
            if (peerKey != nullptr && EVP_PKEY_is_a(peerKey, "DH")) return tlsalgorithm::kDhEphemeral;
            return peerKey != nullptr ? tlsalgorithm::kEcdhEphemeral : 0;
    }
}

}  // namespace

TlsContext::TlsContext(SSL* ssl, BIO* in, BIO* out)
    : m_ssl(ssl), m_in(in), m_out(out), m_established(false), m_shutdownRequested(false) {}

TlsContext::~TlsContext() { SSL_free(m_ssl); }

SecStatus TlsContext::initialize(TlsCredentials& credentials, const char* targetName,
                                 std::unique_ptr<TlsContext>& context, TlsBuffer& token) {
    context.reset();
    token = TlsBuffer{};
    ERR_clear_error();
    SSL* ssl = SSL_new(credentials.context());
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (ssl == nullptr || in == nullptr || out == nullptr) {
        SSL_free(ssl);
        BIO_free(in);
        BIO_free(out);
        return sec::kInsufficientMemory;
    }
    // An empty input BIO means "not yet", never end of stream.
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(ssl, in, out);
    std::unique_ptr<TlsContext> made(new TlsContext(ssl, in, out));
    if (!setPeerName(ssl, targetName)) return sec::kInternalError;
    SSL_set_connect_state(ssl);
    bool extendedError = false;
    SecStatus status = made->step(nullptr, token, extendedError);
    context = std::move(made);
    return status;
}

SecStatus TlsContext::step(TlsBuffer* input, TlsBuffer& token, bool& extendedError) {
    token = TlsBuffer{};
    extendedError = false;
    ERR_clear_error();
    uint32_t fed = 0;
    if (input != nullptr && input[0].size > 0) {
        SecStatus framing = feedCompleteRecords(input[0], false, fed);
        if (framing != sec::kOk) return framing;
        if (fed == 0) {
            input[1] = TlsBuffer{TlsBufferType::missing, nullptr, 0};
            return sec::kIncompleteMessage;
        }
    }
    SecStatus status = advanceHandshake();
    if (!takeOutput(token)) return sec::kInsufficientMemory;
    extendedError = status < 0 && token.size > 0;
    if (input != nullptr) reportExtra(input, fed);
    ERR_clear_error();
    return status;
}

SecStatus TlsContext::feedCompleteRecords(const TlsBuffer& input, bool firstOnly, uint32_t& fed) {
    SecStatus framing = completeRecords(input.data, input.size, firstOnly, fed);
    if (framing != sec::kOk || fed == 0) return framing;
    if (BIO_write(m_in, input.data, static_cast<int>(fed)) != static_cast<int>(fed)) return sec::kInsufficientMemory;
    return sec::kOk;
}

SecStatus TlsContext::advanceHandshake() {
    if (m_shutdownRequested) return SSL_shutdown(m_ssl) >= 0 ? sec::kOk : failureStatus();
    if (m_established) return continueRenegotiation();
    int result = SSL_do_handshake(m_ssl);
    if (result == 1) {
        m_established = true;
        return sec::kOk;
    }
    int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return sec::kContinueNeeded;
    return failureStatus();
}

SecStatus TlsContext::continueRenegotiation() {
    // The server may go on sending application data until it sees the new hello, and only
    // SSL_read accepts that in the middle of a handshake. So SSL_read drives the handshake here,
    // and the data it returns is held for the next decrypt.
    unsigned char block[kMaxPlaintext];
    for (;;) {
        int got = SSL_read(m_ssl, block, sizeof block);
        if (got > 0) {
            m_heldPlaintext.insert(m_heldPlaintext.end(), block, block + got);
            continue;
        }
        int error = SSL_get_error(m_ssl, got);
        if (error == SSL_ERROR_WANT_READ) return SSL_in_init(m_ssl) ? sec::kContinueNeeded : sec::kOk;
        return failureStatus();
    }
}

bool TlsContext::takeOutput(TlsBuffer& token) {
    size_t pending = BIO_ctrl_pending(m_out);
    if (pending == 0) return true;
    auto* block = static_cast<unsigned char*>(std::malloc(pending));
    if (block == nullptr) return false;
    BIO_read(m_out, block, static_cast<int>(pending));
    token = TlsBuffer{TlsBufferType::token, block, static_cast<uint32_t>(pending)};
    return true;
}

void TlsContext::reportExtra(TlsBuffer* input, uint32_t fed) {
    // Whole records left unread once the handshake ended come back to the caller with the
    // incomplete tail, in their order, so that nothing the server sent is lost.
    uint32_t unread = static_cast<uint32_t>(BIO_ctrl_pending(m_in));
    (void)BIO_reset(m_in);
    uint32_t extra = unread + (input[0].size - fed);
    if (extra == 0) {
        input[1] = TlsBuffer{};
        return;
    }
    input[1] = TlsBuffer{TlsBufferType::extra, input[0].data + input[0].size - extra, extra};
}

SecStatus TlsContext::applyShutdownToken() {
    m_shutdownRequested = true;
    return sec::kOk;
}

SecStatus TlsContext::streamSizes(TlsStreamSizes& sizes) const {
    if (!SSL_is_init_finished(m_ssl)) return sec::kInvalidHandle;
    sizes = TlsStreamSizes{kRecordHeader, kMaxExpansion, kMaxPlaintext};
    return sec::kOk;
}

SecStatus TlsContext::connectionInfo(TlsConnectionInfo& info) const {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(m_ssl);
    if (cipher == nullptr) return sec::kInvalidHandle;
    info = TlsConnectionInfo{};
    info.protocol = protocolBit(SSL_version(m_ssl));
    info.cipher = cipherId(SSL_CIPHER_get_cipher_nid(cipher));
    info.cipherStrength = static_cast<uint32_t>(SSL_CIPHER_get_bits(cipher, nullptr));
    if (const EVP_MD* digest = SSL_CIPHER_get_handshake_digest(cipher)) {
        info.hash = hashId(EVP_MD_get_type(digest));
        info.hashStrength = static_cast<uint32_t>(EVP_MD_get_size(digest)) * 8;
    }
    EVP_PKEY* peerKey = nullptr;
    SSL_get_peer_tmp_key(m_ssl, &peerKey);
    info.keyExchange = keyExchangeId(SSL_CIPHER_get_kx_nid(cipher), peerKey);
    if (peerKey != nullptr) info.keyExchangeStrength = static_cast<uint32_t>(EVP_PKEY_get_bits(peerKey));
    EVP_PKEY_free(peerKey);
    return sec::kOk;
}

SecStatus TlsContext::encrypt(TlsBuffer* buffers) {
    if (!peerTrusted()) return sec::kCertUnknown;
    TlsBuffer& header = buffers[0];
    TlsBuffer& data = buffers[1];
    TlsBuffer& trailer = buffers[2];
    if (data.size > kMaxPlaintext) return sec::kBufferTooSmall;
    if (data.size == 0) return sec::kOk;
    ERR_clear_error();
    int written = SSL_write(m_ssl, data.data, static_cast<int>(data.size));
    if (written <= 0) return failureStatus();
    size_t produced = BIO_ctrl_pending(m_out);
    uint64_t room = uint64_t(header.size) + data.size + trailer.size;
    if (produced > room || produced < uint64_t(header.size) + data.size) {
        (void)BIO_reset(m_out);
        return sec::kInternalError;
    }
    BIO_read(m_out, header.data, static_cast<int>(produced));
    trailer.size = static_cast<uint32_t>(produced) - header.size - data.size;
    return sec::kOk;
}

SecStatus TlsContext::decrypt(TlsBuffer* buffers) {
    if (!peerTrusted()) return sec::kCertUnknown;
    if (!m_heldPlaintext.empty()) return handOverHeldPlaintext(buffers);
    TlsBuffer& input = buffers[0];
    ERR_clear_error();
    uint32_t length = 0;
    SecStatus framing = feedCompleteRecords(input, true, length);
    if (framing != sec::kOk) return framing;
    if (length == 0) {
        buffers[1] = TlsBuffer{TlsBufferType::missing, nullptr, 0};
        return sec::kIncompleteMessage;
    }
    // The plaintext is shorter than the record, so it can take the record's place.
    int got = SSL_read(m_ssl, input.data, static_cast<int>(length));
    SecStatus status = readStatus(got);
    ERR_clear_error();
    // Bytes for the server after a read (a renegotiation's hello) are handed over by a
    // handshake step, which the caller runs when it sees this status.
    if (status == sec::kOk && BIO_ctrl_pending(m_out) > 0) status = sec::kRenegotiate;
    uint32_t plain = got > 0 ? static_cast<uint32_t>(got) : 0;
    buffers[1] = TlsBuffer{TlsBufferType::data, input.data, plain};
    uint32_t rest = input.size - length;
    buffers[2] = rest > 0 ? TlsBuffer{TlsBufferType::extra, input.data + length, rest} : TlsBuffer{};
    buffers[3] = TlsBuffer{};
    return status;
}

SecStatus TlsContext::handOverHeldPlaintext(TlsBuffer* buffers) {
    // It came before anything in the input, so the input goes back whole as extra.
    m_handedOut.swap(m_heldPlaintext);
    m_heldPlaintext.clear();
    TlsBuffer& input = buffers[0];
    buffers[1] = TlsBuffer{TlsBufferType::data, m_handedOut.data(), static_cast<uint32_t>(m_handedOut.size())};
    buffers[2] = input.size > 0 ? TlsBuffer{TlsBufferType::extra, input.data, input.size} : TlsBuffer{};
    buffers[3] = TlsBuffer{};
    return sec::kOk;
}

SecStatus TlsContext::readStatus(int result) const {
    if (result > 0) return sec::kOk;
    int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_ZERO_RETURN) return sec::kContextExpired;
    // A record that carried no application data (a session ticket, for one).
    if (error == SSL_ERROR_WANT_READ) return sec::kOk;
    return failureStatus();
}

bool TlsContext::peerTrusted() const {
    return SSL_get0_peer_certificate(m_ssl) != nullptr && SSL_get_verify_result(m_ssl) == X509_V_OK;
}

X509* TlsContext::peerCertificate() const { return SSL_get1_peer_certificate(m_ssl); }

STACK_OF(X509) * TlsContext::peerChain() const { return SSL_get_peer_cert_chain(m_ssl); }
