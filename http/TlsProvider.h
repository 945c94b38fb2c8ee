// TlsProvider.h: start-up of the TLS provider and release of the tokens it hands out.
//
// SChannel loads the provider once per process before its first handshake, as it would load a
// security library; here that is OpenSSL's own initialisation. Tokens that TlsContext produces
// are allocated for the caller, who gives them back through freeContextBuffer.
#pragma once

class TlsProvider {
public:
    // True once OpenSSL's TLS library is initialised; a failed call may be repeated.
    static bool load();
    // The name the load failure is logged with.
    static const char* libraryName();
    static void freeContextBuffer(void* block);
};
