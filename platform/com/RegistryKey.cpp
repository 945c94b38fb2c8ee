// RegistryKey.cpp: case-blind ordering of names and subkey lookup.
#include "platform/com/RegistryKey.h"

#include <algorithm>

namespace platform {

namespace {

// Orders names by comparing them byte by byte after folding only ASCII 'A'..'Z' to lower case,
// leaving other bytes, UTF-8 included, as they are. The comparator is transparent, so the maps of
// RegistryKey can be searched with a string_view without building a string. findOrAdd inserts a
// new empty subkey only when no case-blind match exists, so a key keeps the spelling it was first
// given.
unsigned char foldAscii(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

bool AsciiCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return foldAscii(x) < foldAscii(y); });
}

RegistryKey* RegistryKey::find(std::string_view name) const {
    auto found = subkeys.find(name);
    return found == subkeys.end() ? nullptr : found->second.get();
}

RegistryKey& RegistryKey::findOrAdd(std::string_view name) {
    auto found = subkeys.find(name);
    if (found != subkeys.end()) return *found->second;
    auto& slot = subkeys[std::string(name)];
    slot = std::make_unique<RegistryKey>();
    return *slot;
}

}  // namespace platform
