// PageText.cpp: UTF-8 whitespace handling and reference decoding for page titles and descriptions.
#include "control/PageText.h"

#include <string>
#include <string_view>

#include "core/StringBuffer.h"
#include "markup/CharacterReferences.h"

namespace {

// The byte length of the whitespace character at `at`, 0 when there is none. In UTF-8 the byte
// C2 only ever starts a character, so the pair C2 A0 is always U+00A0 and a lone A0 never is.
size_t whitespaceAt(std::string_view text, size_t at) {
    char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
    if (c == '\xC2' && at + 1 < text.size() && text[at + 1] == '\xA0') return 2;
    return 0;
}

std::string_view viewOf(const StringBuffer& text) {
    return std::string_view(text.getString(), static_cast<size_t>(text.getSize()));
}

void replaceWith(StringBuffer& text, const std::string& content) {
    text.clear();
    text.appendBytes(content.data(), static_cast<int>(content.size()));
}

}  // namespace

void PageText::collapseWhitespace(StringBuffer& text) {
    std::string_view in = viewOf(text);
    std::string out;
    out.reserve(in.size());
    for (size_t at = 0; at < in.size();) {
        size_t blank = whitespaceAt(in, at);
        if (blank == 0) {
            out += in[at++];
            continue;
        }
        if (out.empty() || out.back() != ' ') out += ' ';
        at += blank;
    }
    replaceWith(text, out);
}

void PageText::trim(StringBuffer& text) {
    std::string_view in = viewOf(text);
    size_t start = 0;
    for (size_t blank; start < in.size() && (blank = whitespaceAt(in, start)) > 0;) start += blank;
    size_t end = start;
    for (size_t at = start; at < in.size();) {
        size_t blank = whitespaceAt(in, at);
        at += blank > 0 ? blank : 1;
        if (blank == 0) end = at;
    }
    replaceWith(text, std::string(in.substr(start, end - start)));
}

void PageText::clean(StringBuffer& text) {
    collapseWhitespace(text);
    trim(text);
    CharacterReferences::decodeInPlace(text);
    // A reference at an end may stand for whitespace ("&nbsp;" is U+00A0), which the first
    // trim could not see.
    trim(text);
}
