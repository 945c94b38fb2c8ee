// PercentEncoding.h: text percent-encoded for a query string, for tests that hand a peer a header
// value or URL to send back. Letters, digits, '-', '.' and '_' stay; every other byte is %XX.
#pragma once
#include <cctype>
#include <string>

namespace testsupport {

inline std::string percentEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace testsupport
