// BareAmpersands.h: where the XML writer leaves an '&' as it stands, rather than writing "&amp;".
//
// Callers put references into content and attribute values through the writer, so an '&' that
// starts one stays bare: in content before '#' or before one of 122 names (the HTML converter's
// text holds such names, "&bull;") followed by ';'; in an attribute value before '#', and before
// "amp;" repeated up to a '#', which is how a value holding the text "&#65;" is written
// ("&amp;#65;"). The parser asks the same questions, so that an "&amp;" it reads stays "&amp;"
// wherever a bare '&' would be written back as a reference, and the text survives a save.
#pragma once

class BareAmpersands {
public:
    // Whether an '&' right before `next` stays bare in content; `end` bounds the text.
    static bool keptInContent(const char* next, const char* end);
    // The same in an attribute value.
    static bool keptInAttribute(const char* next, const char* end);
};
