// HostResolver.h: host name to IPv4 address, with a table of fixed answers that tests fill.
//
// The TCP client resolves names here. A name in the override table answers from the table
// without asking the system, so tests can give names to servers on 127.0.0.x and exercise the
// name paths (SNI, certificate host names) without DNS. Everything else goes to getaddrinfo for
// IPv4 stream addresses; the first address answered is the one used.
#pragma once
#include <cstdint>

namespace platform {

enum class HostLookup {
    found,      // `address` holds the first IPv4 address, in network order
    noAddress,  // the name is known but has no IPv4 address
    failed,     // the name did not resolve
};

HostLookup lookupIpv4(const char* host, uint32_t& address);

// `host` (compared without regard to ASCII case) answers with the dotted `address`. False when
// the address text is not a dotted IPv4 address.
bool setHostOverride(const char* host, const char* address);
// `host` fails to resolve without the system being asked.
void setHostUnresolvable(const char* host);
void clearHostOverrides();

}  // namespace platform
