// LogEntry2.h: one node of the tree that Logger records.
//
// A node is a context (kind 'C', a name and owned children), an error ('E'), an info ('I'), raw
// text ('X') or a name/value pair ('T'). ErrorLog builds the tree; the node renders itself and
// its subtree as XML, HTML or indented text. The depth of the tree follows the nesting of
// enterContext calls in code, so the renderings recurse.
#pragma once

#include "core/TolvaneObject.h"

class ExtPtrArray;
class StringBuffer;

class LogEntry2 : public TolvaneObject {
public:
    static constexpr char kContext = 'C';
    static constexpr char kError = 'E';
    static constexpr char kInfo = 'I';
    static constexpr char kRaw = 'X';
    static constexpr char kNameValue = 'T';

    LogEntry2() = default;
    LogEntry2(const LogEntry2&) = delete;
    LogEntry2& operator=(const LogEntry2&) = delete;
    ~LogEntry2() override;

    char getKind() const { return m_kind; }
    const StringBuffer* getName() const { return m_name; }
    const StringBuffer* getText() const { return m_text; }
    int getChildCount() const;
    LogEntry2* childAt(int index) const;  // null outside the children or without them

    // Each setter replaces the node's contents with the new kind's (see the field comments).
    void setContext(const char* name);
    void setError(const char* text);
    void setInfo(const char* text);
    void setRaw(const char* text);
    void setNameValue(const char* name, const char* value);

    // The node takes `child` when it has a children array; otherwise `child` is deleted. False
    // in that case or when the array cannot grow.
    bool addChild(LogEntry2* child);

    void writeXml(StringBuffer& out) const;
    void writeHtml(StringBuffer& out) const;
    void writeText(StringBuffer& out, int depth) const;

    // True when an XML text must go inside a CDATA section: it holds LF, TAB, '&', '>' or '<'
    // and is not already made of CDATA sections.
    static bool needsCdata(const char* text);
    // Appends `text` as one or more CDATA sections; each "]]>" inside it is split across two
    // sections, because that sequence would otherwise end the section early.
    static void appendCdata(StringBuffer& out, const char* text);

private:
    void deleteChildren();
    void deleteName();
    void deleteText();
    void setTextOnly(char kind, const char* text);
    void writeXmlText(StringBuffer& out, const char* tag) const;
    void writeXmlContext(StringBuffer& out) const;
    void writeHtmlContext(StringBuffer& out) const;

    ExtPtrArray* m_children = nullptr;  // owned; only contexts have one
    char m_kind = kInfo;
    StringBuffer* m_name = nullptr;     // owned; context name or the name of a pair
    StringBuffer* m_text = nullptr;     // owned; text of E, I, X, the value of T
};
