// MimeField.cpp: one header field: setting, parsing a line, the wire checks, rendering and
// reading a Set-Cookie value. The charset encoding of rendered values is in
// HeaderValueEncoding.cpp.
#include "http/MimeField.h"

#include <climits>
#include <cstring>
#include <new>

#include "charset/Charset.h"
#include "charset/ContentCoding.h"
#include "http/Cookie.h"
#include "http/HeaderText.h"

namespace {

bool isKnownName(const StringBuffer& name) {
    return name.equalsIgnoreCase("user-agent") || name.equalsIgnoreCase("accept") ||
           name.equalsIgnoreCase("accept-charset");
}

// An optional '-' and at least one digit, nothing else; large values saturate rather than wrap.
bool readDecimal(const StringBuffer& text, long long& number) {
    const char* digits = text.getString();
    const int size = text.getSize();
    const bool negative = size > 0 && digits[0] == '-';
    int i = negative ? 1 : 0;
    if (i == size) return false;
    long long value = 0;
    for (; i < size; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        if (value < LLONG_MAX / 10) value = value * 10 + (digits[i] - '0');
    }
    number = negative ? -value : value;
    return true;
}

// Attributes of today's cookies (RFC 6265bis) that the jar has no use for, with or without a
// value. They are never cookie names: taken for pairs, they would go back to the server as
// cookies it never set.
bool isUnusedCookieAttribute(const StringBuffer& name) {
    return name.equalsIgnoreCase("httponly") || name.equalsIgnoreCase("samesite") ||
           name.equalsIgnoreCase("priority") || name.equalsIgnoreCase("partitioned");
}

// A cookie's value as it stood between the first '=' of its piece and the ';' that ended it,
// without the blanks around it: double quotes are part of the value (RFC 6265 section 5.2) and
// go back to the server as they came.
void valueAsReceived(const StringBuffer& piece, StringBuffer& out) {
    const char* equals = std::strchr(piece.getString(), '=');
    StringBuffer value(equals != nullptr ? equals + 1 : "");
    headertext::trimBlanks(value);
    out.clear();
    out.appendBuffer(value);
}

// Where the piece of a Set-Cookie value that begins at `start` ends: at the first ';' outside
// double quotes and not escaped by a backslash, or at the end of the value. A quote that nothing
// after it closes quotes nothing: the piece then ends at the first such ';' after that quote.
// Each byte is looked at no more than twice, however the quotes fall.
int setCookiePieceEnd(const char* data, int size, int start, bool honourQuotes) {
    int openQuote = -1;
    for (int i = start; i < size; ++i) {
        if (data[i] == '\\') {
            ++i;
        } else if (data[i] == '"' && honourQuotes) {
            openQuote = openQuote < 0 ? i : -1;
        } else if (data[i] == ';' && openQuote < 0) {
            return i;
        }
    }
    return openQuote < 0 ? size : setCookiePieceEnd(data, size, openQuote + 1, false);
}

}  // namespace

MimeField::MimeField() : m_knownField(false) {}

MimeField::~MimeField() = default;

void MimeField::set(const char* name, const char* value) {
    m_name.setString(name ? name : "");
    m_value.setString(value ? value : "");
    decodeAndUnfold();
    m_knownField = isKnownName(m_name);
}

bool MimeField::setVerbatim(const char* name, const char* value) {
    StringBuffer newName(name ? name : "");
    StringBuffer newValue(value ? value : "");
    if (!headertext::isToken(newName) || headertext::hasLineBreakOrNul(newValue)) return false;
    m_name.clear();
    m_value.clear();
    m_knownField = isKnownName(newName);
    return m_name.appendBuffer(newName) && m_value.appendBuffer(newValue);
}

bool MimeField::parseLine(const char* line) {
    m_name.clear();
    m_value.clear();
    m_knownField = false;
    const char* colon = line ? std::strchr(line, ':') : nullptr;
    if (colon == nullptr) return false;
    m_name.appendBytes(line, static_cast<int>(colon - line));
    headertext::trimBlanks(m_name);
    // A name with blanks or quotes in it would not survive being written out again.
    m_name.replaceAnyOfFive(" <>\"'", '-');
    m_value.append(colon + 1);
    headertext::trimBlanks(m_value);
    decodeAndUnfold();
    m_knownField = m_name.equalsIgnoreCase("user-agent");
    return true;
}

// Folding removed means the CR LF and the one blank that the folder inserted: rendering folds by
// inserting CR LF TAB without taking a character away, so this gives the value back exactly.
void MimeField::decodeAndUnfold() {
    if (m_value.containsIgnoreCase("?Q?") || m_value.containsIgnoreCase("?B?")) {
        ContentCoding coding;
        coding.decodeEncodedWords(m_value);
    }
    const char* data = m_value.getString();
    const int size = m_value.getSize();
    if (std::memchr(data, '\n', static_cast<size_t>(size)) == nullptr) return;
    StringBuffer unfolded(size + 1);
    for (int i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 2 < size && data[i + 1] == '\n' && (data[i + 2] == ' ' || data[i + 2] == '\t')) {
            i += 2;
            continue;
        }
        unfolded.appendChar(data[i]);
    }
    m_value.clear();
    m_value.appendBuffer(unfolded);
}

bool MimeField::appendValueTo(StringBuffer& out) const { return out.appendBuffer(m_value); }

MimeField* MimeField::clone() const {
    auto* copy = new (std::nothrow) MimeField();
    if (copy != nullptr && !copy->copyFrom(*this)) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}

bool MimeField::copyFrom(const MimeField& other) {
    if (&other == this) return true;
    m_knownField = false;
    m_name.clear();
    m_value.clear();
    return m_name.appendBuffer(other.m_name) && m_value.appendBuffer(other.m_value);
}

bool MimeField::isRenderable() const {
    return headertext::isFieldName(m_name) && !headertext::hasLineBreakOrNul(m_value);
}

bool MimeField::render(StringBuffer& out, const Charset& charset) const {
    if (!isRenderable()) return false;
    StringBuffer text;
    text.appendBuffer(m_name);
    text.append(": ");
    encodeValue(text, charset, m_value);
    headertext::trimBlanks(text);
    return out.appendBuffer(text);
}

bool MimeField::renderUnfolded(StringBuffer& out) const {
    if (!headertext::isToken(m_name) || headertext::hasLineBreakOrNul(m_value)) return false;
    StringBuffer text(m_name.getSize() + m_value.getSize() + 3);
    return text.appendBuffer(m_name) && text.append(": ") && text.appendBuffer(m_value) && out.appendBuffer(text);
}

void MimeField::parseSetCookie(Cookie& cookie) const { parseSetCookie(cookie, 0); }

void MimeField::parseSetCookie(Cookie& cookie, int version) const {
    cookie.clear();
    cookie.setVersion(version);
    const char* data = m_value.getString();
    const int size = m_value.getSize();
    for (int start = 0; start < size;) {
        const int end = setCookiePieceEnd(data, size, start, true);
        // What follows the first ';' of a piece is the quoted or escaped rest of its value, which
        // RFC 6265 drops: it never sets a pair or an attribute of its own.
        const void* semicolon = std::memchr(data + start, ';', static_cast<size_t>(end - start));
        const int valueEnd = semicolon != nullptr ? static_cast<int>(static_cast<const char*>(semicolon) - data) : end;
        StringBuffer piece;
        piece.appendBytes(data + start, valueEnd - start);
        applySetCookiePiece(cookie, piece);
        start = end + 1;
    }
}

void MimeField::applySetCookiePiece(Cookie& cookie, StringBuffer& piece) const {
    headertext::trimBlanks(piece);
    if (piece.getSize() == 0) return;
    if (!piece.containsChar('=')) {
        if (piece.equalsIgnoreCase("secure")) {
            cookie.setSecure(true);
        } else if (piece.equalsIgnoreCase("discard")) {
            cookie.setDiscard(true);
        } else if (!isUnusedCookieAttribute(piece)) {
            cookie.setPair(piece.getString(), "");
        }
        return;
    }
    StringBuffer name;
    StringBuffer value;
    headertext::splitNameValue(piece, name, value);
    if (!applySetCookieAttribute(cookie, name, value) && name.getSize() > 0) {
        valueAsReceived(piece, value);
        cookie.setPair(name.getString(), value.getString());
    }
}

bool MimeField::applySetCookieAttribute(Cookie& cookie, const StringBuffer& name, const StringBuffer& value) const {
    long long number = 0;
    if (name.equalsIgnoreCase("domain")) {
        cookie.setDomain(value.getString());
    } else if (name.equalsIgnoreCase("path")) {
        cookie.setPath(value.getString());
    } else if (name.equalsIgnoreCase("expires")) {
        cookie.setExpires(value.getString());
    } else if (name.equalsIgnoreCase("secure")) {
        cookie.setSecure(true);  // RFC 6265bis section 5.6.5: the value plays no part
    } else if (name.equalsIgnoreCase("port") || name.equalsIgnoreCase("comment") ||
               name.equalsIgnoreCase("commentUrl") || isUnusedCookieAttribute(name)) {
        // Kept by no one: cookies go back by domain and path only.
    } else if (name.equalsIgnoreCase("version")) {
        if (readDecimal(value, number) && (number == 0 || number == 1)) cookie.setVersion(static_cast<int>(number));
    } else if (name.equalsIgnoreCase("max-age")) {
        // RFC 6265 section 5.2.2: zero or less expires the cookie at once, while the record's
        // Max-Age of 0 means "none", so those become -1; a value that is not a number is ignored.
        if (readDecimal(value, number)) cookie.setMaxAge(number <= 0 ? -1 : number > INT_MAX ? INT_MAX : int(number));
    } else {
        return false;
    }
    return true;
}
