// HtmlHelpTitle.cpp: the page's title, found as browsers find it.
//
// A browser's title is the first title element of the document. Text that only looks like one is
// not: "<title>" inside a comment or a script is text, and a title inside a template, an inline
// SVG image or a MathML formula belongs to that content (an SVG icon's title names the icon). So
// the page is read the way a browser's tokenizer reads it, markup construct by construct: every
// tag is passed over whole, quoted attribute values with it, so that a '>' or a "<title>" inside
// a value is not taken for markup; comments end where browsers end them; script and style run to
// their end tag; and a template, svg or math element is passed over up to the end tag that closes
// it, counting the same elements nested inside it. The scan goes forward only and stops at the
// first construct that runs to the end of the text, so it costs time in proportion to the page
// whatever the page holds.
#include <cstddef>
#include <cstring>

#include "core/StringBuffer.h"
#include "core/TextHelpers.h"
#include "markup/HtmlHelp.h"

namespace {

// White space as HTML's tokenizer knows it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the tag name at `at` (the char behind "<" or "</") is `name`, written in lower case;
// ASCII case ignored. A name ends at white space, '/' or '>'.
bool isNamed(const char* at, const char* name) {
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i) {
        if (at[i] == '\0' || toUpperAscii(at[i]) != toUpperAscii(name[i])) return false;
    }
    const char end = at[length];
    return isSpace(end) || end == '/' || end == '>';
}

// Where one tag ends: behind its '>', or null when the text ends first.
struct TagEnd {
    const char* next = nullptr;
    bool selfClosing = false;  // written "/>"
};

// The end of the tag whose name ends at `at`. Attributes are read as the tokenizer reads them: a
// value in quotes runs to the same quote whatever it holds, a bare one to white space or '>'.
TagEnd tagEnd(const char* at) {
    for (;;) {
        bool slash = false;
        while (isSpace(*at) || *at == '/') slash = *at++ == '/';
        if (*at == '>') return {at + 1, slash};
        if (*at == '\0') return {};
        // The attribute name; its first char may be anything, '=' too.
        ++at;
        while (*at != '\0' && !isSpace(*at) && *at != '/' && *at != '>' && *at != '=') ++at;
        while (isSpace(*at)) ++at;
        if (*at != '=') continue;
        ++at;
        while (isSpace(*at)) ++at;
        if (*at == '"' || *at == '\'') {
            const char* close = std::strchr(at + 1, *at);
            if (close == nullptr) return {};
            at = close + 1;
        } else {
            while (*at != '\0' && !isSpace(*at) && *at != '>') ++at;
        }
    }
}

// Behind the comment whose text starts at `at` (behind "<!--"): browsers end it at "-->" or
// "--!>", and at once when it starts with ">" or "->". Null when it runs to the end.
const char* commentEnd(const char* at) {
    if (at[0] == '>') return at + 1;
    if (at[0] == '-' && at[1] == '>') return at + 2;
    // Searched a char at a time: a search for "--" may read to the end of the text on every call
    // (checked builds do), and a page can hold a dash for each of its bytes.
    for (const char* dash = std::strchr(at, '-'); dash != nullptr; dash = std::strchr(dash + 1, '-')) {
        if (dash[1] != '-') continue;
        if (dash[2] == '>') return dash + 3;
        if (dash[2] == '!' && dash[3] == '>') return dash + 4;
    }
    return nullptr;
}

// Behind the end tag "</name" that closes raw text starting at `at`, or null when there is none.
const char* rawTextEnd(const char* at, const char* name) {
    for (const char* open = std::strchr(at, '<'); open != nullptr; open = std::strchr(open + 1, '<')) {
        if (open[1] == '/' && isNamed(open + 2, name)) return tagEnd(open + 2 + std::strlen(name)).next;
    }
    return nullptr;
}

// The text between the title's start tag and the next "</title" that is followed by optional
// white space and '>'; false when there is no such end.
bool appendTitleText(const char* text, StringBuffer& out) {
    for (const char* close = findNoCase(text, "</title"); close != nullptr; close = findNoCase(close + 7, "</title")) {
        const char* after = close + 7;
        while (isSpace(*after)) ++after;
        if (*after == '>') return out.appendBytes(text, int(close - text));
    }
    return false;
}

// Script and style hold text up to their end tag, in the page and in a template; inside svg and
// math they are elements like any other.
constexpr const char* kRawText[] = {"script", "style"};
// Content that is not the page's own: its titles do not count.
constexpr const char* kHidden[] = {"template", "svg", "math"};

template <size_t N>
const char* namedFrom(const char* at, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (isNamed(at, name)) return name;
    }
    return nullptr;
}

class TitleScan {
public:
    explicit TitleScan(StringBuffer& out) : m_out(out) {}

    // Reads `page` up to its title and appends the title's text.
    void run(const char* page) {
        for (const char* at = std::strchr(page, '<'); at != nullptr; at = std::strchr(at, '<')) {
            at = pastMarkup(at);
            if (at == nullptr) return;
        }
    }

private:
    // Behind the construct that starts at the '<' at `at`; null when the scan is over (the
    // title was found, or the construct runs to the end of the text).
    const char* pastMarkup(const char* at) {
        if (std::strncmp(at, "<!--", 4) == 0) return commentEnd(at + 4);
        // A doctype, a processing instruction or "</" not followed by a letter: up to '>'.
        if (at[1] == '!' || at[1] == '?' || (at[1] == '/' && at[2] != '\0' && !isAsciiLetter(at[2]))) {
            const char* close = std::strchr(at + 2, '>');
            return close != nullptr ? close + 1 : nullptr;
        }
        if (at[1] == '/' && isAsciiLetter(at[2])) return pastEndTag(at + 2);
        if (isAsciiLetter(at[1])) return pastStartTag(at + 1);
        return at + 1;  // a '<' that opens no markup is text
    }

    const char* pastStartTag(const char* name) {
        if (m_hidden == nullptr && isNamed(name, "title")) {
            const char* text = tagEnd(name + 5).next;
            if (text != nullptr) appendTitleText(text, m_out);
            return nullptr;
        }
        const TagEnd end = tagEnd(nameEnd(name));
        if (end.next == nullptr) return nullptr;
        const bool foreign = m_hidden != nullptr && std::strcmp(m_hidden, "template") != 0;
        if (const char* raw = namedFrom(name, kRawText); raw != nullptr && !foreign) return rawTextEnd(end.next, raw);
        const char* hidden = namedFrom(name, kHidden);
        // svg and math take "/>" as an empty element, as foreign content does; a template does not.
        const bool opens = hidden != nullptr && !(end.selfClosing && std::strcmp(hidden, "template") != 0);
        if (opens && m_hidden == nullptr) {
            m_hidden = hidden;
            m_depth = 1;
        } else if (opens && hidden == m_hidden) {  // both point into kHidden
            ++m_depth;
        }
        return end.next;
    }

    const char* pastEndTag(const char* name) {
        if (m_hidden != nullptr && isNamed(name, m_hidden) && --m_depth == 0) m_hidden = nullptr;
        return tagEnd(nameEnd(name)).next;
    }

    static const char* nameEnd(const char* name) {
        while (*name != '\0' && !isSpace(*name) && *name != '/' && *name != '>') ++name;
        return name;
    }

    StringBuffer& m_out;
    // The template, svg or math element the scan is inside, and how many of it are open.
    const char* m_hidden = nullptr;
    size_t m_depth = 0;
};

}  // namespace

void HtmlHelp::getTitle(const char* page, StringBuffer& out) {
    if (page == nullptr) return;
    TitleScan(out).run(page);
}
