// HtmlHelp.h: reads a page's title, meta values and declared charset straight out of HTML text.
//
// The page fetcher takes the title, description and keywords from here, the tag extractor and the
// HTML-to-XML converter normalise tags with cleanTag, and the HTTP layer asks for the charset a
// meta tag declares. No tree is built: each function scans the text once from its start, matching
// markup with ASCII case ignored and leaving 8-bit text as it is, so page text from the network
// costs time in proportion to its length whatever it holds.
#pragma once

class StringBuffer;

class HtmlHelp {
public:
    virtual ~HtmlHelp() = default;

    // Appends the text of the page's first title element as it stands: the text behind the
    // first start tag "<title" (any attributes, white space or '/' before its '>') that is not
    // inside a comment, script, style, template, svg or math element, up to the next "</title"
    // followed by optional white space and '>' (HtmlHelpTitle.cpp). Without both, `out` is
    // unchanged.
    static void getTitle(const char* page, StringBuffer& out);
    static void getMetaDescription(const StringBuffer& page, StringBuffer& out);
    static void getMetaKeywords(const StringBuffer& page, StringBuffer& out);
    // `out` is emptied, then receives the non-empty content of the first meta tag whose NAME or
    // HTTP-EQUIV equals `name` (ASCII case ignored).
    static void getMetaContent(const char* page, const char* name, StringBuffer& out);
    static void getMetaCharset(const StringBuffer& page, StringBuffer& out);
    // The charset named by the first meta tag that names one: <meta charset="..."> or a
    // content-type meta tag with a content, whose charset is extracted as HTML does (blanks
    // around '=', a quoted value whole); `out` is replaced only when there is such a tag.
    static void getMetaCharsetText(const char* page, StringBuffer& out);
    // `out` is emptied, then receives the quoted value of the attribute `name` (a whole
    // attribute name, ASCII case ignored), trimmed and with backslashes turned into slashes.
    // Unquoted values and text inside other attributes' values never match.
    static void getAttributeValue(const char* tag, const char* name, StringBuffer& out);
    // Rewrites one tag as "<" name, then " attr" or " attr=\"value\"" for each attribute, then
    // ">"; `out` is emptied first and stays empty when the text holds no "<".
    static void cleanTag(const char* tag, StringBuffer& out);
};
