// RegistryFormat.h: the text form of the registry stand-in's file.
//
// The first line is "QuillmarkRegistry 1". Every key follows on a line of its own, its full path
// in brackets ("[CLSID\{...}\InprocServer32]"), parents before their subkeys, each followed by its
// values, one a line: "@=text" for the default value, "name=text" for the others. Names, path
// segments and values are UTF-8 with a few bytes written as %XX: '%' and every control character
// everywhere (so a value may hold line breaks), and in names and path segments also '=', '[',
// ']', '@' and '\'. A file that does not follow this form exactly is refused as a whole, so it
// is never rewritten with parts of it lost.
#pragma once
#include <string>
#include <string_view>

#include "platform/com/RegistryKey.h"

namespace platform {

std::string renderRegistry(const RegistryKey& root);
// Fills an empty `root` from `text`; an empty text is an empty registry. False on any flaw.
bool parseRegistry(std::string_view text, RegistryKey& root);

}  // namespace platform
