// ClsHtmlToXml.h: the HTML-to-XML component: turns a fetched page into well-formed XML text.
//
// The page is parsed into a tree under a root element "root" (HtmlParse::toTree): kept tags
// become elements, text becomes "text" elements, comments and DOCTYPE declarations "comment" and
// "doctype" elements; inline formatting tags are dropped so that their text joins the text around
// them. The tree is written as XML whose declaration names the charset the page's meta tag
// declares, else UTF-8, and deleted again. Conversions use a process-wide flag of the attribute
// sets, so they must not run on two threads at once.
#pragma once

#include "core/ClsBase.h"
#include "core/XString.h"
#include "markup/HtmlParse.h"

class ClsHtmlToXml : public ClsBase {
public:
    ClsHtmlToXml() = default;
    ~ClsHtmlToXml() override = default;

    // Keeps the page (UTF-8). Every "<a>" and "<A>" becomes "</a>": pages write a bare anchor
    // tag where they mean to close one.
    void setHtml(const char* utf8Html);
    // Clears the log and converts in the context "ToXml"; `out` receives the XML (UTF-8).
    bool ToXml(XString& out);
    // The conversion itself; always true.
    bool convertToXml(XString& out);

private:
    HtmlParse m_parser;
    XString m_html;
};
