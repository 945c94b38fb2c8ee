// TlsProvider.cpp: OpenSSL initialisation and the allocator of provider tokens.
#include "http/TlsProvider.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cstdlib>

bool TlsProvider::load() { return OPENSSL_init_ssl(0, nullptr) == 1; }

const char* TlsProvider::libraryName() { return OpenSSL_version(OPENSSL_VERSION); }

void TlsProvider::freeContextBuffer(void* block) { std::free(block); }
