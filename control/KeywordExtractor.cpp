// KeywordExtractor.cpp: the tag extractor: collecting a page's words, choosing the working code
// page, cleaning and counting.
//
// Characters that the cleaning blanks as bytes of Latin-1 (the guillemets, the copyright and
// registered signs, the right single quote) are blanked as characters before the text leaves
// Unicode: as bytes they would also hit letters of other pages (0xAB and 0xBB are Ť ť in
// ISO-8859-2, 0xA9 is Š there and Љ in ISO-8859-5).
#include "control/KeywordExtractor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "charset/Charset.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/CharacterReferences.h"
#include "markup/ClsHtmlToXml.h"
#include "markup/ClsXml.h"
#include "markup/CodePageLetters.h"
#include "markup/HtmlHelp.h"
#include "markup/WordList.h"

namespace {

constexpr int kUtf8 = 65001;
constexpr int kUtf16 = 1200;

// The pages a UTF-8 text may be counted in, in the order they are tried.
constexpr int kUtf8Candidates[] = {28591, 28592, 28593, 28594, 28595, 28597, 28599};
// The pages a declared charset is counted in as it is; any other charset is counted in Latin-1.
constexpr int kCountedPages[] = {1250, 1251, 1252, 1253, 1254, 1257, 1258, 28591,
                                 28592, 28593, 28594, 28595, 28597, 28599, 28605};

// Characters blanked on every page: NUL, the guillemets, the copyright and registered signs,
// the right single quote.
bool blankedOnEveryPage(uint32_t codePoint) {
    switch (codePoint) {
    case 0x0000:
    case 0x00AB:
    case 0x00BB:
    case 0x00A9:
    case 0x00AE:
    case 0x2019: return true;
    default: return false;
    }
}

// Written over a letter of Latin, Greek or Cyrillic that the page lacks and has no base letter
// for, so that its word is not counted rather than cut in two: the word list leaves out every
// word with a digit, and no boilerplate phrase holds a 0.
constexpr uint32_t kWordOutMarker = '0';

// Bytes blanked once the text is single-byte: ASCII only, the same on every page.
constexpr const char* kBlankedBytes = "<>[]=$?\"',:/;%()&#";

// Boilerplate removed before counting, in this order.
constexpr const char* kBoilerplate[] = {
    "copyrights are reserved", "is best viewed",        "this website is",          "developed by ",
    "site best viewed",        "all rights reserved",   "copyright 2",              "copyright 1",
    "copyright &",             "copyrights 2",          "copyrights 1",             "copyrights &",
    "&copy; copyright",        "contents of this site", "may be reproduced",        "may be republished",
    "reproduced or republished", "express written consent", "express written permission", "privacy policy",
};

constexpr size_t kLongestReferenceName = 32;

uint16_t unitAt(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Walks UTF-16LE text a character at a time; a surrogate pair is one character of two units.
template <typename Visit>
void forEachCharacter(const DataBuffer& utf16, Visit visit) {
    const unsigned char* bytes = utf16.getData();
    const uint32_t units = utf16.getSize() / 2;
    for (uint32_t i = 0; i < units;) {
        uint32_t codePoint = unitAt(bytes + 2 * i);
        uint32_t width = 1;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(bytes + 2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                width = 2;
            }
        }
        visit(codePoint, i, width);
        i += width;
    }
}

// The letters of the text, each once. ASCII is left out: every page holds it.
std::vector<uint32_t> distinctLetters(const DataBuffer& utf16) {
    std::vector<bool> seen(0x10000);
    std::vector<uint32_t> letters;
    bool supplementary = false;
    forEachCharacter(utf16, [&](uint32_t codePoint, uint32_t, uint32_t) {
        if (codePoint < 0x80) return;
        if (codePoint < 0x10000) {
            if (seen[codePoint]) return;
            seen[codePoint] = true;
        }
        if (CodePageLetters::classify(codePoint) != CodePageLetters::Kind::Letter) return;
        // One letter outside the BMP is enough to rule out every page.
        if (codePoint < 0x10000 || !supplementary) letters.push_back(codePoint);
        supplementary = supplementary || codePoint >= 0x10000;
    });
    return letters;
}

bool holdsAll(int codePage, const std::vector<uint32_t>& letters) {
    const CodePageLetters* page = CodePageLetters::forCodePage(codePage);
    if (page == nullptr) return false;
    for (uint32_t letter : letters) {
        if (!page->holds(letter)) return false;
    }
    return true;
}

// What `codePoint` becomes before the conversion to `page`: itself where the page holds it, and
// a combining mark also where it does not, since it goes with its letter; a letter of the page's
// scripts that the page lacks becomes its base letter, or the word-out marker when the page holds
// none; any other character becomes a blank and ends a word.
//
// Punctuation and symbols beyond Latin-1 (curly quotes, dashes, the ellipsis, bullets, the euro
// and trade mark signs, spacing accents) end a word also on a page that holds them: windows-1252,
// which pages labelled ISO-8859-1 or US-ASCII are counted in, would otherwise glue "“smart”" and
// "quotes…" into words that Latin-1 splits.
uint32_t standInFor(const CodePageLetters& page, uint32_t codePoint) {
    // Most characters of a page are letters it holds: they are decided by one test.
    if (page.holdsLetterOrMark(codePoint)) return codePoint;
    if (blankedOnEveryPage(codePoint)) return ' ';
    const CodePageLetters::Kind kind = CodePageLetters::classify(codePoint);
    if (kind == CodePageLetters::Kind::Symbol) return codePoint <= 0xFF && page.holds(codePoint) ? codePoint : ' ';
    if (kind == CodePageLetters::Kind::Mark) return codePoint;
    if (const uint32_t base = page.heldBaseLetter(codePoint)) return base;
    return CodePageLetters::inPageScripts(codePoint) ? kWordOutMarker : ' ';
}

bool isNameByte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The length of the name of a named reference "&name;" at `text` (its '&'), 0 when there is none.
size_t referenceNameLength(const char* text) {
    size_t length = 0;
    while (length <= kLongestReferenceName && isNameByte(text[1 + length])) ++length;
    const bool named = length > 0 && length <= kLongestReferenceName && text[1 + length] == ';' &&
                       !(text[1] >= '0' && text[1] <= '9');
    return named ? length : 0;
}

void appendConverted(int source, int target, const StringBuffer& text, StringBuffer& out) {
    DataBuffer converted;
    EncodingConvert().convert(source, target, reinterpret_cast<const unsigned char*>(text.getString()),
                              text.getSize(), converted);
    out.appendData(converted);
}

}  // namespace

void KeywordExtractor::tagsFromHtml(const StringBuffer& page, WordList& stopWords, int count, StringBuffer& out,
                                    const char* httpCharset) {
    out.clear();
    // Each stage's input goes as soon as the next stage has what it needs: the converter with its
    // copy of the page once the XML is written, the XML text once it is loaded.
    ClsXml xml;
    {
        XString xmlText;
        {
            ClsHtmlToXml converter;
            converter.setHtml(page.getString());
            converter.ToXml(xmlText);
        }
        xml.loadXmlText(xmlText);
    }

    StringBuffer charset;
    HtmlHelp::getMetaCharsetText(page.getString(), charset);
    if (charset.getSize() == 0 && httpCharset != nullptr) charset.setString(httpCharset);
    if (charset.getSize() == 0) charset.setString(kDefaultCharset);

    // The visible text is most of a page: grown in large steps, it is copied few times.
    StringBuffer text(std::max(page.getSize() / 2, StringBuffer::kDefaultGrowthStep));
    xml.getContentsByTag("text", text, "script|style");
    StringBuffer part;
    text.appendChar(' ');
    HtmlHelp::getTitle(page.getString(), text);
    text.appendChar(' ');
    HtmlHelp::getMetaKeywords(page, part);
    text.appendBuffer(part);
    text.appendChar(' ');
    HtmlHelp::getMetaDescription(page, part);
    text.appendBuffer(part);
    decodeReferences(text);

    tagsFromText(charset.getString(), text, stopWords, count, out);
}

void KeywordExtractor::tagsFromText(const char* charsetName, const StringBuffer& text, WordList& stopWords,
                                    int count, StringBuffer& out) {
    out.clear();
    // Through UTF-16, which also leaves behind bytes that are not UTF-8.
    DataBuffer utf16;
    EncodingConvert().convert(kUtf8, kUtf16, reinterpret_cast<const unsigned char*>(text.getString()),
                              text.getSize(), utf16);
    const int codePage = workingCodePage(charsetName, utf16);
    const CodePageLetters* letters = CodePageLetters::forCodePage(codePage);
    if (letters == nullptr) return;

    blankForCodePage(utf16, codePage);
    DataBuffer bytes;
    EncodingConvert().convert(kUtf16, codePage, utf16.getData(), utf16.getSize(), bytes);
    // One block for the whole text, also when a replacement rebuilds it.
    StringBuffer work(static_cast<int>(std::min<uint32_t>(bytes.getSize() + 1, INT32_MAX / 2)));
    work.appendData(bytes);
    cleanText(work, letters->lowerTable());

    WordList words;
    words.setSkipDigitWords(true);
    words.setMinWordLength(kMinWordLength);
    words.setLowerCaseTable(letters->lowerTable());
    words.addText(work.getString(), &stopWords, 1, false);
    StringBuffer top;
    words.getTopWords(top, count);
    appendConverted(codePage, kUtf8, top, out);
}

int KeywordExtractor::workingCodePage(const char* charsetName, const DataBuffer& utf16) {
    // The page's text was read through this label, so its tags are counted as it reads.
    const int declared = codePageOfPageLabel(charsetName != nullptr ? charsetName : kDefaultCharset);
    if (declared == kUtf8) {
        const std::vector<uint32_t> letters = distinctLetters(utf16);
        for (int candidate : kUtf8Candidates) {
            if (holdsAll(candidate, letters)) return candidate;
        }
        return kFallbackCodePage;
    }
    if (std::find(std::begin(kCountedPages), std::end(kCountedPages), declared) != std::end(kCountedPages))
        return declared;
    return kFallbackCodePage;
}

void KeywordExtractor::blankForCodePage(DataBuffer& utf16, int codePage) {
    const CodePageLetters* page = CodePageLetters::forCodePage(codePage);
    unsigned char* bytes = utf16.getData();
    forEachCharacter(utf16, [&](uint32_t codePoint, uint32_t index, uint32_t width) {
        if (codePoint < 0x80 && codePoint != 0) return;  // every page holds ASCII
        const uint32_t standIn = standInFor(*page, codePoint);
        if (standIn == codePoint) return;
        // Stand-ins are single units; the second unit of a pair becomes a blank.
        for (uint32_t k = 0; k < width; ++k) {
            const uint32_t unit = k == 0 ? standIn : ' ';
            bytes[2 * (index + k)] = static_cast<unsigned char>(unit & 0xFF);
            bytes[2 * (index + k) + 1] = static_cast<unsigned char>(unit >> 8);
        }
    });
}

void KeywordExtractor::cleanText(StringBuffer& text, const unsigned char* lowerTable) {
    collapseStops(text);
    for (int i = 0; i < text.getSize(); ++i) {
        char* at = text.charPtrAt(i);
        *at = static_cast<char>(lowerTable[static_cast<unsigned char>(*at)]);
    }
    text.replaceAll("http:", " ");
    text.replaceAll("https:", " ");
    text.replaceAnyOfTwenty(kBlankedBytes, ' ');
    text.replaceChar('!', ' ');
    text.replaceChar('|', ' ');
    text.collapseWhitespace();
    for (const char* phrase : kBoilerplate) text.replaceAll(phrase, "");
}

// Runs of full stops, of underscores and of hyphens shrink to one; a full stop followed by a
// blank, LF, CR or TAB becomes one blank with it. One pass in place gives what replacing ".." by
// "." until none is left (and so on), then ". ", ".\n", ".\r" and ".\t" by " ", gives.
void KeywordExtractor::collapseStops(StringBuffer& text) {
    char* data = text.charPtrAt(0);
    const int length = text.getSize();
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        const char last = kept > 0 ? data[kept - 1] : '\0';
        if ((c == '.' || c == '_' || c == '-') && c == last) continue;
        if ((c == ' ' || c == '\n' || c == '\r' || c == '\t') && last == '.') {
            data[kept - 1] = ' ';
            continue;
        }
        data[kept++] = c;
    }
    text.shorten(length - kept);
}

void KeywordExtractor::decodeReferences(StringBuffer& text) {
    // Unknown names go first, so that what the decoder then makes of "&amp;" is not read again.
    // A blank is shorter than the reference it stands for, so the text is rewritten in place.
    char* data = text.charPtrAt(0);
    const int length = text.getSize();
    int kept = 0;
    for (int i = 0; i < length;) {
        if (data[i] != '&') {
            data[kept++] = data[i++];
            continue;
        }
        const int nameLength = static_cast<int>(referenceNameLength(data + i));
        if (nameLength > 0 && CharacterReferences::codePointOfName(data + i + 1, size_t(nameLength)) == 0) {
            data[kept++] = ' ';
            i += nameLength + 2;
            continue;
        }
        // Not a named reference, or a known one: the decoder deals with it.
        for (const int end = i + 1 + nameLength; i < end;) data[kept++] = data[i++];
    }
    text.shorten(length - kept);
    CharacterReferences::decodeInPlace(text);
}
