// HtmlHelp.cpp: the meta and charset readers, the attribute reader and the tag cleaner.
//
// The meta readers visit one "<meta" tag at a time and go on behind the tag they visited, so
// no part of the page is scanned twice however many meta tags it holds. The tag cleaner
// consumes at least one char per round of its attribute loop, and the attribute reader steps
// over each quoted value as a whole, so neither depends on the input for its depth or its
// number of passes.
#include "markup/HtmlHelp.h"

#include <cstring>

#include "core/ParseEngine.h"
#include "core/StringBuffer.h"
#include "core/TextHelpers.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Pages reach these helpers as UTF-8, where 0xA0 may end a character (U+00E0 is C3 A0), so only
// ASCII blanks are trimmed.
bool isBlankByte(unsigned char c) { return isBlank(static_cast<char>(c)); }

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

// The first char at or after p that is NUL or in `stops`.
const char* runEnd(const char* p, const char* stops) {
    while (*p != '\0' && std::strchr(stops, *p) == nullptr) ++p;
    return p;
}

bool sameNoCase(const char* a, size_t aLength, const char* b) {
    size_t bLength = std::strlen(b);
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (toUpperAscii(a[i]) != toUpperAscii(b[i])) return false;
    }
    return true;
}

// ---- cleanTag ----

// Line breaks inside values become blanks, so the cleaned tag is one line.
void finishCleanTag(StringBuffer& out) {
    out.removeChar('\r');
    out.replaceChar('\n', ' ');
}

// The value after "=": appended with its quotes; returns where the scan goes on.
const char* appendCleanValue(const char* p, StringBuffer& out) {
    p = skipBlanks(p);
    if (*p == '\\') ++p;
    char quote = '"';
    if (isQuote(*p)) {
        quote = *p++;
        const char* end = std::strchr(p, quote);
        if (!end) end = p + std::strlen(p);
        out.appendChar(quote);
        out.appendBytes(p, int(end - p));
        p = end;
    } else {
        const char* end = runEnd(p, "\r\n \t>");
        if (std::memchr(p, '"', size_t(end - p))) quote = '\'';
        out.appendChar(quote);
        out.appendBytes(p, int(end - p));
        p = end;
    }
    p = skipBlanks(p);
    if (isQuote(*p)) ++p;
    if (out.lastChar() == '\\') out.shorten(1);
    out.appendChar(quote);
    return skipBlanks(p);
}

void cleanAttributes(const char* p, StringBuffer& out) {
    int valued = 0;
    for (;;) {
        while (isQuote(*p)) ++p;
        const char* pieceEnd = runEnd(p, " \t\n\r>=");
        const char* piece = p;
        int pieceLength = int(pieceEnd - piece);
        p = skipBlanks(pieceEnd);
        if (isAsciiLetter(*p) || *p == '>') {
            out.appendChar(' ');
            out.appendBytes(piece, pieceLength);
            if (*p == '>') {
                out.appendChar('>');
                return;
            }
        } else if (*p == '=') {
            out.appendChar(' ');
            out.appendBytes(piece, pieceLength);
            out.appendChar('=');
            p = appendCleanValue(p + 1, out);
            if (*p == '>') {
                out.appendChar('>');
                return;
            }
            if (++valued > 100) return;
        } else {
            out.trimWhere(isBlankByte);
            if (out.lastChar() != '>') out.appendChar('>');
            return;
        }
    }
}

// ---- meta tags ----

// Moves the engine to the next "<meta" and takes the tag up to its '>' (outside quotes),
// cleaned. False when there is no further meta tag.
bool nextMetaTag(ParseEngine& engine, StringBuffer& cleaned) {
    if (!engine.seekNoCase("<meta")) return false;
    StringBuffer raw;
    engine.captureUntilCharOutsideQuotes('>', raw);
    raw.appendChar('>');
    if (engine.currentChar() == '>') engine.setPosition(engine.getPosition() + 1);
    HtmlHelp::cleanTag(raw.getString(), cleaned);
    return true;
}

// True when the attribute is present with a value equal to `expected`, case ignored.
bool attributeEquals(const StringBuffer& tag, const char* attribute, const char* expected) {
    StringBuffer value;
    HtmlHelp::getAttributeValue(tag.getString(), attribute, value);
    return value.getSize() > 0 && value.equalsIgnoreCase(expected);
}

// The white space of HTML's attribute values: space, TAB, LF, FF and CR.
bool isAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

const char* skipAsciiWhitespace(const char* p) {
    while (isAsciiWhitespace(*p)) ++p;
    return p;
}

// The charset a content value names, as HTML extracts it from a meta element: the first
// "charset" (any case) that white space and '=' follow, where one that '=' does not follow is
// passed over; then, after white space, a value in quotes of either kind is what stands between
// them ('charset= "gbk"'), and a bare one runs to white space or ';'. False, with `out` untouched,
// when no charset is named: no such "charset", a quote that never closes, an empty value.
bool charsetFromContent(const char* content, StringBuffer& out) {
    const char* p = content;
    for (;;) {
        const char* word = findNoCase(p, "charset");
        if (!word) return false;
        p = skipAsciiWhitespace(word + 7);
        if (*p == '=') break;
    }
    p = skipAsciiWhitespace(p + 1);
    const char* start = p;
    const char* end = nullptr;
    if (isQuote(*p)) {
        start = p + 1;
        end = std::strchr(start, *p);
        if (!end) return false;
    } else {
        end = p;
        while (*end != '\0' && !isAsciiWhitespace(*end) && *end != ';') ++end;
    }
    if (end == start) return false;
    out.clear();
    out.appendBytes(start, int(end - start));
    return true;
}

// ---- getAttributeValue ----

const char* skipTagName(const char* p) {
    p = skipBlanks(p);
    if (*p != '<') return p;
    return runEnd(p + 1, " \t\r\n>/");
}

void takeValue(const char* start, const char* end, StringBuffer& out) {
    out.appendBytes(start, int(end - start));
    out.trimWhere(isBlankByte);
    out.replaceChar('\\', '/');
}

}  // namespace

void HtmlHelp::getMetaDescription(const StringBuffer& page, StringBuffer& out) {
    getMetaContent(page.getString(), "description", out);
}

void HtmlHelp::getMetaKeywords(const StringBuffer& page, StringBuffer& out) {
    getMetaContent(page.getString(), "keywords", out);
}

void HtmlHelp::getMetaContent(const char* page, const char* name, StringBuffer& out) {
    out.clear();
    if (!page || !name) return;
    ParseEngine engine(page);
    StringBuffer tag;
    while (nextMetaTag(engine, tag)) {
        if (attributeEquals(tag, "NAME", name) || attributeEquals(tag, "HTTP-EQUIV", name)) {
            getAttributeValue(tag.getString(), "content", out);
            if (out.getSize() > 0) return;
        }
    }
}

void HtmlHelp::getMetaCharset(const StringBuffer& page, StringBuffer& out) {
    getMetaCharsetText(page.getString(), out);
}

void HtmlHelp::getMetaCharsetText(const char* page, StringBuffer& out) {
    if (!page) return;
    ParseEngine engine(page);
    StringBuffer tag;
    StringBuffer content;
    while (nextMetaTag(engine, tag)) {
        // The HTML5 form <meta charset="..."> names the charset on its own.
        StringBuffer declared;
        getAttributeValue(tag.getString(), "CHARSET", declared);
        if (declared.getSize() > 0 && !attributeEquals(tag, "HTTP-EQUIV", "content-type")) {
            out.setString(declared.getString());
            return;
        }
        if (!attributeEquals(tag, "HTTP-EQUIV", "content-type")) continue;
        getAttributeValue(tag.getString(), "content", content);
        if (content.getSize() == 0) continue;
        if (!charsetFromContent(content.getString(), out)) getAttributeValue(tag.getString(), "CHARSET", out);
        return;
    }
}

void HtmlHelp::getAttributeValue(const char* tag, const char* name, StringBuffer& out) {
    out.clear();
    if (!tag || !name || *name == '\0') return;
    const char* p = skipTagName(tag);
    for (;;) {
        while (isBlank(*p) || *p == '/') ++p;
        if (*p == '\0' || *p == '>') return;
        const char* nameStart = p;
        p = runEnd(p, " \t\r\n=>/");
        bool wanted = sameNoCase(nameStart, size_t(p - nameStart), name);
        p = skipBlanks(p);
        if (*p != '=') continue;
        p = skipBlanks(p + 1);
        if (isQuote(*p)) {
            const char* end = std::strchr(p + 1, *p);
            // An unclosed value runs to the end: nothing after it is an attribute.
            if (!end) return;
            if (wanted) return takeValue(p + 1, end, out);
            p = end + 1;
        } else {
            p = runEnd(p, " \t\r\n>");
        }
    }
}

void HtmlHelp::cleanTag(const char* tag, StringBuffer& out) {
    out.clear();
    const char* p = tag ? std::strchr(tag, '<') : nullptr;
    if (!p) return;
    out.appendChar('<');
    p = skipBlanks(p + 1);
    const char* nameEnd = runEnd(p, " \t\r\n");
    out.appendBytes(p, int(nameEnd - p));
    p = skipBlanks(nameEnd);
    if (*p == '>') {
        out.appendChar('>');
        return;
    }
    cleanAttributes(p, out);
    finishCleanTag(out);
}
