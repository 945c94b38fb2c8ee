// LogEntry2.cpp: a node of the log tree and its three renderings (see LogEntry2.h).
#include "core/LogEntry2.h"

#include <cstring>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"

namespace {

constexpr const char kCdataOpen[] = "<![CDATA[";
constexpr const char kCdataClose[] = "]]>";
constexpr size_t kCdataOpenLength = sizeof(kCdataOpen) - 1;
// Each length leaves out the array's terminating NUL, so they are 9 and 3.
constexpr size_t kCdataCloseLength = sizeof(kCdataClose) - 1;

// CR is not in the set, so a text whose only special char is CR stays outside CDATA.
bool hasMarkupChar(const char* text) { return std::strpbrk(text, "\n\t&><") != nullptr; }

// A text that already holds both markers is taken as pre-wrapped and written as it is, but only
// when it would be well-formed element content as it stands: every section closed, and nothing
// outside the sections that XML forbids there ('<', '&' or a stray "]]>").
bool isWellFormedSections(const char* text) {
    // Example: "a<![CDATA[x<y]]>b" passes, because the '<' sits inside a section, but
    // "a<b<![CDATA[x]]>" fails at its first '<'. An opening marker with no closing marker after it
    // also fails.
    const char* p = text;
    while (*p) {
        if (std::strncmp(p, kCdataOpen, kCdataOpenLength) == 0) {
            const char* end = std::strstr(p + kCdataOpenLength, kCdataClose);
            if (!end) return false;
            p = end + kCdataCloseLength;
        } else if (*p == '<' || *p == '&' || std::strncmp(p, kCdataClose, kCdataCloseLength) == 0) {
            return false;
        } else {
            ++p;
        }
    }
    return true;
}

void appendIndent(StringBuffer& out, int depth) {
    // Two spaces per level; a depth of 0 or below adds nothing.
    if (depth > 0) out.appendCharRepeated(' ', 2 * depth);
}

void appendEscaped(StringBuffer& out, const StringBuffer& text) {
    // The escaping is done on a copy, so the node's stored text is left unescaped for the XML and
    // text renderings.
    StringBuffer copy(text);
    copy.xmlEscape();
    out.appendBuffer(copy);
}

}  // namespace

LogEntry2::~LogEntry2() {
    // Children go first, then the name and the text; each delete helper nulls its pointer.
    deleteChildren();
    deleteName();
    deleteText();
}

int LogEntry2::getChildCount() const { return m_children ? m_children->getCount() : 0; }

LogEntry2* LogEntry2::childAt(int index) const {
    if (!m_children) return nullptr;
    return static_cast<LogEntry2*>(m_children->elementAt(index));
}

void LogEntry2::deleteChildren() {
    if (!m_children) return;
    // The array's objects are handed to deleteAllObjects before the array itself is deleted, and
    // the pointer is nulled so a second call returns at once.
    m_children->deleteAllObjects();
    delete m_children;
    m_children = nullptr;
}

void LogEntry2::deleteName() {
    delete m_name;
    m_name = nullptr;
}

void LogEntry2::deleteText() {
    delete m_text;
    m_text = nullptr;
}

void LogEntry2::setContext(const char* name) {
    // Any earlier children are dropped and replaced by a fresh empty array, so the context starts
    // with no children. A null name is stored as the empty name.
    deleteChildren();
    m_children = new ExtPtrArray();
    m_kind = kContext;
    deleteName();
    m_name = new StringBuffer(name ? name : "");
    deleteText();
}

void LogEntry2::setTextOnly(char kind, const char* text) {
    // The children array, if there is one, is kept. The renderings of these kinds never visit it,
    // and addChild still accepts children into it.
    m_kind = kind;
    deleteName();
    deleteText();
    m_text = new StringBuffer(text);
}

void LogEntry2::setError(const char* text) { setTextOnly(kError, text); }
void LogEntry2::setInfo(const char* text) { setTextOnly(kInfo, text); }
void LogEntry2::setRaw(const char* text) { setTextOnly(kRaw, text); }

void LogEntry2::setNameValue(const char* name, const char* value) {
    m_kind = kNameValue;
    deleteName();
    deleteText();
    m_name = new StringBuffer(name);
    m_text = new StringBuffer(value);
}

bool LogEntry2::addChild(LogEntry2* child) {
    if (!child) return false;
    // A nonzero result from append means the child was stored. In every other case the child is
    // deleted here, so the caller must not use the pointer after a false result.
    if (m_children && m_children->append(child) != 0) return true;
    delete child;
    return false;
}

bool LogEntry2::needsCdata(const char* text) {
    // Text without LF, TAB, '&', '<' or '>' is written as it stands, and so is a null text.
    if (!text || !hasMarkupChar(text)) return false;
    // Both markers must be present, and the sections must also be well-formed, before the text is
    // left unwrapped.
    bool preWrapped = std::strstr(text, kCdataOpen) && std::strstr(text, kCdataClose);
    return !(preWrapped && isWellFormedSections(text));
}

void LogEntry2::appendCdata(StringBuffer& out, const char* text) {
    out.append(kCdataOpen);
    // "]]>" becomes "]]" closing one section and ">" opening the next.
    for (const char* end; (end = std::strstr(text, kCdataClose)) != nullptr; text = end + 2) {
        // Example: "a]]>b" gives "<![CDATA[a]]", then "]]><![CDATA[", and the walk resumes at
        // ">b", ending as "<![CDATA[a]]]]><![CDATA[>b]]>".
        out.appendBytes(text, static_cast<int>(end - text + 2));
        out.append("]]><![CDATA[");
    }
    out.append(text);
    out.append(kCdataClose);
}

// ---- XML ----

void LogEntry2::writeXmlText(StringBuffer& out, const char* tag) const {
    // The caller must ensure m_text is non-null; writeXml checks it. The tag is written as given,
    // with no escaping.
    out.appendChar('<');
    out.append(tag);
    out.appendChar('>');
    if (needsCdata(m_text->getString()))
        appendCdata(out, m_text->getString());
    else
        out.appendBuffer(*m_text);
    out.append("</");
    out.append(tag);
    out.append(">\r\n");
}

void LogEntry2::writeXmlContext(StringBuffer& out) const {
    // The caller must ensure m_name and m_children are non-null; writeXml checks both before
    // calling.
    out.appendChar('<');
    out.appendBuffer(*m_name);
    out.append(">\r\n");
    for (int i = 0; i < m_children->getCount(); ++i) childAt(i)->writeXml(out);
    out.append("</");
    out.appendBuffer(*m_name);
    out.append(">\r\n");
}

void LogEntry2::writeXml(StringBuffer& out) const {
    switch (m_kind) {
    case kError:
        if (m_text) writeXmlText(out, "error");
        return;
    case kInfo:
        if (m_text) writeXmlText(out, "info");
        return;
    case kRaw:
        if (!m_text) return;
        // Raw text is copied with no escaping and no CDATA, so it must already be valid XML.
        out.appendBuffer(*m_text);
        out.append("\r\n");
        return;
    case kNameValue:
        if (m_text && m_name) writeXmlText(out, m_name->getString());
        return;
    default:
        // Any kind char not matched above, kContext included, renders as a context when it has
        // both a name and a children array.
        if (m_children && m_name) writeXmlContext(out);
        return;
    }
}

// ---- HTML ----

void LogEntry2::writeHtmlContext(StringBuffer& out) const {
    // The context name and pair names are not escaped; only text and values pass through
    // appendEscaped.
    out.appendBuffer(*m_name);
    out.append(":<blockquote>\r\n");
    for (int i = 0; i < m_children->getCount(); ++i) childAt(i)->writeHtml(out);
    out.append("</blockquote>\r\n");
}

void LogEntry2::writeHtml(StringBuffer& out) const {
    switch (m_kind) {
    case kError:
    case kInfo:
    case kRaw:
        if (!m_text) return;
        appendEscaped(out, *m_text);
        out.append("<br>\r\n");
        return;
    case kNameValue:
        if (!m_text || !m_name) return;
        out.appendBuffer(*m_name);
        out.append(": ");
        appendEscaped(out, *m_text);
        out.append("<br>\r\n");
        return;
    default:
        if (m_children && m_name) writeHtmlContext(out);
        return;
    }
}

// ---- Indented text ----

void LogEntry2::writeText(StringBuffer& out, int depth) const {
    switch (m_kind) {
    case kError:
    case kInfo:
    case kRaw:
        if (!m_text) return;
        appendIndent(out, depth);
        out.appendBuffer(*m_text);
        out.append("\r\n");
        return;
    case kNameValue:
        if (!m_text || !m_name) return;
        appendIndent(out, depth);
        out.appendBuffer(*m_name);
        out.append(": ");
        out.appendBuffer(*m_text);
        out.append("\r\n");
        return;
    default:
        if (!m_children || !m_name) return;
        appendIndent(out, depth);
        out.appendBuffer(*m_name);
        out.append(":\r\n");
        // Example: context "A" at depth 0 holding info "x" gives "A:\r\n  x\r\n".
        for (int i = 0; i < m_children->getCount(); ++i) childAt(i)->writeText(out, depth + 1);
        return;
    }
}
