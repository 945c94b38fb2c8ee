// TlsTypes.h: the values and records shared by the TLS client (SChannel) and the provider under it.
//
// The provider (TlsCredentials, TlsContext, TlsCertStore, TlsCertificate) offers the calls of a
// security-provider interface in the SSPI manner: status codes, token and stream buffers,
// credentials records and the numeric protocol and algorithm identifiers that the connection
// log reports. SChannel drives it through these types only and never touches OpenSSL.
#pragma once
#include <cstdint>

using SecStatus = int32_t;

namespace sec {
constexpr SecStatus kOk = 0;
constexpr SecStatus kContinueNeeded = 0x00090312;
constexpr SecStatus kContextExpired = 0x00090317;
constexpr SecStatus kIncompleteCredentials = 0x00090320;
constexpr SecStatus kRenegotiate = 0x00090321;
constexpr SecStatus kInsufficientMemory = static_cast<SecStatus>(0x80090300u);
constexpr SecStatus kInvalidHandle = static_cast<SecStatus>(0x80090301u);
constexpr SecStatus kUnsupportedFunction = static_cast<SecStatus>(0x80090302u);
constexpr SecStatus kInternalError = static_cast<SecStatus>(0x80090304u);
constexpr SecStatus kInvalidToken = static_cast<SecStatus>(0x80090308u);
constexpr SecStatus kUnknownCredentials = static_cast<SecStatus>(0x8009030Du);
constexpr SecStatus kNoCredentials = static_cast<SecStatus>(0x8009030Eu);
constexpr SecStatus kMessageAltered = static_cast<SecStatus>(0x8009030Fu);
constexpr SecStatus kIncompleteMessage = static_cast<SecStatus>(0x80090318u);
constexpr SecStatus kBufferTooSmall = static_cast<SecStatus>(0x80090321u);
constexpr SecStatus kIllegalMessage = static_cast<SecStatus>(0x80090326u);
constexpr SecStatus kCertUnknown = static_cast<SecStatus>(0x80090327u);
constexpr SecStatus kDecryptFailure = static_cast<SecStatus>(0x80090330u);
constexpr SecStatus kAlgorithmMismatch = static_cast<SecStatus>(0x80090331u);
}  // namespace sec

// Protocol bits of a credentials record and of the connection information. Only the TLS 1.2
// and TLS 1.3 client bits enable anything; older protocols are never offered.
namespace tlsprotocol {
constexpr uint32_t kTls1Client = 0x00000080;
constexpr uint32_t kTls11Client = 0x00000200;
constexpr uint32_t kTls12Client = 0x00000800;
constexpr uint32_t kTls13Client = 0x00002000;
}  // namespace tlsprotocol

// Algorithm identifiers reported in the connection information.
namespace tlsalgorithm {
constexpr uint32_t kAes128 = 0x660E;
constexpr uint32_t kAes256 = 0x6610;
constexpr uint32_t kSha1 = 0x8004;
constexpr uint32_t kSha256 = 0x800C;
constexpr uint32_t kSha384 = 0x800D;
constexpr uint32_t kRsaKeyExchange = 0xA400;
constexpr uint32_t kDhEphemeral = 0xAA02;
constexpr uint32_t kEcdhEphemeral = 0xAE06;
}  // namespace tlsalgorithm

enum class TlsBufferType { empty, data, token, extra, missing, streamHeader, streamTrailer };

// A view of bytes that a call reads or fills; the memory belongs to whoever set `data`, except
// output tokens, which the provider allocates and TlsProvider::freeContextBuffer releases.
struct TlsBuffer {
    TlsBufferType type = TlsBufferType::empty;
    unsigned char* data = nullptr;
    uint32_t size = 0;
};

struct TlsStreamSizes {
    uint32_t header = 0;
    uint32_t trailer = 0;
    uint32_t maximumMessage = 0;
};

struct TlsConnectionInfo {
    uint32_t protocol = 0;
    uint32_t cipher = 0;
    uint32_t cipherStrength = 0;
    uint32_t hash = 0;
    uint32_t hashStrength = 0;
    uint32_t keyExchange = 0;
    uint32_t keyExchangeStrength = 0;
};

class TlsClientCertificate;

// What a client asks for when it acquires credentials.
struct TlsCredentialRecord {
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kNoDefaultCredentials = 0x10;
    static constexpr uint32_t kManualServerValidation = 0x08;

    uint32_t version = 0;
    // The one client certificate to present, or null to present none.
    const TlsClientCertificate* certificate = nullptr;
    uint32_t enabledProtocols = 0;
    // A key-exchange restriction is recorded but not applied: the provider always negotiates
    // from OpenSSL's default suites, which never fall back to RSA key exchange alone.
    uint32_t supportedAlgorithm = 0;
    uint32_t flags = 0;
};

// Certificate trust results of the server-certificate policy check; 0 means trusted.
namespace certtrust {
constexpr uint32_t kExpired = 0x800B0101;
constexpr uint32_t kValidityPeriodNesting = 0x800B0102;
constexpr uint32_t kRole = 0x800B0103;
constexpr uint32_t kPathLengthConstraint = 0x800B0104;
constexpr uint32_t kCritical = 0x800B0105;
constexpr uint32_t kPurpose = 0x800B0106;
constexpr uint32_t kIssuerChaining = 0x800B0107;
constexpr uint32_t kMalformed = 0x800B0108;
constexpr uint32_t kUntrustedRoot = 0x800B0109;
constexpr uint32_t kChaining = 0x800B010A;
constexpr uint32_t kTrustFail = 0x800B010B;
constexpr uint32_t kRevoked = 0x800B010C;
constexpr uint32_t kUntrustedTestRoot = 0x800B010D;
constexpr uint32_t kRevocationFailure = 0x800B010E;
constexpr uint32_t kNameMismatch = 0x800B010F;
constexpr uint32_t kWrongUsage = 0x800B0110;
}  // namespace certtrust
