// RegistryKey.h: one key of the registry stand-in: its values and its subkeys.
//
// Key and value names compare without regard to ASCII letter case, as the system registry's
// do, and keep the spelling they were first given. The default value has the empty name.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct AsciiCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct RegistryKey {
    std::map<std::string, std::string, AsciiCaseLess> values;
    std::map<std::string, std::unique_ptr<RegistryKey>, AsciiCaseLess> subkeys;

    // The subkey `name`, or null.
    RegistryKey* find(std::string_view name) const;
    // The subkey `name`, made empty when missing.
    RegistryKey& findOrAdd(std::string_view name);
};

}  // namespace platform
