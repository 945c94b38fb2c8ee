// Guid.h: the 128-bit identifiers of classes, interfaces and type libraries.
//
// The text form is the registry's: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", where the first three
// groups are Data1, Data2 and Data3 as numbers and the last two groups are the eight bytes of
// Data4 in order. It is written in upper case and read in either case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;

namespace platform {

// The braced text form, 38 characters, upper-case hex.
std::string formatGuid(const GUID& guid);
// Reads exactly the braced form (hex digits in either case); false, `guid` untouched, otherwise.
bool parseGuid(std::string_view text, GUID& guid);

}  // namespace platform
