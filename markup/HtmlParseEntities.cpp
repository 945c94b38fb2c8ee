// HtmlParseEntities.cpp: decoding named entities in HTML text pieces to a code page.
//
// The decoder's table holds 110 names, each standing for one Windows-1252 byte that is then
// converted to the caller's code page. For the names HTML 4 defines, the character comes from
// the HTML 4 table of CharacterReferences, so there is one list of those characters; only the
// table's own spellings (Aelig, aElig, diviee) and the three spaces it reads as a plain blank
// carry their byte here.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "markup/CharacterReferences.h"
#include "markup/HtmlParse.h"

namespace {

constexpr int kWindows1252 = 1252;
constexpr int kUtf16Le = 1200;
// A name and its ';' fit in the seven bytes after the '&' ("thinsp;").
constexpr size_t kLongestReference = 7;

struct EntityName {
    std::string_view name;
    unsigned char byte;  // 0: the Windows-1252 form of the HTML 4 character of that name
};

// Sorted in byte order for binary search.
constexpr EntityName kEntityNames[] = {
    {"AElig", 0}, {"Aacute", 0}, {"Acirc", 0}, {"Aelig", 0xC6}, {"Agrave", 0}, {"Aring", 0}, {"Atilde", 0},
    {"Auml", 0}, {"Ccedil", 0}, {"Dagger", 0}, {"ETH", 0}, {"Eacute", 0}, {"Ecirc", 0}, {"Egrave", 0},
    {"Euml", 0}, {"Iacute", 0}, {"Icirc", 0}, {"Igrave", 0}, {"Iuml", 0}, {"Ntilde", 0}, {"OElig", 0},
    {"Oacute", 0}, {"Ocirc", 0}, {"Ograve", 0}, {"Oslash", 0}, {"Otilde", 0}, {"Ouml", 0}, {"THORN", 0},
    {"Uacute", 0}, {"Ucirc", 0}, {"Ugrave", 0}, {"Uuml", 0}, {"Yacute", 0}, {"Yuml", 0}, {"aElig", 0xE6},
    {"aacute", 0}, {"acirc", 0}, {"acute", 0}, {"aelig", 0}, {"agrave", 0}, {"aring", 0}, {"atilde", 0},
    {"auml", 0}, {"ccedil", 0}, {"cedil", 0}, {"cent", 0}, {"circ", 0}, {"copy", 0}, {"curren", 0},
    {"dagger", 0}, {"deg", 0}, {"diviee", 0xF7}, {"eacute", 0}, {"ecirc", 0}, {"egrave", 0}, {"emsp", ' '},
    {"ensp", ' '}, {"eth", 0}, {"euml", 0}, {"euro", 0}, {"frac12", 0}, {"frac14", 0}, {"frac34", 0},
    {"iacute", 0}, {"icirc", 0}, {"iexcl", 0}, {"igrave", 0}, {"iquest", 0}, {"iuml", 0}, {"macr", 0},
    {"mdash", 0}, {"micro", 0}, {"middot", 0}, {"ndash", 0}, {"not", 0}, {"ntilde", 0}, {"oacute", 0},
    {"ocirc", 0}, {"oelig", 0}, {"ograve", 0}, {"ordf", 0}, {"ordm", 0}, {"oslash", 0}, {"otilde", 0},
    {"ouml", 0}, {"para", 0}, {"plusmn", 0}, {"pound", 0}, {"raquo", 0}, {"rdquo", 0}, {"reg", 0},
    {"sect", 0}, {"shy", 0}, {"sup1", 0}, {"sup2", 0}, {"sup3", 0}, {"szlig", 0}, {"thinsp", ' '},
    {"thorn", 0}, {"tilde", 0}, {"times", 0}, {"trade", 0}, {"uacute", 0}, {"ucirc", 0}, {"ugrave", 0},
    {"uml", 0}, {"uuml", 0}, {"yacute", 0}, {"yen", 0}, {"yuml", 0},
};
constexpr size_t kEntityCount = std::size(kEntityNames);

// The Windows-1252 byte of an HTML 4 character; 0 when that page has none.
unsigned char windows1252ByteOf(uint32_t codePoint) {
    if (codePoint >= 0xA0 && codePoint <= 0xFF) return static_cast<unsigned char>(codePoint);
    if (codePoint == 0 || codePoint > 0xFFFF) return 0;
    const unsigned char unit[2] = {static_cast<unsigned char>(codePoint & 0xFF), static_cast<unsigned char>(codePoint >> 8)};
    DataBuffer out;
    EncodingConvert convert;
    if (!convert.convert(kUtf16Le, kWindows1252, unit, 2, out) || out.getSize() != 1) return 0;
    return out.getData()[0];
}

// Each entry's byte, worked out once.
const std::array<unsigned char, kEntityCount>& entityBytes() {
    static const std::array<unsigned char, kEntityCount> bytes = [] {
        std::array<unsigned char, kEntityCount> built{};
        for (size_t i = 0; i < kEntityCount; ++i) {
            const EntityName& entry = kEntityNames[i];
            built[i] = entry.byte != 0 ? entry.byte
                                       : windows1252ByteOf(CharacterReferences::codePointOfName(entry.name.data(),
                                                                                                entry.name.size()));
        }
        return built;
    }();
    return bytes;
}

// The byte of the entity whose name and ';' follow the '&' at `amp`; 0 when there is none. `used`
// receives the length of the reference with its '&'.
unsigned char lookUpReference(const char* amp, const char* end, size_t& used) {
    const char* name = amp + 1;
    const size_t room = std::min(size_t(end - name), kLongestReference);
    const void* semicolon = std::memchr(name, ';', room);
    if (semicolon == nullptr) return 0;
    const std::string_view candidate(name, size_t(static_cast<const char*>(semicolon) - name));
    const EntityName* found = std::lower_bound(std::begin(kEntityNames), std::end(kEntityNames), candidate,
                                               [](const EntityName& entry, std::string_view key) { return entry.name < key; });
    if (found == std::end(kEntityNames) || found->name != candidate) return 0;
    used = candidate.size() + 2;
    return entityBytes()[size_t(found - kEntityNames)];
}

void flushBatch(HtmlParse::EntityBatch& batch, StringBuffer& result) {
    result.appendBytes(batch.bytes, batch.count);
    batch.count = 0;
}

void addToBatch(char byte, HtmlParse::EntityBatch& batch, StringBuffer& result) {
    if (batch.count == HtmlParse::EntityBatch::kSize) flushBatch(batch, result);
    batch.bytes[batch.count++] = byte;
}

}  // namespace

bool HtmlParse::appendEntityChar(unsigned char character, int codePage, EntityBatch& batch, StringBuffer& result,
                                 bool& flag) {
    if (codePage == kWindows1252) {
        addToBatch(static_cast<char>(character), batch, result);
        return true;
    }
    DataBuffer converted;
    EncodingConvert convert;
    if (!convert.convert(kWindows1252, codePage, &character, 1, converted) || converted.getSize() == 0) {
        flag = true;
        return false;
    }
    flushBatch(batch, result);
    result.appendBytes(converted.getData(), int(converted.getSize()));
    return true;
}

void HtmlParse::decodeEntities(StringBuffer& text, int codePage, bool& flag) {
    const char* const start = text.getString();
    const char* const end = start + text.getSize();
    StringBuffer result;
    EntityBatch batch;
    bool replaced = false;
    for (const char* at = start; at < end; ++at) {
        if (*at == '&') {
            if (at + 1 < end && at[1] == '#') {
                flag = true;  // the reference stays as written
            } else {
                size_t used = 0;
                const unsigned char byte = lookUpReference(at, end, used);
                if (byte != 0 && appendEntityChar(byte, codePage, batch, result, flag)) {
                    replaced = true;
                    at += used - 1;
                    continue;
                }
            }
        }
        addToBatch(*at, batch, result);
    }
    if (!replaced) return;
    flushBatch(batch, result);
    text.setBuffer(result);
}

void HtmlParse::decodeText(StringBuffer& text, int codePage, bool& flag) {
    flag = false;
    text.replaceAll("&nbsp;", " ");
    if (text.containsChar('&')) decodeEntities(text, codePage, flag);
}
