// Html.h: lists the tags of one name, and the links of the anchors, in a page's text.
//
// ClsHtmlUtil takes a page's hrefs from here to make its link list, and the tag extractor lists
// tags by name. A tag is found by "<" followed by its name and a blank, ASCII case ignored, and
// runs to the next '>' outside quotes. Lists are of new StringBuffers that the caller owns and
// deletes (ExtPtrArray::deleteAllObjects).
#pragma once

#include "core/StringBuffer.h"

class ExtPtrArray;

class Html {
public:
    Html() = default;
    Html(const Html&) = delete;
    Html& operator=(const Html&) = delete;
    virtual ~Html() = default;

    void setHtml(const StringBuffer& page);

    // Appends every tag named `name` in page order, without its closing '>'; with `clean` set
    // each is run through HtmlHelp::cleanTag and kept when the result is not empty.
    void getTags(const char* name, bool clean, ExtPtrArray& out) const;
    // Appends the non-empty href of every anchor in page order, with "&amp;" read as "&".
    void getHrefs(ExtPtrArray& out) const;

private:
    StringBuffer m_html;
};
