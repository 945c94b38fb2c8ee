// HtmlHelpTitle.cpp: the page's title, found as browsers find it.
//
// A browser's title is the first title element of the document. Text that only looks like one is
// not: "<title>" inside a comment or a script is text, and a title inside a template, an inline
// SVG image or a MathML formula belongs to that content (an SVG icon's title names the icon). So
// the page is read the way a browser's tokenizer reads it, markup construct by construct: every
// tag is passed over whole, quoted attribute values with it, so that a '>' or a "<title>" inside
// a value is not taken for markup; comments end where browsers end them; and script and style run
// to their end tag. A template is passed over up to the end tag that closes it, counting the
// templates nested inside it; browsers put everything behind one that never closes inside it. An
// svg or math element is passed over up to the end tag that balances it, counting the same
// elements nested inside it; one that never closes is not passed over, since browsers leave such
// an element at the first paragraph, division and the like, and a page whose markup breaks off
// inside an icon still has its title behind it.
//
// The scan goes forward only and stops at the first construct that runs to the end of the text,
// so it costs time in proportion to the page whatever the page holds. The one search that reads
// ahead, for the end tag that balances an svg or math element, reads a stretch the scan then
// jumps over, or, when it finds none, reads to the end once for all elements of that name behind
// it (see ForeignEnds).
#include <cstddef>
#include <cstring>
#include <vector>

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

const char* nameEnd(const char* name) {
    while (*name != '\0' && !isSpace(*name) && *name != '/' && *name != '>') ++name;
    return name;
}

// One construct of markup, read from its '<'.
struct Markup {
    const char* next = nullptr;  // behind it; null when it runs to the end of the text
    const char* name = nullptr;  // a start or end tag's name; null for anything else
    bool endTag = false;
    bool selfClosing = false;  // a start tag written with "/>"
};

Markup readMarkup(const char* at) {
    if (std::strncmp(at, "<!--", 4) == 0) return {commentEnd(at + 4)};
    // A doctype, a processing instruction or "</" not followed by a letter: up to '>'.
    if (at[1] == '!' || at[1] == '?' || (at[1] == '/' && at[2] != '\0' && !isAsciiLetter(at[2]))) {
        const char* close = std::strchr(at + 2, '>');
        return {close != nullptr ? close + 1 : nullptr};
    }
    const bool endTag = at[1] == '/';
    const char* name = at + (endTag ? 2 : 1);
    if (!isAsciiLetter(*name)) return {at + 1};  // a '<' that opens no markup is text
    const TagEnd end = tagEnd(nameEnd(name));
    return {end.next, name, endTag, end.selfClosing};
}

// Where the svg or math elements of one name end. Their content is read as browsers read foreign
// content: script and style are elements like any other, and a start tag written with "/>" is an
// empty element.
//
// A search for the balancing end tag that reaches the end of the text has read every later start
// and end tag of the name on its way; it matches them as it goes and keeps, for the rest of the
// scan, which of the starts balance and where. No later search is made, so that a page of
// elements that never close (or of one unclosed element around many closed ones) is read ahead
// once, not once per element. A later start that the search did not read as a tag lies in the
// text of a script or style element that the search read as markup; it is taken for one that
// never closes.
class ForeignEnds {
public:
    explicit ForeignEnds(const char* name) : m_name(name) {}

    const char* name() const { return m_name; }

    // Behind the end tag that balances the start tag at `start` (its '<'), whose content begins
    // at `content`; null when none does before the text ends.
    const char* balancingEnd(const char* start, const char* content) {
        return m_searchedToEnd ? knownEnd(start) : search(start, content);
    }

private:
    struct Start {
        const char* at;
        const char* end;  // behind its balancing end tag; null while none is seen
    };

    const char* search(const char* start, const char* content) {
        m_starts.assign(1, {start, nullptr});
        m_open.assign(1, 0);
        for (const char* at = std::strchr(content, '<'); at != nullptr; at = std::strchr(at, '<')) {
            const Markup markup = readMarkup(at);
            if (markup.next == nullptr) break;
            if (markup.name != nullptr && isNamed(markup.name, m_name)) {
                if (markup.endTag) {
                    m_starts[m_open.back()].end = markup.next;
                    m_open.pop_back();
                    if (m_open.empty()) return markup.next;
                } else if (!markup.selfClosing) {
                    m_open.push_back(m_starts.size());
                    m_starts.push_back({at, nullptr});
                }
            }
            at = markup.next;
        }
        m_searchedToEnd = true;
        m_open.clear();
        return nullptr;
    }

    // The scan asks for starts in page order, so one pass over the kept starts answers them all.
    const char* knownEnd(const char* start) {
        while (m_next < m_starts.size() && m_starts[m_next].at < start) ++m_next;
        return m_next < m_starts.size() && m_starts[m_next].at == start ? m_starts[m_next].end : nullptr;
    }

    const char* m_name;
    std::vector<Start> m_starts;  // in page order, from the last search
    std::vector<size_t> m_open;   // indexes into m_starts of the starts not balanced yet
    bool m_searchedToEnd = false;
    size_t m_next = 0;
};

// Script and style hold text up to their end tag, in the page and in a template; inside svg and
// math they are elements like any other.
constexpr const char* kRawText[] = {"script", "style"};

const char* rawTextNamed(const char* name) {
    for (const char* raw : kRawText) {
        if (isNamed(name, raw)) return raw;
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
        const Markup markup = readMarkup(at);
        if (markup.name == nullptr || markup.next == nullptr) return markup.next;
        if (markup.endTag) {
            if (m_templates > 0 && isNamed(markup.name, "template")) --m_templates;
            return markup.next;
        }
        return pastStartTag(at, markup);
    }

    const char* pastStartTag(const char* at, const Markup& tag) {
        if (m_templates == 0 && isNamed(tag.name, "title")) {
            appendTitleText(tag.next, m_out);
            return nullptr;
        }
        if (const char* raw = rawTextNamed(tag.name); raw != nullptr) return rawTextEnd(tag.next, raw);
        // A template takes no "/>" as an empty element; all that follows one is its content.
        if (isNamed(tag.name, "template")) {
            ++m_templates;
            return tag.next;
        }
        ForeignEnds* foreign = m_templates == 0 && !tag.selfClosing ? foreignNamed(tag.name) : nullptr;
        const char* end = foreign != nullptr ? foreign->balancingEnd(at, tag.next) : nullptr;
        return end != nullptr ? end : tag.next;
    }

    ForeignEnds* foreignNamed(const char* name) {
        for (ForeignEnds& foreign : m_foreign) {
            if (isNamed(name, foreign.name())) return &foreign;
        }
        return nullptr;
    }

    StringBuffer& m_out;
    size_t m_templates = 0;  // how many templates the scan is inside
    ForeignEnds m_foreign[2] = {ForeignEnds("svg"), ForeignEnds("math")};
};

}  // namespace

void HtmlHelp::getTitle(const char* page, StringBuffer& out) {
    if (page == nullptr) return;
    TitleScan(out).run(page);
}
