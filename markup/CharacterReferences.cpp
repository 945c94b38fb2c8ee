// CharacterReferences.cpp: the HTML 4 entity table and the one-pass decoder.
#include "markup/CharacterReferences.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

// One row of the entity table: the name without '&' and ';', and the code point it decodes to. No
// row has code point 0, so codePointOfName can use 0 to mean that the name was not found.
struct NamedReference {
    const char* name;
    uint32_t codePoint;
};

// The 252 entities of HTML 4.01 and "apos", sorted by name (byte order) for binary search.
constexpr NamedReference kNames[] = {
    {"AElig", 0xC6}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Agrave", 0xC0}, {"Alpha", 0x391}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Beta", 0x392}, {"Ccedil", 0xC7}, {"Chi", 0x3A7}, {"Dagger", 0x2021},
    {"Delta", 0x394}, {"ETH", 0xD0}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Egrave", 0xC8}, {"Epsilon", 0x395},
    {"Eta", 0x397}, {"Euml", 0xCB}, {"Gamma", 0x393}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Igrave", 0xCC},
    {"Iota", 0x399}, {"Iuml", 0xCF}, {"Kappa", 0x39A}, {"Lambda", 0x39B}, {"Mu", 0x39C}, {"Ntilde", 0xD1},
    {"Nu", 0x39D}, {"OElig", 0x152}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Ograve", 0xD2}, {"Omega", 0x3A9},
    {"Omicron", 0x39F}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"Phi", 0x3A6}, {"Pi", 0x3A0},
    {"Prime", 0x2033}, {"Psi", 0x3A8}, {"Rho", 0x3A1}, {"Scaron", 0x160}, {"Sigma", 0x3A3}, {"THORN", 0xDE},
    {"Tau", 0x3A4}, {"Theta", 0x398}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Ugrave", 0xD9}, {"Upsilon", 0x3A5},
    {"Uuml", 0xDC}, {"Xi", 0x39E}, {"Yacute", 0xDD}, {"Yuml", 0x178}, {"Zeta", 0x396}, {"aacute", 0xE1},
    {"acirc", 0xE2}, {"acute", 0xB4}, {"aelig", 0xE6}, {"agrave", 0xE0}, {"alefsym", 0x2135}, {"alpha", 0x3B1},
    {"amp", 0x26}, {"and", 0x2227}, {"ang", 0x2220}, {"apos", 0x27}, {"aring", 0xE5}, {"asymp", 0x2248},
    {"atilde", 0xE3}, {"auml", 0xE4}, {"bdquo", 0x201E}, {"beta", 0x3B2}, {"brvbar", 0xA6}, {"bull", 0x2022},
    {"cap", 0x2229}, {"ccedil", 0xE7}, {"cedil", 0xB8}, {"cent", 0xA2}, {"chi", 0x3C7}, {"circ", 0x2C6},
    {"clubs", 0x2663}, {"cong", 0x2245}, {"copy", 0xA9}, {"crarr", 0x21B5}, {"cup", 0x222A}, {"curren", 0xA4},
    {"dArr", 0x21D3}, {"dagger", 0x2020}, {"darr", 0x2193}, {"deg", 0xB0}, {"delta", 0x3B4}, {"diams", 0x2666},
    {"divide", 0xF7}, {"eacute", 0xE9}, {"ecirc", 0xEA}, {"egrave", 0xE8}, {"empty", 0x2205}, {"emsp", 0x2003},
    {"ensp", 0x2002}, {"epsilon", 0x3B5}, {"equiv", 0x2261}, {"eta", 0x3B7}, {"eth", 0xF0}, {"euml", 0xEB},
    {"euro", 0x20AC}, {"exist", 0x2203}, {"fnof", 0x192}, {"forall", 0x2200}, {"frac12", 0xBD}, {"frac14", 0xBC},
    {"frac34", 0xBE}, {"frasl", 0x2044}, {"gamma", 0x3B3}, {"ge", 0x2265}, {"gt", 0x3E}, {"hArr", 0x21D4},
    {"harr", 0x2194}, {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iexcl", 0xA1},
    {"igrave", 0xEC}, {"image", 0x2111}, {"infin", 0x221E}, {"int", 0x222B}, {"iota", 0x3B9}, {"iquest", 0xBF},
    {"isin", 0x2208}, {"iuml", 0xEF}, {"kappa", 0x3BA}, {"lArr", 0x21D0}, {"lambda", 0x3BB}, {"lang", 0x2329},
    {"laquo", 0xAB}, {"larr", 0x2190}, {"lceil", 0x2308}, {"ldquo", 0x201C}, {"le", 0x2264}, {"lfloor", 0x230A},
    {"lowast", 0x2217}, {"loz", 0x25CA}, {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x3C},
    {"macr", 0xAF}, {"mdash", 0x2014}, {"micro", 0xB5}, {"middot", 0xB7}, {"minus", 0x2212}, {"mu", 0x3BC},
    {"nabla", 0x2207}, {"nbsp", 0xA0}, {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B}, {"not", 0xAC},
    {"notin", 0x2209}, {"nsub", 0x2284}, {"ntilde", 0xF1}, {"nu", 0x3BD}, {"oacute", 0xF3}, {"ocirc", 0xF4},
    {"oelig", 0x153}, {"ograve", 0xF2}, {"oline", 0x203E}, {"omega", 0x3C9}, {"omicron", 0x3BF}, {"oplus", 0x2295},
    {"or", 0x2228}, {"ordf", 0xAA}, {"ordm", 0xBA}, {"oslash", 0xF8}, {"otilde", 0xF5}, {"otimes", 0x2297},
    {"ouml", 0xF6}, {"para", 0xB6}, {"part", 0x2202}, {"permil", 0x2030}, {"perp", 0x22A5}, {"phi", 0x3C6},
    {"pi", 0x3C0}, {"piv", 0x3D6}, {"plusmn", 0xB1}, {"pound", 0xA3}, {"prime", 0x2032}, {"prod", 0x220F},
    {"prop", 0x221D}, {"psi", 0x3C8}, {"quot", 0x22}, {"rArr", 0x21D2}, {"radic", 0x221A}, {"rang", 0x232A},
    {"raquo", 0xBB}, {"rarr", 0x2192}, {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C}, {"reg", 0xAE},
    {"rfloor", 0x230B}, {"rho", 0x3C1}, {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A},
    {"scaron", 0x161}, {"sdot", 0x22C5}, {"sect", 0xA7}, {"shy", 0xAD}, {"sigma", 0x3C3}, {"sigmaf", 0x3C2},
    {"sim", 0x223C}, {"spades", 0x2660}, {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211}, {"sup", 0x2283},
    {"sup1", 0xB9}, {"sup2", 0xB2}, {"sup3", 0xB3}, {"supe", 0x2287}, {"szlig", 0xDF}, {"tau", 0x3C4},
    {"there4", 0x2234}, {"theta", 0x3B8}, {"thetasym", 0x3D1}, {"thinsp", 0x2009}, {"thorn", 0xFE},
    {"tilde", 0x2DC}, {"times", 0xD7}, {"trade", 0x2122}, {"uArr", 0x21D1}, {"uacute", 0xFA}, {"uarr", 0x2191},
    {"ucirc", 0xFB}, {"ugrave", 0xF9}, {"uml", 0xA8}, {"upsih", 0x3D2}, {"upsilon", 0x3C5}, {"uuml", 0xFC},
    {"weierp", 0x2118}, {"xi", 0x3BE}, {"yacute", 0xFD}, {"yen", 0xA5}, {"yuml", 0xFF}, {"zeta", 0x3B6},
    {"zwj", 0x200D}, {"zwnj", 0x200C},
};

// What references that name no usable character decode to.
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
// Code page numbers handed to EncodingConvert. The C1 table is converted from windows-1252 into
// UTF-16LE, where one character of the Basic Multilingual Plane takes exactly two bytes, low byte
// first.
constexpr int kWindows1252 = 1252;
constexpr int kUtf16Le = 1200;
// The C1 range, whose numbers references use for the windows-1252 characters of those bytes.
constexpr uint32_t kFirstC1 = 0x80;
constexpr uint32_t kLastC1 = 0x9F;
// No name in the table is longer; a longer run cannot be a reference.
constexpr size_t kLongestName = 8;

// Entity names are made only of ASCII letters and digits ("frac12", "sup1"), so this test ends the
// run that readNamed measures. It does not depend on the locale.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The value of one digit, or -1 to end the run. Hex digits accept both letter cases; decimal
// accepts only '0' to '9'.
int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point as UTF-8 in 1 to 4 bytes. Every value comes from codePointOfNumber or the
// table, so none is past U+10FFFF or a surrogate. For U+00E9: 0xE9 >> 6 = 3 gives 0xC3, and 0xE9 &
// 0x3F = 0x29 gives 0xA9.
void appendUtf8(uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The characters of the bytes 0x80-0x9F in the windows-1252 table that page text is read with, so
// that a reference and the byte it names give the same character; U+FFFD where the table has none.
const std::array<uint32_t, kLastC1 - kFirstC1 + 1>& windows1252OfC1() {
    // Built once, on first use, by a function-local static, whose initialization C++ runs only
    // once even across threads.
    static const std::array<uint32_t, kLastC1 - kFirstC1 + 1> characters = [] {
        std::array<uint32_t, kLastC1 - kFirstC1 + 1> built{};
        for (uint32_t value = kFirstC1; value <= kLastC1; ++value) {
            const unsigned char byte = static_cast<unsigned char>(value);
            DataBuffer unit;
            // Each byte is converted alone. A two-byte result is one UTF-16LE unit, read low byte
            // first; anything else (a failed conversion, no output, four bytes) leaves U+FFFD.
            const bool whole = EncodingConvert().convert(kWindows1252, kUtf16Le, &byte, 1, unit);
            const unsigned char* at = unit.getData();
            built[value - kFirstC1] = whole && unit.getSize() == 2 ? uint32_t(at[0] | at[1] << 8) : kReplacement;
        }
        return built;
    }();
    return characters;
}

// A numeric reference starting after "&#": its length up to and with ';' (0 when there is
// none) and its character. Digits past the largest code point are still read, so a long run
// cannot overflow the value.
size_t readNumeric(std::string_view rest, uint32_t& codePoint) {
    // A leading 'x' or 'X' switches to hex digits, and the digits must start after it, so "&#x;"
    // has none.
    bool hex = !rest.empty() && (rest[0] == 'x' || rest[0] == 'X');
    size_t at = hex ? 1 : 0;
    size_t firstDigit = at;
    uint64_t value = 0;
    for (int digit; at < rest.size() && (digit = digitValue(rest[at], hex)) >= 0; ++at) {
        // The clamp keeps the value at most 0x110000, one past the last code point. Then value *
        // 16 + 15 cannot overflow 64 bits however many digits follow, and a clamped value later
        // maps to U+FFFD.
        value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(digit), kLastCodePoint + 1);
    }
    // The length counts from after '#', so for "x41;" it is 4 and the value is 0x41; decodeInPlace
    // adds the '#'. It is 0 when there are no digits, when the digits run to the end of the text,
    // or when they end in anything but ';'.
    if (at == firstDigit || at >= rest.size() || rest[at] != ';') return 0;
    codePoint = CharacterReferences::codePointOfNumber(value);
    return at + 1;
}

// A named reference starting after "&": its length with ';' (0 when it is not one).
size_t readNamed(std::string_view rest, uint32_t& codePoint) {
    size_t length = 0;
    while (length < rest.size() && length <= kLongestName && isAsciiAlnum(rest[length])) ++length;
    if (length == 0 || length > kLongestName || length >= rest.size() || rest[length] != ';') return 0;
    codePoint = CharacterReferences::codePointOfName(rest.data(), length);
    // A well-formed but unknown name such as "foo;" gives 0, just like a malformed one, so the '&'
    // is kept.
    return codePoint != 0 ? length + 1 : 0;
}

}  // namespace

// Binary search over kNames. The table must stay sorted in the byte order that string_view
// compares by, with all capitals before small letters ("Eacute" before "eacute"). lower_bound
// finds the first entry not below the name, and only an exact match counts.
uint32_t CharacterReferences::codePointOfName(const char* name, size_t length) {
    std::string_view wanted(name, length);
    const NamedReference* end = kNames + sizeof kNames / sizeof kNames[0];
    const NamedReference* found = std::lower_bound(
        kNames, end, wanted,
        [](const NamedReference& entry, std::string_view key) { return std::string_view(entry.name) < key; });
    return found != end && found->name == wanted ? found->codePoint : 0;
}

uint32_t CharacterReferences::codePointOfNumber(uint64_t value) {
    // The C1 range is checked first, so 146 (0x92) reads table entry 146 - 128 = 18 instead of
    // becoming U+0092.
    if (value >= kFirstC1 && value <= kLastC1) return windows1252OfC1()[value - kFirstC1];
    // 0, values past U+10FFFF (among them those that readNumeric clamped to 0x110000) and the
    // UTF-16 surrogates D800 to DFFF are not characters that can be encoded, so they become
    // U+FFFD.
    const bool unusable = value == 0 || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF);
    return unusable ? kReplacement : static_cast<uint32_t>(value);
}

void CharacterReferences::decodeInPlace(StringBuffer& text) {
    std::string_view input(text.getString(), static_cast<size_t>(text.getSize()));
    // Text with no '&' is left untouched and is never copied.
    if (input.find('&') == std::string_view::npos) return;
    std::string out;
    out.reserve(input.size());
    size_t at = 0;
    while (at < input.size()) {
        size_t amp = input.find('&', at);
        if (amp == std::string_view::npos) amp = input.size();
        // Plain text up to the next '&' is copied unchanged.
        out.append(input.substr(at, amp - at));
        if (amp == input.size()) break;
        std::string_view rest = input.substr(amp + 1);
        uint32_t codePoint = 0;
        // After "&#" the numeric reader gets the text past '#'; otherwise the named reader gets
        // the text past '&'.
        size_t used =
            !rest.empty() && rest[0] == '#' ? readNumeric(rest.substr(1), codePoint) : readNamed(rest, codePoint);
        // Not a reference: the '&' is kept and scanning resumes right after it, so in "&&amp;" the
        // second '&' still starts a reference.
        if (used == 0) {
            out += '&';
            at = amp + 1;
            continue;
        }
        // The numeric reader's length leaves out the '#', which must be skipped too: "&#x41;"
        // takes 1 + 1 + 4 = 6 bytes.
        if (rest[0] == '#') ++used;
        appendUtf8(codePoint, out);
        // Scanning resumes in the input after the ';', so the characters just decoded are never
        // scanned again.
        at = amp + 1 + used;
    }
    // The buffer is replaced only after the whole text is decoded, because `input` views the
    // buffer's bytes until then.
    text.clear();
    text.appendBytes(out.data(), static_cast<int>(out.size()));
}
