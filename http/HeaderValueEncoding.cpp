// HeaderValueEncoding.cpp: how MimeField writes its UTF-8 value in a target charset.
//
// 7-bit text goes out as it is, folded at ';' (and at ',' in long address lists) so that lines
// stay short. Other text is converted to the charset and written as RFC 2047 words: Q words for
// single-byte pages, B words for multi-byte ones. Structured values ("main; name=value") keep
// their syntax with every parameter value quoted, and address lists keep "<address>" unencoded,
// because mail readers parse those parts before they decode words. Whatever cannot be said in the
// charset goes out as UTF-8 words instead, so a word's label always matches its bytes.
#include <cstring>

#include "charset/Charset.h"
#include "charset/ContentCoding.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "http/HeaderText.h"
#include "http/MimeField.h"

namespace {

constexpr char kFold[] = "\r\n\t";
constexpr int kUtf8 = 65001;

bool isIso2022Page(int codePage) { return codePage >= 50220 && codePage <= 50230; }

const char* findBytes(const char* bytes, int count, char c) {
    return static_cast<const char*>(std::memchr(bytes, c, static_cast<size_t>(count)));
}

bool containsPair(const char* bytes, int count, char first, char second) {
    for (int i = 0; i + 1 < count; ++i) {
        if (bytes[i] == first && bytes[i + 1] == second) return true;
    }
    return false;
}

Charset utf8Charset() {
    Charset charset;
    charset.setByCodePage(kUtf8);
    return charset;
}

// The ISO 8859 pages keep 0x80-0x9F for C1 controls. Our tables read 0x80 of Latin-1 as the euro
// sign, as Windows does, but a reader of an "iso-8859-1" word would not.
bool holdsIsoControls(int codePage, const DataBuffer& bytes) {
    if (codePage < 28591 || codePage > 28605) return false;
    for (uint32_t i = 0; i < bytes.getSize(); ++i) {
        if (bytes.getData()[i] >= 0x80 && bytes.getData()[i] <= 0x9F) return true;
    }
    return false;
}

// The value converted from UTF-8 to the charset. False when the charset has no name to put on a
// word, or when the bytes would not read back as the same text under the charset's label: a
// dropped character, a "best fit" stand-in, or a C1 byte under an ISO 8859 label.
bool convertValue(const StringBuffer& value, const Charset& charset, DataBuffer& converted) {
    if (charset.getName()[0] == '\0') return false;
    EncodingConvert convert;
    const int codePage = charset.getCodePage();
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.getString());
    if (!convert.convert(kUtf8, codePage, bytes, value.getSize(), converted)) return false;
    if (holdsIsoControls(codePage, converted)) return false;
    DataBuffer back;
    return convert.convert(codePage, kUtf8, converted.getData(), converted.getSize(), back) &&
           back.getSize() == static_cast<uint32_t>(value.getSize()) &&
           (back.getSize() == 0 || std::memcmp(back.getData(), bytes, back.getSize()) == 0);
}

const char* bytesOf(const DataBuffer& data) { return reinterpret_cast<const char*>(data.getData()); }

}  // namespace

bool MimeField::isMultiByteGroup(int codePage) {
    switch (codePage) {
        case 874: case 932: case 936: case 949: case 950: case 1361:
        case 1200: case 1201: case 1256: case 28596:
            return true;
        default:
            return codePage >= 50001 && codePage <= 64999;
    }
}

void MimeField::encodeValue(StringBuffer& out, const Charset& charset, const StringBuffer& value) const {
    const int before = out.getSize();
    if (isMultiByteGroup(charset.getCodePage())) {
        encodeMultiByte(out, charset, value);
    } else {
        encodeSingleByte(out, charset, value);
    }
    // Bytes that are not UTF-8 cannot be cut into words once they are too long for one, and the
    // encoder then writes nothing: the value goes out as it stands rather than vanish.
    if (out.getSize() == before) out.appendBuffer(value);
}

void MimeField::encodeSingleByte(StringBuffer& out, const Charset& charset, const StringBuffer& value) const {
    if (value.is7bit()) {
        foldValue(out, value.getString(), value.getSize());
        return;
    }
    DataBuffer converted;
    if (convertValue(value, charset, converted)) {
        encodeStructured(WordMode::Q, bytesOf(converted), static_cast<int>(converted.getSize()), charset, out);
        return;
    }
    StringBuffer text;
    encodeStructured(WordMode::Q, value.getString(), value.getSize(), utf8Charset(), text);
    out.appendBuffer(text.getSize() > 0 ? text : value);
}

void MimeField::encodeMultiByte(StringBuffer& out, const Charset& charset, const StringBuffer& value) const {
    const int codePage = charset.getCodePage();
    if (codePage == 50225 && value.is7bit()) {
        out.appendBuffer(value);
        return;
    }
    DataBuffer converted;
    // UTF-16 has no place in a header line, so those pages write UTF-8 words.
    if (codePage != 1200 && codePage != 1201 && convertValue(value, charset, converted)) {
        encodeStructured(WordMode::B, bytesOf(converted), static_cast<int>(converted.getSize()), charset, out);
        return;
    }
    encodeStructured(WordMode::B, value.getString(), value.getSize(), utf8Charset(), out);
}

// `out` arrives holding "Name: "; the text is built on a current line (starting as that text)
// that moves to `out` whenever the next piece would make it too long.
void MimeField::encodeStructured(WordMode mode, const char* bytes, int count, const Charset& charset,
                                 StringBuffer& out) const {
    if (count <= 0) return;
    StringBuffer line(out);
    out.clear();
    const int codePage = charset.getCodePage();
    const char* semicolon = findBytes(bytes, count, ';');
    // ISO-2022 text switches sets with escape sequences that must not be cut apart.
    const bool shifted =
        isIso2022Page(codePage) && (containsPair(bytes, count, '(', 'B') || containsPair(bytes, count, '$', ')'));
    if (shifted || semicolon == nullptr) {
        encodeRun(mode, bytes, count, charset, line);
        out.appendBuffer(line);
        return;
    }
    const int mainLength = static_cast<int>(semicolon - bytes);
    encodeRun(mode, bytes, mainLength, charset, line);
    line.appendChar(';');
    if (mainLength + 1 == count) {
        out.appendBuffer(line);
        return;
    }
    if (line.getSize() >= 35) {
        out.appendBuffer(line);
        line.clear();
    }
    StringBuffer piece;
    encodeParams(mode, semicolon + 1, count - mainLength - 1, charset, out, line, piece);
    if (line.getSize() + piece.getSize() > 64) {
        breakLine(out, line, true);
        line.clear();
    }
    line.appendBuffer(piece);
    if (line.getSize() > 0) breakLine(out, line, true);
}

// Ends the current line in `out`: a fold first when `out` already holds a line.
void MimeField::breakLine(StringBuffer& out, const StringBuffer& line, bool trimFirst) const {
    if (out.getSize() > 0) {
        if (trimFirst) headertext::trimBlanks(out);
        out.append(kFold);
    }
    out.appendBuffer(line);
}

void MimeField::encodeParams(WordMode mode, const char* bytes, int count, const Charset& charset, StringBuffer& out,
                             StringBuffer& line, StringBuffer& piece) const {
    int i = 0;
    for (;;) {
        const int start = i;
        while (i < count && bytes[i] != '=' && bytes[i] != ';') ++i;
        piece.appendBytes(bytes + start, i - start);
        if (i == count) return;  // the caller places what is left in `piece`
        const char separator = bytes[i++];
        piece.appendChar(separator);
        if (separator == '=') {
            i = encodeParamValue(mode, bytes, count, i, charset, piece);
            if (i == count) return;
            piece.appendChar(';');
            ++i;
        }
        if (i == count) return;
        placePiece(out, line, piece);
    }
}

// The line rule: a finished piece joins the current line while both stay under 65 characters,
// else the line goes to `out` and the piece starts the next one.
void MimeField::placePiece(StringBuffer& out, StringBuffer& line, StringBuffer& piece) const {
    if (line.getSize() + piece.getSize() < 65) {
        line.appendBuffer(piece);
    } else {
        breakLine(out, line, false);
        line.clear();
        line.appendBuffer(piece);
    }
    piece.clear();
}

// Writes the value that starts at `begin` in double quotes (dropping quotes and blanks that were
// around it) and returns where it ended: at its ';' or at `count`.
int MimeField::encodeParamValue(WordMode mode, const char* bytes, int count, int begin, const Charset& charset,
                                StringBuffer& piece) const {
    int end = begin;
    for (bool quoted = false; end < count && (quoted || bytes[end] != ';'); ++end) {
        if (bytes[end] == '"') quoted = !quoted;
    }
    int first = begin;
    int last = end;
    while (first < last && headertext::isBlank(bytes[first])) ++first;
    while (last > first && headertext::isBlank(bytes[last - 1])) --last;
    if (first < last && bytes[first] == '"') ++first;
    if (first < last && bytes[last - 1] == '"') --last;
    piece.appendChar('"');
    encodeRun(mode, bytes + first, last - first, charset, piece);
    piece.appendChar('"');
    return end;
}

void MimeField::encodeRun(WordMode mode, const char* bytes, int count, const Charset& charset,
                          StringBuffer& out) const {
    while (count > 0) {
        const int start = out.getSize();
        if (m_name.equalsIgnoreCase("received") || m_name.equalsIgnoreCase("content-location") ||
            m_name.equalsIgnoreCase("content-transfer-encoding")) {
            out.appendBytes(bytes, count);
            return;
        }
        if (!headertext::hasHighByte(bytes, count) && !isSpecialRun(bytes, count, charset.getCodePage())) {
            if (start + count <= 65) {
                out.appendBytes(bytes, count);
            } else {
                foldValue(out, bytes, count);
            }
            return;
        }
        if (m_name.equalsIgnoreCase("subject")) {
            encodeWords(mode, bytes, count, charset, out);
            return;
        }
        const int used = encodeAddress(mode, bytes, count, charset, out, start);
        bytes += used;
        count -= used;
    }
}

// One "display name <address>" of an address list: the name as words, the address and the
// separators after it as they are. Returns the bytes used; all of them when the run holds no
// address and was written as words.
int MimeField::encodeAddress(WordMode mode, const char* bytes, int count, const Charset& charset, StringBuffer& out,
                             int start) const {
    const char* open = findBytes(bytes, count, '<');
    const char* close = open ? findBytes(open, count - static_cast<int>(open - bytes), '>') : nullptr;
    if (close == nullptr || findBytes(open, static_cast<int>(close - open), '@') == nullptr) {
        encodeWords(mode, bytes, count, charset, out);
        return count;
    }
    int nameEnd = static_cast<int>(open - bytes);
    if (nameEnd > 0 && bytes[nameEnd - 1] == ' ') --nameEnd;
    if (nameEnd > 2 && bytes[0] == '"' && bytes[nameEnd - 1] == '"') {
        encodeWords(mode, bytes + 1, nameEnd - 2, charset, out);
    } else {
        encodeWords(mode, bytes, nameEnd, charset, out);
    }
    if (out.getSize() - start > 40) out.append(kFold);
    int end = static_cast<int>(close - bytes) + 1;
    while (end < count && (bytes[end] == ' ' || bytes[end] == ',')) ++end;
    out.appendBytes(bytes + nameEnd, end - nameEnd);
    return end;
}

// ISO-2022 and UTF-7 text is 7-bit but still has to go in words where a reader expects text: the
// subject, and the display names of addresses.
bool MimeField::isSpecialRun(const char* bytes, int count, int codePage) const {
    if (codePage != 65000 && !isIso2022Page(codePage)) return false;
    if (m_name.equalsIgnoreCase("subject")) return true;
    if (!m_name.equalsIgnoreCase("to") && !m_name.equalsIgnoreCase("from") && !m_name.equalsIgnoreCase("cc")) {
        return false;
    }
    StringBuffer run(bytes, count, 0);
    headertext::trimBlanks(run);
    return findBytes(bytes, count, '<') != nullptr && run.containsChar(' ');
}

void MimeField::encodeWords(WordMode mode, const char* bytes, int count, const Charset& charset,
                            StringBuffer& out) const {
    if (count <= 0) return;
    ContentCoding coding;
    if (mode == WordMode::Q) {
        coding.encodeHeaderQ(bytes, count, charset.getName(), out);
    } else {
        coding.encodeHeaderB(bytes, count, charset.getName(), out);
    }
}

void MimeField::foldValue(StringBuffer& out, const char* bytes, int count) const {
    int line = out.getSize();
    bool quoted = false;
    const bool addressList = count > 60 && findBytes(bytes, count, '@') && findBytes(bytes, count, ',');
    for (int i = 0; i < count; ++i) {
        const char c = bytes[i];
        out.appendChar(c);
        ++line;
        if (c == '"') quoted = !quoted;
        if (m_knownField || quoted || line <= 20) continue;
        if (c == ';' || (c == ',' && addressList)) {
            out.append(kFold);
            line = 0;
        }
    }
}
