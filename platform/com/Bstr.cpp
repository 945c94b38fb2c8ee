// Bstr.cpp: BSTRs laid out as [4-byte byte length][units][zero unit], from malloc.
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps (count + 1) * 2 + 4 inside 32 bits and lets count * 2 fit the prefix: at count = kMaxUnits
// the prefix holds 4294967286.
constexpr uint32_t kMaxUnits = (UINT32_MAX - 8) / 2;

uint32_t* prefixOf(BSTR text) { return reinterpret_cast<uint32_t*>(text) - 1; }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t count) {
    if (count > kMaxUnits) return nullptr;
    size_t bytes = sizeof(uint32_t) + (size_t(count) + 1) * sizeof(OLECHAR);
    // calloc zeroes the block, which writes the terminator and, when text is null, the units as
    // well.
    auto* block = static_cast<uint32_t*>(std::calloc(1, bytes));
    if (block == nullptr) return nullptr;
    // The prefix holds bytes: 5 units store 10.
    block[0] = count * sizeof(OLECHAR);
    BSTR units = reinterpret_cast<BSTR>(block + 1);
    if (text != nullptr && count > 0) std::memcpy(units, text, count * sizeof(OLECHAR));
    return units;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    uint32_t count = 0;
    while (text[count] != 0 && count <= kMaxUnits) ++count;
    return SysAllocStringLen(text, count);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(prefixOf(text));
}

uint32_t SysStringByteLen(BSTR text) { return text ? *prefixOf(text) : 0; }

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
