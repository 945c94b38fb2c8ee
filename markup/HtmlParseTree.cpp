// HtmlParseTree.cpp: the HTML tree builder: one pass over a page that turns its tags, text,
// comments and DOCTYPE into a document tree under "root", repairing the usual faults of real
// pages by a fixed set of rules.
//
// The open elements are the chain from the current element up through its parents, and the
// open tags are counted in two integer stacks, so a page nests as deep as it likes without
// recursion. Each kept tag is read by the XML parser from its own cleaned text, with repeated
// attribute names replacing each other; the element it gives is moved into the tree.
#include <cstring>

#include "core/ExtIntArray.h"
#include "core/StringBuffer.h"
#include "markup/AttributeSet.h"
#include "markup/HtmlHelp.h"
#include "markup/HtmlParse.h"
#include "markup/TreeNode.h"

namespace {

// Tag codes the builder's rules name.
enum Code : int {
    kHead = 1, kBody = 3, kTitle = 4, kBase = 5, kScript = 8, kStyle = 9, kAddress = 10,
    kBlockquote = 12, kCenter = 13, kDiv = 14, kP = 16, kH1 = 17, kH6 = 22, kA = 23, kPre = 24,
    kForm = 25, kInput = 26, kSelect = 27, kOption = 28, kTextarea = 29, kDl = 30, kDt = 31,
    kDd = 32, kOl = 33, kUl = 34, kDir = 35, kMenu = 36, kLi = 37, kTable = 38, kCaption = 39,
    kColgroup = 41, kThead = 42, kTfoot = 44, kTr = 45, kTd = 46, kTh = 47, kApplet = 48,
    kImg = 50, kB = 51, kBig = 52, kFont = 53, kI = 54, kS = 55, kSmall = 56, kStrike = 58,
    kSub = 59, kSup = 60, kTt = 61, kU = 62, kMap = 64, kBr = 66, kDel = 67, kIns = 68,
    kNoscript = 69, kFrameset = 71, kNoframes = 72, kNobr = 79, kEm = 94, kStrong = 95,
};

constexpr int kDefaultSkips[] = {kB, kI, kCenter, kEm, kU, kStrong, kFont, kBig, kTt, kS, kSmall, kBr, kStrike,
                                 kSub, kSup};

bool isContainer(int code) {
    switch (code) {
    case kHead: case kBody: case kTitle: case kScript: case kStyle: case kAddress: case kBlockquote:
    case kCenter: case kDiv: case kP: case kA: case kPre: case kForm: case kSelect: case kOption:
    case kTextarea: case kDl: case kDt: case kDd: case kOl: case kUl: case kDir: case kMenu: case kLi:
    case kTable: case kCaption: case kColgroup: case kThead: case kTfoot: case kTr: case kTd: case kTh:
    case kApplet: case kB: case kBig: case kFont: case kI: case kS: case kSmall: case kStrike: case kSub:
    case kSup: case kTt: case kU: case kMap: case kDel: case kIns: case kNoscript: case kFrameset:
    case kNoframes: case kEm: case kStrong: case HtmlParse::kTagHtml:
        return true;
    default:
        return code >= kH1 && code <= kH6;
    }
}

// Start tags that end an open paragraph.
bool closesParagraph(int code) {
    switch (code) {
    case kP: case kAddress: case kBlockquote: case kCenter: case kDiv: case kPre: case kForm:
        return true;
    default:
        return code >= kH1 && code <= kH6;
    }
}

// Tags that the open-tag stack does not count.
bool isUncounted(int code) {
    return code == kFont || code == kCenter || code == kBase || code == kImg || code == kBr || code == kInput;
}

// The tag an end tag must find current to close it, for the ends that close nothing else.
const char* ownElementOnly(int code) {
    switch (code) {
    case kBody: return "body";
    case HtmlParse::kTagHtml: return "html";
    case kTable: return "table";
    case kTd: return "td";
    case kTr: return "tr";
    default: return nullptr;
    }
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool beginsNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

// The next "</script>" (case ignored) at or after `from`, else the end of the text.
const char* findScriptEnd(const char* from) {
    for (const char* at = std::strchr(from, '<'); at != nullptr; at = std::strchr(at + 1, '<')) {
        if (beginsNoCase(at, "</script>")) return at;
    }
    return from + std::strlen(from);
}

// Repeated attribute names replace each other only while one tag is parsed.
class ReplacingAttributes {
public:
    ReplacingAttributes() { AttributeSet::setReplaceExisting(true); }
    ReplacingAttributes(const ReplacingAttributes&) = delete;
    ReplacingAttributes& operator=(const ReplacingAttributes&) = delete;
    ~ReplacingAttributes() { AttributeSet::setReplaceExisting(false); }
};

class TreeBuilder {
public:
    static constexpr int kStackCapacity = 64;
    static constexpr int kStackStep = 16384;

    TreeBuilder(const HtmlParse& parser, TreeNode* root, int codePage)
        : m_parser(parser), m_current(root), m_codePage(codePage) {}

    // Builds from the first '<' of the text to its end.
    void run(const char* position);

private:
    // What became of one tag after the structural rules.
    enum class Outcome { Apply, Ignore };

    const char* readRawScript(const char* position);
    const char* cutConstruct(const char* position);
    void addLeaf();
    void addTag();
    Outcome applyRules(int code, int kind);
    Outcome applyTagStack(int code, int kind);
    void applyTableStack(int code, int kind);
    void applyImplicitCloses(int code, int kind);
    void makeOrClose(int code, int kind, bool skipped);
    const char* readTextPiece(const char* position);
    void addText(StringBuffer& piece, bool raw);
    // Moves the current element to its parent; false at the top.
    bool moveUp();

    const HtmlParse& m_parser;
    TreeNode* m_current;
    int m_codePage;
    // Open tags can be as many as the page has; the stacks grow in large steps.
    ExtIntArray m_tags{kStackCapacity, kStackStep};
    ExtIntArray m_tables{kStackCapacity, kStackStep};
    bool m_paragraphOpen = false;
    bool m_optionOpen = false;
    bool m_dtOpen = false;
    bool m_ddOpen = false;
    bool m_liOpen = false;
    bool m_inPre = false;
    bool m_inScript = false;
    bool m_rowExpected = false;
    bool m_formClosePending = false;
    // No "-->" follows this position; null until a search failed.
    const char* m_noCommentEndFrom = nullptr;
    // Scratch texts reused for every construct.
    StringBuffer m_construct;
    StringBuffer m_cleaned;
    StringBuffer m_name;
    StringBuffer m_piece;
};

bool TreeBuilder::moveUp() {
    TreeNode* parent = m_current->getParent();
    if (parent == nullptr) return false;
    m_current = parent;
    return true;
}

void TreeBuilder::run(const char* position) {
    while (true) {
        if (m_inScript && !beginsNoCase(position, "</script>")) {
            position = readRawScript(position);
            if (*position == '\0') return;
        }
        position = cutConstruct(position);
        if (position == nullptr) return;  // not closed before the end: keep what was made
        if (m_construct.getSize() > 1 && m_construct.charAt(1) == '!') addLeaf();
        else addTag();
        while (isWhite(*position)) ++position;
        if (*position == '\0') return;
        if (*position != '<') {
            position = readTextPiece(position);
            if (*position == '\0') return;
        }
    }
}

// Script text that starts with '<' stays raw in the script element's own content.
const char* TreeBuilder::readRawScript(const char* position) {
    const char* end = findScriptEnd(position);
    if (end > position) {
        if (m_current->getContentLength() > 0) m_current->appendContent(" ");
        m_piece.clear();
        m_piece.appendBytes(position, int(end - position));
        m_current->appendContent(m_piece.getString());
        m_current->setCdata(true);
    }
    return end;
}

// Copies the construct at the '<' into m_construct; null when it is not closed.
const char* TreeBuilder::cutConstruct(const char* position) {
    m_construct.clear();
    if (beginsNoCase(position, "<!doctype")) {
        const char* close = std::strchr(position, '>');
        if (close != nullptr) {
            m_construct.appendBytes(position, int(close + 1 - position));
            return close + 1;
        }
        return HtmlParse::scanTag(position, m_construct, true);
    }
    if (position[1] == '!') {
        // Once no "-->" follows some position, none follows any later one: the search is not
        // repeated, so a page of unterminated "<!" constructs is still read in linear time.
        const bool mayClose = m_noCommentEndFrom == nullptr || position < m_noCommentEndFrom;
        const char* close = mayClose ? std::strstr(position, "-->") : nullptr;
        if (close != nullptr) {
            m_construct.appendBytes(position, int(close + 3 - position));
            return close + 3;
        }
        if (mayClose) m_noCommentEndFrom = position;
        return HtmlParse::scanTag(position, m_construct, true);
    }
    return HtmlParse::scanTag(position, m_construct, false);
}

// A comment or DOCTYPE becomes a leaf of the current element.
void TreeBuilder::addLeaf() {
    const char* tag = "comment";
    if (beginsNoCase(m_construct.getString(), "<!doctype")) {
        m_construct.replaceFirst("<!DOCTYPE", "");
        m_construct.removeChar('>');
        tag = "doctype";
    } else {
        m_construct.replaceFirst(m_construct.beginsWith("<!--") ? "<!--" : "<!", "");
        m_construct.replaceAll("-->", "");
    }
    m_construct.trim();
    TreeNode* leaf = TreeNode::newChildWithContent(m_current, tag, m_construct.getString());
    leaf->setCdata(m_construct.containsChar('\n') || m_construct.containsChar('&'));
}

void TreeBuilder::addTag() {
    HtmlHelp::cleanTag(m_construct.getString(), m_cleaned);
    int kind = HtmlParse::kStartTag;
    const int code = HtmlParse::tagCode(m_cleaned, kind, m_name);
    // A tag the cleaning cut short (more than 100 attribute values) has no kind or name: it is
    // dropped, its text with it.
    if (code == HtmlParse::kNotATag) return;
    if (applyRules(code, kind) == Outcome::Ignore) return;
    makeOrClose(code, kind, m_parser.isSkipped(code));
}

TreeBuilder::Outcome TreeBuilder::applyRules(int code, int kind) {
    const bool start = kind == HtmlParse::kStartTag;
    const bool end = kind == HtmlParse::kEndTag;
    if (code == kForm && end) m_formClosePending = false;
    if (code == kTable) {
        if (end && m_tables.getCount() == 0) return Outcome::Ignore;
        if (start) m_rowExpected = true;
    }
    if (m_rowExpected && start && code == kTd) {
        m_current = TreeNode::newChild(m_current, "tr");
        m_tags.append(kTr);
        m_rowExpected = false;
    } else if (m_rowExpected && start && code == kTr) {
        m_rowExpected = false;
    }
    if (!isUncounted(code) && applyTagStack(code, kind) == Outcome::Ignore) return Outcome::Ignore;
    if (code == kTable || code == kTr || code == kTd) applyTableStack(code, kind);
    applyImplicitCloses(code, kind);
    if (code == kP) m_paragraphOpen = start;
    if (code == kOption) m_optionOpen = start;
    if (code == kDd) m_ddOpen = start;
    if (code == kDt) m_dtOpen = start;
    if (code == kLi) m_liOpen = start;
    if (code == kPre && kind != HtmlParse::kEmptyTag) m_inPre = start;
    if (code == kScript && kind != HtmlParse::kEmptyTag) m_inScript = start;
    return Outcome::Apply;
}

TreeBuilder::Outcome TreeBuilder::applyTagStack(int code, int kind) {
    if (kind == HtmlParse::kStartTag) {
        if (m_tags.last() == kTd && code == kTd) m_tags.pop();
        m_tags.append(code);
        return Outcome::Apply;
    }
    if (kind != HtmlParse::kEndTag) return Outcome::Apply;
    if (m_tags.last() == code) {
        m_tags.pop();
        return Outcome::Apply;
    }
    while (true) {
        const int top = m_tags.last();
        if (top == kForm && m_formClosePending) {
            // The form whose end came early closes now, with the tag that was open inside it.
            moveUp();
            m_tags.pop();
            m_formClosePending = false;
            if (m_tags.last() == code) {
                m_tags.pop();
                return Outcome::Apply;
            }
            continue;
        }
        if (top == kForm) {
            m_tags.pop();
            return Outcome::Apply;
        }
        if (top == kNobr) {
            moveUp();
            m_tags.pop();
            return Outcome::Ignore;
        }
        if (code == kForm) {
            m_formClosePending = true;
            return Outcome::Ignore;
        }
        m_tags.pop();
        return Outcome::Apply;
    }
}

void TreeBuilder::applyTableStack(int code, int kind) {
    if (kind == HtmlParse::kEndTag) {
        m_tables.pop();
    } else if (kind == HtmlParse::kStartTag) {
        // A cell or row start inside an open cell or row closes the one before.
        if ((code == kTd || code == kTr) && m_tables.last() == code) moveUp();
        else m_tables.append(code);
    }
}

void TreeBuilder::applyImplicitCloses(int code, int kind) {
    const bool start = kind == HtmlParse::kStartTag;
    const bool end = kind == HtmlParse::kEndTag;
    if (m_paragraphOpen && start && closesParagraph(code) && moveUp()) m_paragraphOpen = false;
    if (m_optionOpen && ((start && code == kOption) || (end && code == kSelect)) && moveUp()) m_optionOpen = false;
    const bool endsItem = (start && (code == kDt || code == kDd)) || (end && code == kDl);
    if (m_ddOpen && endsItem && moveUp()) m_ddOpen = false;
    if (m_dtOpen && endsItem && moveUp()) m_dtOpen = false;
    if (m_liOpen) {
        if (start && code == kLi) {
            if (moveUp()) m_liOpen = false;
        } else if (code == kLi) {
            m_liOpen = false;
        } else if (end && (code == kUl || code == kTd)) {
            if (moveUp()) m_liOpen = false;
        }
    }
}

void TreeBuilder::makeOrClose(int code, int kind, bool skipped) {
    if (skipped) return;
    if (kind == HtmlParse::kEndTag) {
        if (!isContainer(code) || m_current->getParent() == nullptr) return;
        // These close only their own element; any other container end closes the current one.
        const char* own = ownElementOnly(code);
        if (own == nullptr || std::strcmp(m_current->getTag(), own) == 0) moveUp();
        return;
    }
    if (kind == HtmlParse::kStartTag) {
        m_cleaned.append("</");
        m_cleaned.appendBuffer(m_name);
        m_cleaned.appendChar('>');
    }
    TreeNode* element = nullptr;
    {
        ReplacingAttributes replacing;
        TreeNode::parseText(m_cleaned, nullptr, nullptr, element, true);
    }
    if (element == nullptr) return;
    if (!m_current->addChild(element)) {
        element->deleteTree();
        return;
    }
    if (kind == HtmlParse::kStartTag && isContainer(code)) m_current = element;
}

// A run of text up to the next '<'; in a script, up to the next "</script>".
const char* TreeBuilder::readTextPiece(const char* position) {
    const char* end = m_inScript ? findScriptEnd(position) : std::strchr(position, '<');
    if (end == nullptr) end = position + std::strlen(position);
    m_piece.clear();
    m_piece.appendBytes(position, int(end - position));
    if (m_piece.getSize() > 0) addText(m_piece, m_inPre || m_inScript);
    return end;
}

void TreeBuilder::addText(StringBuffer& piece, bool raw) {
    bool decoderFlag = false;
    TreeNode* last = m_current->getLastChild();
    if (last != nullptr && std::strcmp(last->getTag(), "text") == 0) {
        // Text around skipped tags joins the text before it.
        if (!last->getCdata()) {
            HtmlParse::decodeText(piece, m_codePage, decoderFlag);
            if (decoderFlag) last->setCdata(true);
        }
        last->appendContent(" ");
        last->appendContent(piece.getString());
        return;
    }
    if (!raw) HtmlParse::decodeText(piece, m_codePage, decoderFlag);
    TreeNode* text = TreeNode::newChildWithContent(m_current, "text", piece.getString());
    text->setCdata(raw || decoderFlag);
}

}  // namespace

HtmlParse::HtmlParse() { setDefaultSkips(); }

void HtmlParse::setDefaultSkips() {
    for (bool& skip : m_skips) skip = false;
    for (int code : kDefaultSkips) m_skips[code] = true;
}

TreeNode* HtmlParse::toTree(const char* html, int codePage) const {
    TreeNode* root = TreeNode::createDocument("root");
    if (html == nullptr) html = "";
    const char* first = std::strchr(html, '<');
    if (first == nullptr) {
        StringBuffer text(html);
        bool decoderFlag = false;
        HtmlParse::decodeText(text, codePage, decoderFlag);
        TreeNode* node = TreeNode::newChildWithContent(root, "text", text.getString());
        node->setCdata(decoderFlag);
        return root;
    }
    TreeBuilder(*this, root, codePage).run(first);
    return root;
}
