// BareAmpersands.cpp: the writer's list of reference names it keeps, and the two rules.
#include "markup/BareAmpersands.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Sorted in byte order for binary search; case as the names stand.
constexpr std::string_view kKeptReferenceNames[] = {
    "AElig", "Aacute", "Acirc", "Aelig", "Agrave", "Aring", "Atilde", "Auml", "Ccedil", "Cedil", "Cent",
    "Copy", "Curren", "ETH", "Eacute", "Ecirc", "Egrave", "Eth", "Euml", "Iacute", "Icirc", "Iexcl",
    "Igrave", "Iquest", "Iuml", "OElig", "Oacute", "Ocirc", "Oelig", "Ograve", "Ordf", "Ordm", "Oslash",
    "Otilde", "Ouml", "THORN", "Thorn", "Uacute", "Ucirc", "Ugrave", "Uml", "Utilde", "Uuml", "Yacute",
    "Yen", "Yuml", "aElig", "aacute", "acirc", "acute", "aelig", "agrave", "amp", "apos", "aring",
    "atilde", "auml", "brkbar", "bull", "ccedil", "cedil", "cent", "copy", "curren", "deg", "diviee",
    "eTH", "eacute", "ecirc", "egrave", "eth", "euml", "frac12", "frac14", "frac34", "gt", "hibar",
    "iacute", "icirc", "iexcl", "igrave", "iquest", "iuml", "lt", "micro", "middot", "nbsp", "not",
    "ntilde", "oElig", "oacute", "ocirc", "oelig", "ograve", "ordf", "ordm", "oslash", "otilde", "ouml",
    "para", "plusmn", "pound", "quot", "raquo", "reg", "sect", "shy", "sup1", "sup2", "sup3", "szlig",
    "tHORN", "thorn", "uacute", "ucirc", "ugrave", "uml", "utilde", "uuml", "yacute", "yen", "yuml",
};
constexpr size_t kLongestKeptName = 6;
constexpr std::string_view kAmp = "amp;";

// Whether `name` starts with a kept name followed by ';'.
bool startsKeptName(const char* name, const char* end) {
    const size_t room = std::min(size_t(end - name), kLongestKeptName + 1);
    const void* semicolon = std::memchr(name, ';', room);
    if (semicolon == nullptr) return false;
    const std::string_view candidate(name, size_t(static_cast<const char*>(semicolon) - name));
    return std::binary_search(std::begin(kKeptReferenceNames), std::end(kKeptReferenceNames), candidate);
}

}  // namespace

bool BareAmpersands::keptInContent(const char* next, const char* end) {
    if (next >= end) return false;
    return *next == '#' || startsKeptName(next, end);
}

bool BareAmpersands::keptInAttribute(const char* next, const char* end) {
    while (size_t(end - next) >= kAmp.size() && std::string_view(next, kAmp.size()) == kAmp) next += kAmp.size();
    return next < end && *next == '#';
}
