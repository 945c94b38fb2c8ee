// Guid.cpp: the braced text form of a GUID, written and read.
#include "platform/com/Guid.h"

#include <cstdio>

namespace platform {

namespace {

constexpr size_t kTextLength = 38;
// Where the four dashes sit in the braced text.
constexpr size_t kDashes[] = {9, 14, 19, 24};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `digits` hex digits from `text` at `at`, as a number; false on any other character.
bool readHex(std::string_view text, size_t at, int digits, uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = hexValue(text[at + i]);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

bool hasFrame(std::string_view text) {
    if (text.size() != kTextLength || text.front() != '{' || text.back() != '}') return false;
    for (size_t dash : kDashes) {
        if (text[dash] != '-') return false;
    }
    return true;
}

}  // namespace

std::string formatGuid(const GUID& guid) {
    char text[kTextLength + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                  guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

bool parseGuid(std::string_view text, GUID& guid) {
    if (!hasFrame(text)) return false;
    GUID parsed{};
    uint32_t part = 0;
    if (!readHex(text, 1, 8, parsed.Data1)) return false;
    if (!readHex(text, 10, 4, part)) return false;
    parsed.Data2 = static_cast<uint16_t>(part);
    if (!readHex(text, 15, 4, part)) return false;
    parsed.Data3 = static_cast<uint16_t>(part);
    // Data4: two bytes before the last dash, six after it.
    const size_t byteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, byteAt[i], 2, part)) return false;
        parsed.Data4[i] = static_cast<uint8_t>(part);
    }
    guid = parsed;
    return true;
}

}  // namespace platform
