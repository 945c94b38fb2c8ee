// MimeHeader.cpp: the field list: parsing a header block, lookups by name, rendering in MIME and
// HTTP form, and collecting the cookies of Set-Cookie fields.
#include "http/MimeHeader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "charset/Charset.h"
#include "charset/CharsetNames.h"
#include "charset/EncodingConvert.h"
#include "charset/UnicodeCodecs.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/TextHelpers.h"
#include "http/Cookie.h"
#include "http/HeaderText.h"
#include "http/MimeField.h"
#include "platform/CodePages.h"

namespace {

constexpr int kUtf8 = 65001;
constexpr int kMaxCharsetName = 64;

bool convertsToUtf8(int codePage, const StringBuffer& text) {
    DataBuffer ignored;
    EncodingConvert convert;
    return convert.convert(codePage, kUtf8, reinterpret_cast<const unsigned char*>(text.getString()), text.getSize(),
                           ignored);
}

// Raw 8-bit header text is read in the detected charset only when that charset reads plain
// ASCII as itself: an encoded word may name UTF-16 or an EBCDIC page, which would turn the
// field's name and colon into other characters, and the field would be lost.
bool readsFieldNamesAsThemselves(int codePage) {
    static constexpr char kProbe[] = "Subject: Re";
    constexpr uint32_t kProbeLength = sizeof kProbe - 1;
    DataBuffer out;
    EncodingConvert convert;
    return convert.convert(codePage, kUtf8, reinterpret_cast<const unsigned char*>(kProbe), kProbeLength, out) &&
           out.getSize() == kProbeLength && std::memcmp(out.getData(), kProbe, kProbeLength) == 0;
}

// The charset named by the first encoded word that uses `marker` ("?Q?" or "?B?").
int codePageOfWord(const char* header, const char* marker) {
    const char* start = std::strstr(header, "=?");
    const char* end = start ? findNoCase(start + 2, marker) : nullptr;
    if (end == nullptr || end - (start + 2) > kMaxCharsetName) return 0;
    StringBuffer name(start + 2, static_cast<int>(end - (start + 2)), 0);
    return charsetNameToCodePage(name.getString());
}

bool isUtf8Text(const StringBuffer& text) {
    return isWellFormedUtf8(reinterpret_cast<const unsigned char*>(text.getString()),
                            static_cast<uint32_t>(text.getSize()));
}

bool holdsUtf8Pair(const StringBuffer& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.getString());
    for (int i = 0; i + 1 < text.getSize(); ++i) {
        if (bytes[i] == 0xC3 && bytes[i + 1] >= 0x80) return true;
    }
    return false;
}

}  // namespace

// The lines of a header block, kept as offsets into one text in which every line end is CR LF.
struct MimeHeader::Lines {
    StringBuffer text;
    std::array<int, MimeHeader::kMaxLines> begin{};
    std::array<int, MimeHeader::kMaxLines> length{};
    int count = 0;
    bool cut = false;  // the block went past a bound
};

// Splits at LF (CR LF or bare LF) up to the first empty line, or a line that starts with CR (the
// old CR LF CR end mark). A bare CR inside a line becomes a space (RFC 9112 section 2.2), so no
// line break survives into a value.
namespace {

void splitLines(const char* text, size_t available, bool moreFollows, MimeHeader::Lines& lines) {
    size_t pos = 0;
    while (pos < available) {
        const void* found = std::memchr(text + pos, '\n', available - pos);
        if (found == nullptr && moreFollows) {
            lines.cut = true;  // the line runs past the bound
            return;
        }
        size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : available;
        const size_t next = found ? end + 1 : available;
        if (end > pos && text[end - 1] == '\r') --end;
        if (end == pos || text[pos] == '\r') return;
        if (lines.count == MimeHeader::kMaxLines) {
            lines.cut = true;
            return;
        }
        lines.begin[lines.count] = lines.text.getSize();
        lines.length[lines.count] = static_cast<int>(end - pos);
        ++lines.count;
        lines.text.appendBytes(text + pos, static_cast<int>(end - pos));
        char* copied = lines.text.charPtrAt(lines.begin[lines.count - 1]);
        std::replace(copied, copied + (end - pos), '\r', ' ');
        lines.text.appendBytes("\r\n", 2);
        pos = next;
    }
    lines.cut = moreFollows;
}

}  // namespace

MimeHeader::MimeHeader() : m_codePage(0) {}

MimeHeader::~MimeHeader() { m_fields.deleteAllObjects(); }

void MimeHeader::clear() {
    m_fields.deleteAllObjects();
    m_codePage = 0;
}

MimeField* MimeHeader::fieldAt(int index) const { return static_cast<MimeField*>(m_fields.elementAt(index)); }

const MimeField* MimeHeader::getFieldAt(int index) const { return fieldAt(index); }

int MimeHeader::findField(const char* name) const {
    for (int i = 0; i < m_fields.getCount(); ++i) {
        if (fieldAt(i)->getNameBuffer().equalsIgnoreCase(name ? name : "")) return i;
    }
    return -1;
}

bool MimeHeader::parse(const char* text) { return parse(text, SIZE_MAX); }

bool MimeHeader::parse(const char* text, size_t length) {
    clear();
    if (text == nullptr) return false;
    // Look no further than the bound: a longer block is cut, and a body behind it never read.
    const size_t available = strnlen(text, std::min<size_t>(length, size_t(kMaxHeaderBytes) + 1));
    Lines lines;
    splitLines(text, std::min<size_t>(available, kMaxHeaderBytes), available > size_t(kMaxHeaderBytes), lines);
    detectCodePage(lines);
    collectFields(lines);
    return !lines.cut;
}

void MimeHeader::detectCodePage(const Lines& lines) {
    m_codePage = 0;
    const StringBuffer& header = lines.text;
    // Servers write non-ASCII text in a head (a Location, a Set-Cookie value) as raw UTF-8, and
    // text in any other charset is seldom valid UTF-8 by chance: a head whose 8-bit bytes all
    // form UTF-8 is read so. The guesses below are for the heads that are not.
    if (!header.is7bit() && isUtf8Text(header)) {
        m_codePage = kUtf8;
        return;
    }
    if (header.containsIgnoreCase("?Q?")) {
        m_codePage = codePageOfWord(header.getString(), "?Q?");
    } else if (header.containsIgnoreCase("?B?")) {
        m_codePage = codePageOfWord(header.getString(), "?B?");
    } else if (!header.is7bit()) {
        if (holdsUtf8Pair(header)) {
            m_codePage = kUtf8;
        } else if (convertsToUtf8(platform::ansiCodePage(), header)) {
            m_codePage = platform::ansiCodePage();
        } else if (convertsToUtf8(28591, header)) {
            m_codePage = 28591;
        } else if (convertsToUtf8(28592, header)) {
            m_codePage = 28592;
        }
    }
}

// Continuation lines join their field without the line break and the blank that started them;
// before an encoded word all the blanks go, since blanks between words are not part of the text.
void MimeHeader::collectFields(const Lines& lines) {
    StringBuffer fieldText;
    for (int i = 0; i < lines.count; ++i) {
        const char* line = lines.text.getString() + lines.begin[i];
        const int length = lines.length[i];
        if (length >= 5 && std::memcmp(line, "From ", 5) == 0) continue;
        if (line[0] != ' ' && line[0] != '\t') {
            finishField(fieldText);
            fieldText.clear();
            fieldText.appendBytes(line, length);
            continue;
        }
        // RFC 9112 section 5.2: a continuation with no field before it is dropped.
        if (fieldText.getSize() == 0) continue;
        int skip = 1;
        int blanks = skip;
        while (blanks < length && (line[blanks] == ' ' || line[blanks] == '\t')) ++blanks;
        if (blanks + 1 < length && line[blanks] == '=' && line[blanks + 1] == '?') skip = blanks;
        fieldText.appendBytes(line + skip, length - skip);
    }
    finishField(fieldText);
}

void MimeHeader::finishField(const StringBuffer& text) {
    if (text.getSize() == 0) return;
    StringBuffer utf8;
    if (!text.is7bit()) {
        DataBuffer converted;
        EncodingConvert convert;
        const int codePage =
            m_codePage != 0 && readsFieldNamesAsThemselves(m_codePage) ? m_codePage : platform::ansiCodePage();
        convert.convert(codePage, kUtf8, reinterpret_cast<const unsigned char*>(text.getString()), text.getSize(),
                        converted);
        utf8.appendBytes(converted.getData(), static_cast<int>(converted.getSize()));
    } else {
        utf8.appendBuffer(text);
    }
    auto* field = new (std::nothrow) MimeField();
    if (field == nullptr) return;
    if (!field->parseLine(utf8.getString())) {
        delete field;
        return;
    }
    // Only the last Content-Type of a header counts.
    if (field->getNameBuffer().equalsIgnoreCase("content-type")) {
        replaceField(field);
    } else {
        addField(field);
    }
}

bool MimeHeader::copyFrom(const MimeHeader& other) {
    if (&other == this) return true;
    clear();
    m_codePage = other.m_codePage;
    for (int i = 0; i < other.m_fields.getCount(); ++i) {
        if (!addField(other.fieldAt(i)->clone())) return false;
    }
    return true;
}

bool MimeHeader::addField(MimeField* field) {
    if (field == nullptr) return true;
    if (m_fields.append(field) != 0) return true;
    delete field;
    return false;
}

bool MimeHeader::hasField(const char* name) const { return findField(name) >= 0; }

bool MimeHeader::getField(const char* name, StringBuffer& out) const {
    const int index = findField(name);
    return index >= 0 && fieldAt(index)->appendValueTo(out);
}

bool MimeHeader::getFieldParam(const char* fieldName, const char* paramName, StringBuffer& out) const {
    out.clear();
    const int index = findField(fieldName);
    if (index < 0 || paramName == nullptr || paramName[0] == '\0') return false;
    const StringBuffer& value = fieldAt(index)->getValueBuffer();
    if (!value.containsIgnoreCase(paramName)) return false;
    ExtPtrArray pieces;
    value.split(pieces, ';', true, true);
    StringBuffer name;
    StringBuffer paramValue;
    bool found = false;
    for (int i = 0; i < pieces.getCount() && !found; ++i) {
        auto* piece = static_cast<StringBuffer*>(pieces.elementAt(i));
        if (!piece->containsChar('=')) continue;
        headertext::splitNameValue(*piece, name, paramValue);
        found = name.equalsIgnoreCase(paramName) && out.appendBuffer(paramValue);
    }
    pieces.deleteAllObjects();
    return found;
}

bool MimeHeader::replaceField(MimeField* field) {
    removeField(field->getName());
    StringBuffer value(field->getValueBuffer());
    headertext::trimBlanks(value);
    if (value.getSize() == 0) {
        delete field;
        return true;
    }
    return addField(field);
}

bool MimeHeader::setField(const char* name, const char* value) {
    auto* field = new (std::nothrow) MimeField();
    if (field == nullptr) return false;
    field->set(name, value);
    return replaceField(field);
}

bool MimeHeader::setFieldFrom(const MimeField& field) {
    MimeField* copy = field.clone();
    return copy != nullptr && replaceField(copy);
}

bool MimeHeader::setFieldVerbatim(const char* name, const char* value) {
    auto* field = new (std::nothrow) MimeField();
    if (field == nullptr) return false;
    if (!field->setVerbatim(name, value)) {
        delete field;
        return false;
    }
    return replaceField(field);
}

void MimeHeader::removeField(const char* name) {
    StringBuffer target(name ? name : "");  // `name` may belong to a field about to go
    for (int i = m_fields.getCount() - 1; i >= 0; --i) {
        if (fieldAt(i)->getNameBuffer().equalsIgnoreCase(target.getString())) delete m_fields.removeAt(i);
    }
}

bool MimeHeader::render(StringBuffer& out, const char* skipPrefix, const Charset& charset) const {
    Charset used(charset);
    if (charset.getCodePage() == 0 && m_codePage != 0) used.setByCodePage(m_codePage);
    StringBuffer text;
    bool complete = true;
    for (int i = 0; i < m_fields.getCount(); ++i) {
        const MimeField& field = *fieldAt(i);
        if (isSkipped(field, skipPrefix)) continue;
        if (field.render(text, used)) {
            text.appendBytes("\r\n", 2);
        } else {
            complete = false;  // left out rather than sent with a line break in it
        }
    }
    text.shorten(text.getSize() >= 2 ? 2 : 0);
    return out.appendBuffer(text) && complete;
}

bool MimeHeader::renderUnfolded(StringBuffer& out, const char* skipPrefix) const {
    StringBuffer text;
    for (int i = 0; i < m_fields.getCount(); ++i) {
        const MimeField& field = *fieldAt(i);
        if (isSkipped(field, skipPrefix)) continue;
        if (!field.renderUnfolded(text)) return false;
        text.appendBytes("\r\n", 2);
    }
    text.shorten(text.getSize() >= 2 ? 2 : 0);
    return out.appendBuffer(text);
}

bool MimeHeader::isSkipped(const MimeField& field, const char* skipPrefix) {
    return skipPrefix != nullptr && skipPrefix[0] != '\0' && headertext::beginsWithNoCase(field.getName(), skipPrefix);
}

void MimeHeader::getCookies(ExtPtrArray& out, const char* defaultDomain) const {
    for (int i = 0; i < m_fields.getCount(); ++i) {
        const MimeField& field = *fieldAt(i);
        const StringBuffer& name = field.getNameBuffer();
        int version;
        if (name.equalsIgnoreCase("Set-Cookie")) {
            version = 0;
        } else if (name.equalsIgnoreCase("Set-Cookie2")) {
            version = 1;
        } else {
            continue;
        }
        auto* cookie = new (std::nothrow) Cookie();
        if (cookie == nullptr) return;
        field.parseSetCookie(*cookie, version);
        if (!takeCookieDomain(*cookie, defaultDomain) || out.append(cookie) == 0) delete cookie;
    }
}

// RFC 6265 section 5.3 step 6: a cookie that named no Domain goes back to the exact host only.
bool MimeHeader::takeCookieDomain(Cookie& cookie, const char* defaultDomain) {
    StringBuffer domain(cookie.getDomain());
    headertext::trimBlanks(domain);
    if (domain.getSize() > 0) return true;
    if (defaultDomain == nullptr || defaultDomain[0] == '\0') return false;
    cookie.setDomain(defaultDomain);
    cookie.setHostOnly(true);
    return true;
}
