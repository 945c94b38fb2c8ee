// HtmlParse.cpp: cutting tags out of HTML text and classifying them by name.
//
// Classification is a fixed decision on the first letters followed by a few prefix tests, in
// the order that settles overlapping names (table before thead before th).
#include "markup/HtmlParse.h"

#include <cstring>

#include "core/StringBuffer.h"

namespace {

bool isQuote(char c) { return c == '"' || c == '\''; }

// The name at `n` (lower-cased, ending in a name end or NUL) and the tests of the decision.
class TagName {
public:
    // TagName only holds the pointer, so it reads the same buffer that copyTagName lower-cased; it
    // never copies or checks the length.
    explicit TagName(const char* n) : m_n(n) {}
    char first() const { return m_n[0]; }
    // True when the name is a single letter, because its second character already ends the name:
    // for "<b>", m_n[1] is '>'.
    bool ends() const { return HtmlParse::isTagNameEnd(m_n[1]); }
    bool second(char c) const { return m_n[1] == c; }
    // Only asked after second() matched a letter, so the third char exists.
    bool third(char c) const { return m_n[2] == c; }
    // Compares only the prefix's length. A name shorter than the prefix differs at its terminator,
    // so "co" does not begin with "col".
    bool begins(const char* prefix) const { return std::strncmp(m_n, prefix, std::strlen(prefix)) == 0; }
    char at(int i) const { return m_n[i]; }

private:
    const char* m_n;
};

int codeForA(const TagName& t) {
    // A bare "a" gets 23. Other a-names reach the prefix tests, and one such as "abbr" falls
    // through to kTagUnknown.
    if (t.ends()) return 23;
    if (t.begins("area")) return 65;
    if (t.begins("address")) return 10;
    if (t.begins("applet")) return 48;
    return HtmlParse::kTagUnknown;
}

int codeForB(const TagName& t) {
    if (t.ends()) return 51;
    if (t.second('r')) return 66;
    if (t.second('i')) return 52;
    if (t.begins("body")) return 3;
    // "basefont" and "base" share a prefix, so the longer one is tested inside: "basefont" gives
    // 63 and "base" gives 5.
    if (t.begins("base")) return t.begins("basef") ? 63 : 5;
    if (t.begins("block")) return 12;
    if (t.begins("bgso")) return 74;
    if (t.begins("blin")) return 75;
    if (t.begins("butt")) return 84;
    return HtmlParse::kTagUnknown;
}

int codeForC(const TagName& t) {
    if (t.begins("cent")) return 13;
    if (t.begins("capt")) return 39;
    // "colg" must come before "col", or "colgroup" would take col's 40 instead of 41.
    if (t.begins("colg")) return 41;
    if (t.begins("col")) return 40;
    return HtmlParse::kTagUnknown;
}

int codeForD(const TagName& t) {
    if (t.second('d')) return 32;
    if (t.second('e')) return 67;
    // The third letter splits the "di" names: "div" gives 14, "dir" gives 35, and any other
    // "di..." is unknown.
    if (t.second('i')) return t.third('v') ? 14 : t.third('r') ? 35 : HtmlParse::kTagUnknown;
    if (t.second('l')) return 30;
    if (t.second('t')) return 31;
    return HtmlParse::kTagUnknown;
}

int codeForF(const TagName& t) {
    if (t.second('o')) return t.third('n') ? 53 : t.third('r') ? 25 : HtmlParse::kTagUnknown;
    if (t.begins("fram")) return t.at(4) == 's' ? 71 : 70;
    if (t.begins("fiel")) return 87;
    return HtmlParse::kTagUnknown;
}

int codeForH(const TagName& t) {
    // The heading levels come first and map in order: "h3" gives 17 + ('3' - '1') = 19, and "h1"
    // to "h6" cover 17 to 22.
    for (char level = '1'; level <= '6'; ++level) {
        if (t.second(level)) return 17 + (level - '1');
    }
    // Only the second letter is read, so "head" and any other "he..." name give 1.
    if (t.second('e')) return 1;
    if (t.second('r')) return 15;
    if (t.second('t')) return HtmlParse::kTagHtml;
    return HtmlParse::kTagUnknown;
}

int codeForI(const TagName& t) {
    // A bare "i" gives 54. The second letter 'm' catches "img", and 'f' catches any "if..." name.
    if (t.ends()) return 54;
    if (t.second('m')) return 50;
    if (t.begins("input")) return 26;
    if (t.second('f')) return 73;
    if (t.begins("isindex")) return 6;
    if (t.begins("ins")) return 68;
    if (t.begins("ilay")) return 92;
    return HtmlParse::kTagUnknown;
}

int codeForL(const TagName& t) {
    // "link" is tested before the second-letter test, because "li" would also match it.
    if (t.begins("link")) return 7;
    if (t.second('i')) return 37;
    if (t.begins("lab")) return 86;
    if (t.begins("lay")) return 91;
    if (t.begins("leg")) return 88;
    return HtmlParse::kTagUnknown;
}

int codeForM(const TagName& t) {
    if (t.begins("meta")) return 2;
    if (t.begins("map")) return 64;
    if (t.begins("menu")) return 36;
    if (t.begins("mar")) return 77;
    if (t.begins("mul")) return 78;
    return HtmlParse::kTagUnknown;
}

int codeForN(const TagName& t) {
    if (t.begins("nos")) return 69;
    if (t.begins("nof")) return 72;
    if (t.begins("nob")) return 79;
    if (t.begins("noe")) return 80;
    if (t.begins("nol")) return 93;
    return HtmlParse::kTagUnknown;
}

int codeForO(const TagName& t) {
    if (t.begins("opti")) return 28;
    if (t.begins("obj")) return 90;
    if (t.begins("ol")) return 33;
    if (t.begins("optg")) return 89;
    return HtmlParse::kTagUnknown;
}

int codeForP(const TagName& t) {
    if (t.ends()) return 16;
    if (t.begins("pre")) return 24;
    if (t.begins("param")) return 49;
    return HtmlParse::kTagUnknown;
}

int codeForS(const TagName& t) {
    if (t.ends()) return 55;
    // Any "sp..." name, such as "span" or "spacer", gives 57.
    if (t.second('p')) return 57;
    if (t.begins("strong")) return 95;
    if (t.begins("script")) return 8;
    if (t.begins("style")) return 9;
    if (t.begins("sele")) return 27;
    if (t.begins("smal")) return 56;
    if (t.begins("strik")) return 58;
    if (t.begins("sub")) return 59;
    if (t.begins("sup")) return 60;
    if (t.begins("serv")) return 81;
    return HtmlParse::kTagUnknown;
}

int codeForT(const TagName& t) {
    // "tr" and "td" are settled by their second letter before the prefix tests run.
    if (t.second('r')) return 45;
    if (t.second('d')) return 46;
    if (t.begins("table")) return 38;
    // "thead" must come before the second('h') test just below, which would otherwise give it th's
    // 47.
    if (t.begins("thead")) return 42;
    if (t.second('h')) return 47;
    if (t.begins("title")) return 4;
    if (t.begins("tfoot")) return 44;
    if (t.begins("texta")) return 29;
    if (t.second('t')) return 61;
    return HtmlParse::kTagUnknown;
}

int codeForName(const TagName& t) {
    switch (t.first()) {
    case 'a': return codeForA(t);
    case 'b': return codeForB(t);
    case 'c': return codeForC(t);
    case 'd': return codeForD(t);
    // "embed" gives 76. For plain "em" the third character is the name end, not 'b', so it gives
    // 94.
    case 'e': return t.second('m') ? (t.third('b') ? 76 : 94) : HtmlParse::kTagUnknown;
    case 'f': return codeForF(t);
    case 'h': return codeForH(t);
    case 'i': return codeForI(t);
    // Every name starting with 'k' gives 85, and every name starting with 'w' gives 83, with no
    // further test.
    case 'k': return 85;
    case 'l': return codeForL(t);
    case 'm': return codeForM(t);
    case 'n': return codeForN(t);
    case 'o': return codeForO(t);
    case 'p': return codeForP(t);
    case 's': return codeForS(t);
    case 't': return codeForT(t);
    // A bare "u" gives 62, "ul" gives 34, and other "u..." names are unknown.
    case 'u': return t.ends() ? 62 : t.second('l') ? 34 : HtmlParse::kTagUnknown;
    case 'w': return 83;
    default: return HtmlParse::kTagUnknown;
    }
}

}  // namespace

// NUL is not a name end, so callers that may reach the end of the text test for it themselves.
bool HtmlParse::isTagNameEnd(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

void HtmlParse::copyTagName(char* nameStart, StringBuffer& name) {
    name.clear();
    char* end = nameStart;
    // The name is lower-cased where it lies, in the caller's buffer, as well as copied; the scan
    // stops at NUL or at the first name end.
    for (; *end != '\0' && !isTagNameEnd(*end); ++end) {
        if (*end >= 'A' && *end <= 'Z') *end = char(*end - 'A' + 'a');
    }
    name.appendBytes(nameStart, int(end - nameStart));
}

const char* HtmlParse::scanTag(const char* position, StringBuffer& out, bool raw) {
    if (position == nullptr) return nullptr;
    char open = '\0';         // the quote of the run we are in
    bool justClosed = false;  // a quote closed a run and only quotes followed since
    const char* at = position;
    for (; *at != '\0'; ++at) {
        const char c = *at;
        // In raw mode quotes are not tracked, so the first '>' closes the construct.
        if (raw) {
            if (c == '>') break;
        } else if (open != '\0') {
            if (c == open) {
                open = '\0';
                justClosed = true;
            }
        } else if (isQuote(c)) {
            // A quote right after a run closes does not open a new run. In `<a b="x"">` the fourth
            // quote is ignored, so the '>' after it ends the tag.
            if (!justClosed) open = c;
        } else if (c == '>') {
            break;
        } else {
            justClosed = false;
        }
    }
    // If the text ends before a closing '>', the function returns null and nothing is appended to
    // `out`.
    if (*at == '\0') return nullptr;
    out.appendBytes(position, int(at + 1 - position));
    return at + 1;
}

int HtmlParse::tagCode(StringBuffer& tag, int& kind, StringBuffer& name) {
    const int length = tag.getSize();
    // The text must be at least "<>" and start with '<' and end with '>'. "<>" gets past this
    // check with an empty name, and it classifies as kTagUnknown.
    if (length < 2 || tag.charAt(0) != '<' || tag.charAt(length - 1) != '>') return kNotATag;
    const bool endTag = tag.charAt(1) == '/';
    char* nameStart = tag.charPtrAt(endTag ? 2 : 1);
    // This call must come before the classification below, because codeForName reads the same
    // characters and only knows lower-case names.
    copyTagName(nameStart, name);
    const int code = codeForName(TagName(nameStart));
    // "</p>" is an end tag and "<br/>" is an empty tag, because its character before '>' is '/'.
    // Anything else is a start tag; an end tag is never reported as empty.
    kind = endTag ? kEndTag : tag.charAt(length - 2) == '/' ? kEmptyTag : kStartTag;
    return code;
}
