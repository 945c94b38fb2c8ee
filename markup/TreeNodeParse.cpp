// TreeNodeParse.cpp: the lenient XML parser that builds TreeNode documents.
//
// One forward pass over the text with a single position and fixed-length look-aheads. The open
// elements are the chain from the current element up through its parents, so nesting costs no
// stack. Entities are decoded once per piece of text as the piece arrives; a scan that finds no
// "?>" is remembered, so a text full of unterminated instructions is still read in linear time.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/LogNull.h"
#include "core/ParseEngine.h"
#include "core/ProgressMeter.h"
#include "core/StringBuffer.h"
#include "markup/AttributeSet.h"
#include "markup/BareAmpersands.h"
#include "markup/TreeInfo.h"
#include "markup/TreeNode.h"

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isWhiteByte(unsigned char c) { return isWhite(char(c)); }

// Whether an '&' right before `next` is one the writer keeps bare (BareAmpersands).
using KeptBareRule = bool (*)(const char* next, const char* end);

// Decodes "&lt;", "&gt;", "&quot;", "&apos;" and "&amp;" in `size` bytes in place and returns the
// new size. An "&amp;" stays as written where `keptBare` says the writer would give its '&' back
// bare, since that '&' would then start a reference when the saved text is read again. One pass
// gives what replacing the five names one after the other gives, since no replacement can form a
// new reference: "&amp;quot;" becomes "&quot;" (or stays, where kept).
size_t decodeXmlEntities(char* data, size_t size, KeptBareRule keptBare) {
    char* read = static_cast<char*>(std::memchr(data, '&', size));
    if (read == nullptr) return size;
    static constexpr struct {
        std::string_view name;
        char character;
    } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    char* const end = data + size;
    char* write = read;
    while (read < end) {
        if (*read == '&') {
            const std::string_view rest(read, size_t(end - read));
            bool replaced = false;
            for (const auto& entity : kEntities) {
                if (!rest.starts_with(entity.name)) continue;
                if (entity.character == '&' && keptBare(read + entity.name.size(), end)) break;
                *write++ = entity.character;
                read += entity.name.size();
                replaced = true;
                break;
            }
            if (replaced) continue;
        }
        *write++ = *read++;
    }
    return size_t(write - data);
}

// The same over the bytes of `text` from `from` on.
void decodeXmlEntities(StringBuffer& text, int from, KeptBareRule keptBare) {
    const int size = text.getSize();
    if (from >= size) return;
    const size_t kept = decodeXmlEntities(text.charPtrAt(from), size_t(size - from), keptBare);
    text.shorten(size - from - int(kept));
}

// Turns the raw text of CDATA sections, from `from` on, into the form of decoded text: each '&'
// that the writer would keep bare becomes "&amp;", as a decoded "&amp;" there stays. Only the
// bytes from the first such '&' on are rebuilt, so text joined piece by piece costs its length.
void keepAmpersandsAsWritten(StringBuffer& text, int from) {
    const char* const start = text.getString();
    const char* const end = start + text.getSize();
    const char* at = start + from;
    while (at < end && (*at != '&' || !BareAmpersands::keptInContent(at + 1, end))) ++at;
    if (at == end) return;
    const int rebuiltFrom = int(at - start);
    StringBuffer tail(int(end - at) + 64);
    const char* copied = at;
    for (; at < end; ++at) {
        if (*at != '&' || !BareAmpersands::keptInContent(at + 1, end)) continue;
        tail.appendBytes(copied, int(at + 1 - copied));
        tail.append("amp;");
        copied = at + 1;
    }
    tail.appendBytes(copied, int(end - copied));
    text.shorten(text.getSize() - rebuiltFrom);
    text.appendBuffer(tail);
}

}  // namespace

class TreeNode::XmlParser {
public:
    static constexpr int64_t kArenaTextBytes = 2048;

    XmlParser(const char* text, int32_t start, LogBase& log, ProgressMeter* meter, bool trim);
    // The same over the first `length` bytes of a text that need not end in a NUL.
    XmlParser(const char* text, int64_t length, LogBase& log);
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;
    ~XmlParser();

    // Runs the main loop to the end of the text and hands over the root (null when none).
    TreeNode* run();
    int32_t position() const { return int32_t(m_pos); }

    // The pseudo-attributes of a declaration or stylesheet instruction at `pos`, through its '>'.
    static void readDeclAttributes(const char* text, int64_t end, int64_t& pos, TreeNode* node);
    // Reads those pseudo-attributes one by one and hands each name and value to `visit`, until
    // it returns true (the position then stays after that attribute) or the '>' is passed.
    template <typename Visit>
    static void forEachDeclAttribute(const char* text, int64_t end, int64_t& pos, Visit visit);
    // Whether the instruction whose target begins at `pos` (just past "<?") is the XML declaration.
    static bool startsDeclaration(const char* text, int64_t end, int64_t pos) {
        return textAt(text, end, pos, "xml", true) && pos + 3 < end && isWhite(text[pos + 3]);
    }
    // Where the pseudo-attributes begin after the target name of a declaration or stylesheet
    // instruction at `pos`: past white space and one '/'.
    static int64_t declarationBodyStart(const char* text, int64_t end, int64_t pos);
    // Just past the "<?" of the first declaration in the prolog, read as the main loop reads
    // it; -1 when an element, or the end of the text, comes first.
    int64_t findLeadingDeclaration();

private:
    // How the literal-aware walk over a DOCTYPE ends: at the DOCTYPE's own '>', in a literal,
    // comment or instruction that never closes, or at the end of the text.
    enum class DoctypeWalk : uint8_t { closes, runsIntoOpenConstruct, runsOut };
    struct ForeseenDoctype {
        int32_t start;
        DoctypeWalk walk;
    };

    char at(int64_t pos) const { return pos < m_end ? m_text[pos] : '\0'; }
    bool atEnd() const { return m_pos >= m_end; }
    void skipWhite() { m_pos = skipWhiteFrom(m_text, m_end, m_pos); }
    static int64_t skipWhiteFrom(const char* text, int64_t end, int64_t pos);
    int64_t find(char c, int64_t from) const;
    int64_t findQuote(int64_t from) const;
    int64_t findText(std::string_view wanted, int64_t from) const;
    bool continuesWith(std::string_view wanted, bool ignoreCase) const {
        return textAt(m_text, m_end, m_pos, wanted, ignoreCase);
    }
    static bool textAt(const char* text, int64_t end, int64_t pos, std::string_view wanted, bool ignoreCase);
    bool textAt(int64_t pos, std::string_view wanted) const { return textAt(m_text, m_end, pos, wanted, false); }

    // Passes the stray '<' and white space after a '<'; the character that tells the kind of
    // construct there, or NUL at the end of the text.
    char constructKind();
    void readMarkup();
    bool readTextPiece();
    void readCdata();
    void addTextPiece(int64_t start, int64_t end);
    void readBang();
    void readDoctype();
    DoctypeWalk walkDoctype(int64_t& end);
    DoctypeWalk walkDoctypeFrom(int64_t start, int64_t& end) const;
    void foreseeDoctypeWalks(int64_t from);
    void readInstruction();
    void readEndTag();
    void readStartTag();
    void readAttribute(TreeNode* node, bool& empty);
    TreeNode* makeElement(const char* name, int length);
    void closeElement(TreeNode* element);
    void adoptPending(TreeNode* top);
    void finish();

    const char* m_text;
    int64_t m_end;
    int64_t m_pos;
    LogBase& m_log;
    ProgressMeter* m_meter;
    bool m_trim;
    TreeNode* m_current = nullptr;
    TreeNode* m_declaration = nullptr;
    TreeNode* m_stylesheet = nullptr;
    TreeNode* m_root = nullptr;
    StringBuffer m_prolog{kPrologCapacity};
    StringBuffer m_space;
    StringBuffer m_name;
    StringBuffer m_value;
    StringBuffer m_section;  // a run of CDATA sections
    // No "?>" exists at or after this position (m_end + 1 until a search fails).
    int64_t m_noInstructionEndFrom;
    // Once a DOCTYPE's walk has run into an open construct, how the walk of every later DOCTYPE
    // ends, nearest last; until then, not yet known.
    std::vector<ForeseenDoctype> m_foreseenDoctypes;
    bool m_doctypesForeseen = false;
    // Short texts (the HTML converter parses each tag on its own) take their few nodes from the
    // heap, so no arena block is made for one node.
    bool m_useArena;
};

TreeNode::XmlParser::XmlParser(const char* text, int32_t start, LogBase& log, ProgressMeter* meter, bool trim)
    : m_text(text), m_end(int64_t(std::strlen(text))), m_pos(start < 0 ? m_end : start), m_log(log), m_meter(meter),
      m_trim(trim), m_noInstructionEndFrom(m_end + 1), m_useArena(m_end - m_pos >= kArenaTextBytes) {
    if (m_pos > m_end) m_pos = m_end;
}

TreeNode::XmlParser::XmlParser(const char* text, int64_t length, LogBase& log)
    : m_text(text), m_end(length), m_pos(0), m_log(log), m_meter(nullptr), m_trim(true),
      m_noInstructionEndFrom(m_end + 1), m_useArena(false) {}

TreeNode::XmlParser::~XmlParser() {
    delete m_declaration;
    delete m_stylesheet;
}

int64_t TreeNode::XmlParser::skipWhiteFrom(const char* text, int64_t end, int64_t pos) {
    while (pos < end && isWhite(text[pos])) ++pos;
    return pos;
}

int64_t TreeNode::XmlParser::find(char c, int64_t from) const {
    if (from >= m_end) return m_end;
    const void* hit = std::memchr(m_text + from, c, size_t(m_end - from));
    return hit != nullptr ? static_cast<const char*>(hit) - m_text : m_end;
}

// The nearer of the next '"' and the next '\'', found in one scan: looking for each on its own
// would scan to the end of the text for the kind that never comes, once per bare value.
int64_t TreeNode::XmlParser::findQuote(int64_t from) const {
    int64_t pos = from;
    while (pos < m_end && m_text[pos] != '"' && m_text[pos] != '\'') ++pos;
    return pos;
}

int64_t TreeNode::XmlParser::findText(std::string_view wanted, int64_t from) const {
    if (from >= m_end) return m_end;
    const size_t hit = std::string_view(m_text + from, size_t(m_end - from)).find(wanted);
    return hit == std::string_view::npos ? m_end : from + int64_t(hit);
}

bool TreeNode::XmlParser::textAt(const char* text, int64_t end, int64_t pos, std::string_view wanted, bool ignoreCase) {
    if (pos < 0 || end - pos < int64_t(wanted.size())) return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        char c = text[pos + int64_t(i)];
        if (ignoreCase && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

TreeNode* TreeNode::XmlParser::run() {
    if (m_meter != nullptr && m_end > 0) m_meter->reset(uint32_t(m_end));
    while (!atEnd()) {
        if (m_current == nullptr) {
            // Text outside every element is dropped.
            skipWhite();
            if (atEnd()) break;
            const int64_t open = find('<', m_pos);
            if (open >= m_end) {
                m_pos = m_end;
                break;
            }
            m_pos = open + 1;
        } else if (!readTextPiece()) {
            break;
        }
        readMarkup();
    }
    finish();
    if (m_meter != nullptr && m_end > 0) m_meter->finish();
    TreeNode* root = m_root;
    m_root = nullptr;
    return root;
}

// The position is right after a '<'. Stray '<' and white space before the construct are passed
// over before its kind is read: an element name cannot begin with '!' or '?', since the writer
// would give such an element back as a comment, a declaration or an instruction.
char TreeNode::XmlParser::constructKind() {
    while (at(m_pos) == '<' || isWhite(at(m_pos))) ++m_pos;
    return at(m_pos);
}

void TreeNode::XmlParser::readMarkup() {
    switch (constructKind()) {
    case '\0': break;
    case '!': readBang(); break;
    case '?': readInstruction(); break;
    case '/': readEndTag(); break;
    default: readStartTag(); break;
    }
}

void TreeNode::XmlParser::readBang() {
    if (continuesWith("![CDATA[", false)) {
        readCdata();
    } else if (continuesWith("!--", false)) {
        const int64_t close = findText("-->", m_pos + 3);
        if (close >= m_end) {
            m_log.logError("Unclosed comment");
            m_pos = m_end;
        } else {
            m_pos = close + 3;
        }
    } else if (continuesWith("!doctype", true)) {
        readDoctype();
    } else {
        const int64_t close = find('>', m_pos);
        m_pos = close < m_end ? close + 1 : m_end;
    }
}

// Kept for the prolog with its nested brackets, the final '>' included. One that is not kept is
// logged: written back before the root, it would not read back as itself. One that runs to the
// end of the text would swallow the whole document; one whose literal, comment or instruction
// never closes would close it on a quote, "-->" or "?>" of the written document. The latter is
// mended as a DOCTYPE written without regard to literals reads, ending at its first '>', so that
// the document after it still loads.
void TreeNode::XmlParser::readDoctype() {
    int64_t end = m_end;
    const DoctypeWalk walk = walkDoctype(end);
    if (walk == DoctypeWalk::closes) {
        m_prolog.appendChar('<');
        m_prolog.appendBytes(m_text + m_pos, int(end - m_pos));
        m_prolog.appendChar('\n');
        m_pos = end;
        return;
    }
    m_log.logError("Failed to parse DTD");
    const int64_t close = walk == DoctypeWalk::runsIntoOpenConstruct ? find('>', m_pos) : m_end;
    m_pos = close < m_end ? close + 1 : m_end;
}

// How the walk over the DOCTYPE at the position ends; `end` is just past its '>' when it closes.
// The first walk that runs into an open construct runs to the end of the text, and so may the
// walk of each later DOCTYPE: their ways are foreseen in one backward pass then, so a text of many
// such DOCTYPEs is still read in linear time.
TreeNode::XmlParser::DoctypeWalk TreeNode::XmlParser::walkDoctype(int64_t& end) {
    if (m_doctypesForeseen) {
        while (!m_foreseenDoctypes.empty() && m_foreseenDoctypes.back().start < m_pos) m_foreseenDoctypes.pop_back();
        if (!m_foreseenDoctypes.empty() && m_foreseenDoctypes.back().start == m_pos &&
            m_foreseenDoctypes.back().walk != DoctypeWalk::closes) {
            return m_foreseenDoctypes.back().walk;
        }
    }
    const DoctypeWalk walk = walkDoctypeFrom(m_pos, end);
    if (walk == DoctypeWalk::runsIntoOpenConstruct && !m_doctypesForeseen) foreseeDoctypeWalks(m_pos);
    return walk;
}

// The walk from `start` (depth 1) to the '>' that closes the DOCTYPE. Its quoted literals, and the
// comments and instructions of its internal subset, may hold '<' and '>' of their own: they are
// passed over whole, never counted.
TreeNode::XmlParser::DoctypeWalk TreeNode::XmlParser::walkDoctypeFrom(int64_t start, int64_t& end) const {
    int64_t depth = 1;
    for (int64_t pos = start; pos < m_end;) {
        const char c = m_text[pos];
        int64_t after = pos + 1;
        if (c == '"' || c == '\'') {
            after = find(c, pos + 1) + 1;
        } else if (textAt(pos, "<!--")) {
            after = findText("-->", pos + 4) + 3;
        } else if (textAt(pos, "<?")) {
            after = findText("?>", pos + 2) + 2;
        } else if (c == '<') {
            ++depth;
        } else if (c == '>' && --depth == 0) {
            end = after;
            return DoctypeWalk::closes;
        }
        if (after > m_end) return DoctypeWalk::runsIntoOpenConstruct;
        pos = after;
    }
    return DoctypeWalk::runsOut;
}

// The walk above taken backwards from the end of the text down to `from`, for every position at
// once: the course from a position follows from the course from the next one, or from just past
// the nearest closer of the construct that starts there. A course is the lowest depth reached at
// a '>', relative to where it starts, and whether it runs into an open construct; a walk that
// starts at depth 1 closes when that depth is -1 or lower.
void TreeNode::XmlParser::foreseeDoctypeWalks(int64_t from) {
    struct Course {
        int64_t lowest;
        bool intoOpen;
    };
    constexpr int64_t kNoLower = INT64_MAX;
    constexpr Course kToTheEnd{kNoLower, false};
    constexpr Course kIntoOpen{kNoLower, true};
    // The courses from the next eight positions, by position modulo eight; those at or past the end
    // of the text go to the end.
    Course ahead[8] = {kToTheEnd, kToTheEnd, kToTheEnd, kToTheEnd, kToTheEnd, kToTheEnd, kToTheEnd, kToTheEnd};
    auto courseAt = [&ahead](int64_t pos) -> Course& { return ahead[pos & 7]; };
    Course pastQuote = kIntoOpen, pastApostrophe = kIntoOpen, pastComment = kIntoOpen, pastInstruction = kIntoOpen;
    for (int64_t pos = m_end - 1; pos >= from; --pos) {
        // The nearest closer of each kind that a construct starting here would end at.
        if (at(pos + 1) == '"') pastQuote = courseAt(pos + 2);
        if (at(pos + 1) == '\'') pastApostrophe = courseAt(pos + 2);
        if (textAt(pos + 4, "-->")) pastComment = courseAt(pos + 7);
        if (textAt(pos + 2, "?>")) pastInstruction = courseAt(pos + 4);
        const Course next = courseAt(pos + 1);
        Course here = next;
        const char c = m_text[pos];
        if (c == '"') here = pastQuote;
        else if (c == '\'') here = pastApostrophe;
        else if (textAt(pos, "<!--")) here = pastComment;
        else if (textAt(pos, "<?")) here = pastInstruction;
        else if (c == '<') here.lowest = next.lowest == kNoLower ? kNoLower : next.lowest + 1;
        else if (c == '>') here.lowest = next.lowest == kNoLower ? -1 : std::min<int64_t>(-1, next.lowest - 1);
        courseAt(pos) = here;
        if (textAt(m_text, m_end, pos, "!doctype", true)) {
            const DoctypeWalk walk = here.lowest <= -1 ? DoctypeWalk::closes
                                     : here.intoOpen   ? DoctypeWalk::runsIntoOpenConstruct
                                                       : DoctypeWalk::runsOut;
            m_foreseenDoctypes.push_back({int32_t(pos), walk});
        }
    }
    m_doctypesForeseen = true;
}

void TreeNode::XmlParser::readInstruction() {
    ++m_pos;  // past the '?'
    // Any white space after the name makes the declaration, a line end as well as a blank.
    const bool declaration = startsDeclaration(m_text, m_end, m_pos);
    if (declaration || continuesWith("xml-stylesheet", true)) {
        const int64_t nameStart = m_pos;
        while (m_pos < m_end && !isWhite(m_text[m_pos]) && m_text[m_pos] != '/' && m_text[m_pos] != '>') ++m_pos;
        const std::string name(m_text + nameStart, size_t(m_pos - nameStart));
        TreeNode* node = createDocument(name.c_str());
        TreeNode*& pending = declaration ? m_declaration : m_stylesheet;
        delete pending;
        pending = node;
        m_pos = declarationBodyStart(m_text, m_end, m_pos);
        readDeclAttributes(m_text, m_end, m_pos, node);
        return;
    }
    const int64_t close = m_pos < m_noInstructionEndFrom ? findText("?>", m_pos) : m_end;
    if (close >= m_end) {
        // Only the "<?" is passed over and the rest is read as it stands. Nothing is kept for
        // the prolog: written back before the root, an open "<?" would run to the first "?>" of
        // the written document (an element named "a?" holds one) when the text is read again.
        if (m_pos < m_noInstructionEndFrom) m_noInstructionEndFrom = m_pos;
        return;
    }
    m_prolog.append("<?");
    m_prolog.appendBytes(m_text + m_pos, int(close + 2 - m_pos));
    m_prolog.appendChar('\n');
    m_pos = close + 2;
}

int64_t TreeNode::XmlParser::declarationBodyStart(const char* text, int64_t end, int64_t pos) {
    pos = skipWhiteFrom(text, end, pos);
    return pos < end && text[pos] == '/' ? pos + 1 : pos;
}

// The declaration is looked for where the main loop would take it for the document's: in the
// prolog, before any element, and never inside a comment, a CDATA section, another instruction or
// a DOCTYPE (whose literals and internal subset may hold "<?xml"). The constructs before it are
// passed over by the main loop's own readers, so what they skip, and how they mend what never
// closes, is the same here; a DOCTYPE kept for the prolog is copied there as in a parse.
int64_t TreeNode::XmlParser::findLeadingDeclaration() {
    while (!atEnd()) {
        skipWhite();
        const int64_t open = find('<', m_pos);
        if (open >= m_end) break;
        m_pos = open + 1;
        switch (constructKind()) {
        case '\0': return -1;
        case '!': readBang(); break;
        case '/': readEndTag(); break;
        case '?':
            if (startsDeclaration(m_text, m_end, m_pos + 1)) return m_pos + 1;
            readInstruction();
            break;
        default: return -1;  // an element: the prolog is over
        }
    }
    return -1;
}

void TreeNode::XmlParser::readDeclAttributes(const char* text, int64_t end, int64_t& pos, TreeNode* node) {
    forEachDeclAttribute(text, end, pos, [node](const StringBuffer& name, const StringBuffer& value) {
        node->attributeSet().addBytes(name.getString(), name.getSize(), value.getString(), value.getSize());
        return false;
    });
}

template <typename Visit>
void TreeNode::XmlParser::forEachDeclAttribute(const char* text, int64_t end, int64_t& pos, Visit visit) {
    StringBuffer name;
    StringBuffer value;
    pos = skipWhiteFrom(text, end, pos);
    while (pos < end && text[pos] != '>') {
        const int64_t start = pos;
        while (pos < end && !isWhite(text[pos]) && text[pos] != '=' && text[pos] != '?' && text[pos] != '>') ++pos;
        name.clear();
        name.appendBytes(text + start, int(pos - start));
        name.removeChar('"');
        // No name keeps a leading '/': the one '/' passed over after the instruction's own name
        // would take it from a first name when the written text is read again.
        int slashes = 0;
        while (slashes < name.getSize() && name.charAt(slashes) == '/') ++slashes;
        name.removeRange(0, slashes);
        pos = skipWhiteFrom(text, end, pos);
        value.clear();
        if (pos < end && text[pos] == '=') {
            pos = skipWhiteFrom(text, end, pos + 1);
            if (pos < end && text[pos] == '"') ++pos;
            if (pos < end && text[pos] == '\'') ++pos;
            const int64_t valueStart = pos;
            while (pos < end && text[pos] != '"' && text[pos] != '\'' && text[pos] != '\r' && text[pos] != '\n') ++pos;
            value.appendBytes(text + valueStart, int(pos - valueStart));
            decodeXmlEntities(value, 0, BareAmpersands::keptInAttribute);
            if (pos < end && text[pos] == '"') ++pos;
            if (pos < end && text[pos] == '\'') ++pos;
        }
        const bool enough = visit(std::as_const(name), std::as_const(value));
        pos = skipWhiteFrom(text, end, pos);
        if (pos < end && text[pos] == '?') pos = skipWhiteFrom(text, end, pos + 1);
        if (pos == start) ++pos;  // a byte no rule consumes is passed over
        if (enough) return;
    }
    if (pos < end) ++pos;
}

void TreeNode::XmlParser::readEndTag() {
    int64_t pos = m_pos;
    while (pos < m_end && m_text[pos] != '>' && m_text[pos] != '<') ++pos;
    if (pos < m_end && m_text[pos] == '<') {
        m_log.logError("Error in closing tag");
        if (m_current != nullptr) m_log.logData("error_tag", m_current->getTag());
        m_pos = pos;  // the '<' starts the next construct
    } else {
        m_pos = pos < m_end ? pos + 1 : m_end;
    }
    if (m_meter != nullptr) m_meter->setPosition(uint32_t(m_pos));
    if (m_current != nullptr) closeElement(m_current);
}

void TreeNode::XmlParser::readStartTag() {
    int64_t nameEnd = m_pos;
    while (nameEnd < m_end && !isWhite(m_text[nameEnd]) && m_text[nameEnd] != '/' && m_text[nameEnd] != '>') ++nameEnd;
    if (nameEnd >= m_end) {
        m_pos = m_end;
        return;
    }
    m_name.clear();
    m_name.appendBytes(m_text + m_pos, int(nameEnd - m_pos));
    m_name.removeChar('<');
    m_pos = nameEnd;
    skipWhite();
    bool empty = false;
    if (at(m_pos) == '/') {
        empty = true;
        ++m_pos;
    }
    TreeNode* element = makeElement(m_name.getString(), m_name.getSize());
    skipWhite();
    while (m_pos < m_end && m_text[m_pos] != '>') {
        const int64_t start = m_pos;
        readAttribute(element, empty);
        if (m_pos == start) ++m_pos;  // a byte no rule consumes is passed over
    }
    if (m_pos < m_end) ++m_pos;
    if (empty) closeElement(element);
    else m_current = element;
}

void TreeNode::XmlParser::readAttribute(TreeNode* element, bool& empty) {
    const int64_t nameStart = m_pos;
    while (m_pos < m_end) {
        const char c = m_text[m_pos];
        if (isWhite(c) || c == '=' || c == '/' || c == '>') break;
        ++m_pos;
    }
    m_name.clear();
    m_name.appendBytes(m_text + nameStart, int(m_pos - nameStart));
    m_name.removeChar('"');
    m_name.removeChar('\'');
    m_name.removeChar('<');
    skipWhite();
    m_value.clear();
    if (at(m_pos) == '=') {
        ++m_pos;
        skipWhite();
        const char quote = at(m_pos);
        int64_t valueEnd;
        if (quote == '"' || quote == '\'') {
            ++m_pos;
            valueEnd = find(quote, m_pos);
        } else {
            // A bare value runs to the next quote of either kind; white space does not end it.
            valueEnd = findQuote(m_pos);
        }
        m_value.appendBytes(m_text + m_pos, int(valueEnd - m_pos));
        decodeXmlEntities(m_value, 0, BareAmpersands::keptInAttribute);
        m_pos = valueEnd;
        if (at(m_pos) == '"' || at(m_pos) == '\'') ++m_pos;
    }
    element->attributeSet().addBytes(m_name.getString(), m_name.getSize(), m_value.getString(), m_value.getSize());
    skipWhite();
    if (at(m_pos) == '/') {
        empty = true;
        ++m_pos;
        skipWhite();
    }
}

TreeNode* TreeNode::XmlParser::makeElement(const char* name, int length) {
    TreeInfo* document = m_current != nullptr ? m_current->m_document : new TreeInfo();
    if (m_current == nullptr) document->getArena().sizeForText(size_t(m_end - m_pos));
    void* memory = m_useArena ? document->getArena().allocate(sizeof(TreeNode)) : nullptr;
    TreeNode* element = memory != nullptr ? new (memory) TreeNode(nullptr, nullptr) : new TreeNode(nullptr, nullptr);
    element->m_inArena = memory != nullptr ? 1 : 0;
    if (length > 0) element->setTagBytes(name, size_t(length));
    if (m_current != nullptr) {
        m_current->linkChild(element);
    } else {
        element->m_document = document;
        document->setRoot(element);
    }
    return element;
}

// Inside an element: one piece of text, leaving the position after the next '<'. False when the
// text ended first.
bool TreeNode::XmlParser::readTextPiece() {
    if (m_trim) {
        skipWhite();
    } else {
        const int64_t start = m_pos;
        skipWhite();
        m_space.clear();
        m_space.appendBytes(m_text + start, int(m_pos - start));
    }
    const int64_t start = m_pos;
    const int64_t open = find('<', m_pos);
    m_pos = open < m_end ? open + 1 : m_end;
    int64_t end = open;
    if (m_trim) {
        while (end > start && isWhite(m_text[end - 1])) --end;
    }
    if (end > start) addTextPiece(start, end);
    return open < m_end;
}

void TreeNode::XmlParser::addTextPiece(int64_t start, int64_t end) {
    const size_t length = size_t(end - start);
    TreeNode& element = *m_current;
    const size_t space = m_trim ? 0 : size_t(m_space.getSize());
    if (m_useArena && !element.m_content && element.m_parsedContent == nullptr) {
        // The first piece goes to the arena, decoded there: most elements have only this one.
        if (auto* text = static_cast<char*>(element.m_document->getArena().allocate(space + length + 1)); text != nullptr) {
            std::memcpy(text, m_space.getString(), space);
            std::memcpy(text + space, m_text + start, length);
            const size_t decoded = space + decodeXmlEntities(text + space, length, BareAmpersands::keptInContent);
            text[decoded] = '\0';
            element.m_parsedContent = text;
            element.m_parsedContentLength = uint32_t(decoded);
            return;
        }
    }
    const bool joining = element.m_content || element.m_parsedContent != nullptr;
    StringBuffer& content = element.contentBuffer(0);
    if (element.m_cdata != 0) {
        // Text joins the sections read so far: from now on the whole content is text, and those
        // sections are pieces of it.
        if (m_trim) content.trimWhere(isWhiteByte);
        keepAmpersandsAsWritten(content, 0);
        element.m_cdata = 0;
    }
    if (space > 0) content.appendBuffer(m_space);
    if (joining && content.getSize() > 0) content.appendChar(' ');
    const int from = content.getSize();
    content.appendBytes(m_text + start, int(length));
    // Only the new piece: text already decoded is never decoded a second time.
    decodeXmlEntities(content, from, BareAmpersands::keptInContent);
}

// The position is on the '!' of "<![CDATA[". Outside every element the section is text and goes
// like all text there. Inside, sections that follow one another directly are one run, which is
// how a text holding "]]>" is written as CDATA. Content made of runs alone keeps the CDATA flag and
// is written back as one section, their raw text joined by one space. Once text and sections
// are mixed, the content is text and a run is a text piece like any other: trimmed with trim on,
// joined by one space, and with each '&' that the writer would keep bare turned into "&amp;".
void TreeNode::XmlParser::readCdata() {
    constexpr std::string_view kOpen = "![CDATA[";
    if (m_current == nullptr) {
        const int64_t close = findText("]]>", m_pos + int64_t(kOpen.size()));
        m_pos = close < m_end ? close + 3 : m_end;
        return;
    }
    m_section.clear();
    while (true) {
        m_pos += int64_t(kOpen.size());
        const int64_t close = findText("]]>", m_pos);
        m_section.appendBytes(m_text + m_pos, int(close - m_pos));
        if (close >= m_end) {
            // Not terminated: the rest of the text is content and the parse ends.
            m_pos = m_end;
            break;
        }
        m_pos = close + 3;
        if (!continuesWith("<![CDATA[", false)) break;
        ++m_pos;  // onto the next section's '!'
    }
    TreeNode& element = *m_current;
    const bool joinsText = element.getContentLength() > 0 && element.m_cdata == 0;
    if (element.getContentLength() == 0) element.m_cdata = 1;
    if (joinsText && m_trim) m_section.trimWhere(isWhiteByte);
    if (joinsText && m_section.getSize() == 0) return;
    StringBuffer& content = element.contentBuffer(kContentCapacity);
    if (content.getSize() > 0) content.appendChar(' ');
    const int from = content.getSize();
    content.appendBuffer(m_section);
    if (joinsText) keepAmpersandsAsWritten(content, from);
}

void TreeNode::XmlParser::adoptPending(TreeNode* top) {
    TreeInfo* document = top->m_document;
    document->setDeclaration(m_declaration);
    document->setStylesheet(m_stylesheet);
    m_declaration = nullptr;
    m_stylesheet = nullptr;
    top->setPrologText(m_prolog.getString());
}

void TreeNode::XmlParser::closeElement(TreeNode* element) {
    if (element->m_parent == nullptr) {
        adoptPending(element);
        if (m_root != nullptr && m_root != element) m_root->deleteTree();
        m_root = element;
    }
    m_current = element->m_parent;
}

void TreeNode::XmlParser::finish() {
    if (m_current == nullptr) return;
    TreeNode* top = m_current;
    while (top->m_parent != nullptr) top = top->m_parent;
    m_current = nullptr;
    if (m_root == nullptr) {
        // Elements never closed are accepted, rooted at the first open one.
        adoptPending(top);
        m_root = top;
    } else {
        top->deleteTree();
    }
}

bool TreeNode::parse(ParseEngine& scanner, LogBase* log, ProgressMeter* meter, TreeNode*& root, bool trim) {
    LogNull quiet;
    XmlParser parser(scanner.getText().getString(), scanner.getPosition(), log != nullptr ? *log : quiet, meter, trim);
    root = parser.run();
    scanner.setPosition(parser.position());
    return root != nullptr;
}

bool TreeNode::parseText(const StringBuffer& text, LogBase* log, ProgressMeter* meter, TreeNode*& root, bool trim) {
    // The parse only reads, so it runs on the caller's text itself rather than a scanner's copy.
    LogNull quiet;
    XmlParser parser(text.getString(), 0, log != nullptr ? *log : quiet, meter, trim);
    root = parser.run();
    return root != nullptr;
}

void TreeNode::parseDeclAttributes(ParseEngine& scanner, TreeNode* node, LogBase* log) {
    const char* text = scanner.getText().getString();
    const int64_t end = int64_t(std::strlen(text));
    int64_t pos = scanner.getPosition();
    if (node == nullptr || pos < 0 || pos > end) return;
    XmlParser::readDeclAttributes(text, end, pos, node);
    scanner.setPosition(int32_t(pos));
}

void TreeNode::readDeclaredEncoding(const char* text, size_t size, StringBuffer& encoding) {
    encoding.clear();
    // A parse reads up to the first NUL, and so does this search.
    const void* nul = std::memchr(text, '\0', size);
    const int64_t end = nul != nullptr ? static_cast<const char*>(nul) - text : int64_t(size);
    LogNull quiet;
    XmlParser search(text, end, quiet);
    const int64_t target = search.findLeadingDeclaration();
    if (target < 0) return;
    int64_t pos = XmlParser::declarationBodyStart(text, end, target + 3);  // past "xml"
    XmlParser::forEachDeclAttribute(text, end, pos, [&encoding](const StringBuffer& name, const StringBuffer& value) {
        if (!name.equalsIgnoreCase("encoding")) return false;
        encoding.appendBuffer(value);
        encoding.trimWhere(isWhiteByte);
        return true;
    });
}

void TreeNode::setPrologText(const char* text) {
    if (m_document == nullptr) return;
    m_document->setProlog(text != nullptr && *text != '\0' ? new StringBuffer(text) : nullptr);
}
