// HostResolver.cpp: the override table (locked, since tests may resolve from several threads)
// in front of getaddrinfo.
#include "platform/HostResolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/PosixSockets.h"

namespace platform {

namespace {

// Built on first call and shared by every function that reads or changes the table.
std::mutex& overrideLock() {
    static std::mutex lock;
    return lock;
}

// Keyed by the lowered host name; an empty optional marks a host that must fail.
std::map<std::string, std::optional<uint32_t>>& overrides() {
    static std::map<std::string, std::optional<uint32_t>> table;
    return table;
}

// Only A to Z are folded; other bytes, non-ASCII included, stay as they are, so "Example.COM" and
// "example.com" share one entry.
std::string lowerAscii(const char* text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// The table's answer for `host`, if it has one.
std::optional<HostLookup> findOverride(const char* host, uint32_t& address) {
    // The lock is held until the address is copied out, so a concurrent clear cannot invalidate
    // the entry being read.
    std::lock_guard<std::mutex> guard(overrideLock());
    auto entry = overrides().find(lowerAscii(host));
    if (entry == overrides().end()) return std::nullopt;
    // A marked host fails without asking the system; address is written only on found.
    if (!entry->second) return HostLookup::failed;
    address = *entry->second;
    return HostLookup::found;
}

// Asks for IPv4 stream addresses and takes the first AF_INET answer; noAddress means getaddrinfo
// succeeded but gave no usable answer, and address is then left untouched.
HostLookup askSystem(const char* host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &answers) != 0) return HostLookup::failed;
    HostLookup result = HostLookup::noAddress;
    for (addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
        if (answer->ai_family != AF_INET || answer->ai_addr == nullptr) continue;
        address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
        result = HostLookup::found;
        break;
    }
    ::freeaddrinfo(answers);
    return result;
}

}  // namespace

HostLookup lookupIpv4(const char* host, uint32_t& address) {
    if (host == nullptr || *host == '\0') return HostLookup::failed;
    // The table wins over the system for any host it holds.
    if (std::optional<HostLookup> fixed = findOverride(host, address)) return *fixed;
    return askSystem(host, address);
}

bool setHostOverride(const char* host, const char* address) {
    if (host == nullptr || address == nullptr) return false;
    uint32_t parsed = parseDottedIpv4(address);
    // A text that parseDottedIpv4 gives as 0xFFFFFFFF is refused and the table stays unchanged.
    if (parsed == 0xFFFFFFFFu) return false;
    std::lock_guard<std::mutex> guard(overrideLock());
    // Replaces any earlier entry for the host, an unresolvable mark included.
    overrides()[lowerAscii(host)] = parsed;
    return true;
}

void setHostUnresolvable(const char* host) {
    if (host == nullptr) return;
    std::lock_guard<std::mutex> guard(overrideLock());
    // Overwrites an address set earlier for the same host.
    overrides()[lowerAscii(host)] = std::nullopt;
}

void clearHostOverrides() {
    std::lock_guard<std::mutex> guard(overrideLock());
    overrides().clear();
}

}  // namespace platform
