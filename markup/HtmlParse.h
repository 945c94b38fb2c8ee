// HtmlParse.h: the HTML parser's building blocks: cutting one tag out of the page text,
// classifying a tag by its name, and decoding character entities in text pieces.
//
// A tag code names the element: 1 to 95 for the HTML elements the builder knows, 7777 for html,
// 8888 for a name it does not know and 9999 for text that is not a whole tag. Classification is
// a fixed decision on the first letters of the name; upper-case names are classified like
// lower-case ones, and some prefixes stand for whole families (listing is li, spacer is span).
//
// Entities decode to the characters of a Windows-1252 table, converted to the caller's code
// page. "&nbsp;" becomes a space; amp, lt, gt, quot, apos and numeric references are left as
// written, and a numeric reference is reported so the caller can keep its text raw.
#pragma once

class StringBuffer;
class TreeNode;

class HtmlParse {
public:
    static constexpr int kTagHtml = 7777;
    static constexpr int kTagUnknown = 8888;
    static constexpr int kNotATag = 9999;
    enum TagKind { kStartTag = 0, kEndTag = 1, kEmptyTag = 2 };

    // Plain bytes of a decoded text, gathered before they go to the result.
    struct EntityBatch {
        static constexpr int kSize = 200;
        char bytes[kSize];
        int count = 0;
    };

    // Tag codes index the skip table; codes from here on are never skipped.
    static constexpr int kSkipTableSize = 200;

    // A parser whose skip table holds the default skipped tags (HtmlParseTree.cpp).
    HtmlParse();
    virtual ~HtmlParse() = default;

    // Clears the skip table, then marks the inline formatting tags (b, i, u, em, strong, font,
    // big, small, tt, s, strike, sub, sup, center) and br: they make no elements, so their text
    // joins the text around them.
    void setDefaultSkips();
    // Builds the document tree of `html` under a root element "root" (HtmlParseTree.cpp).
    // Entities in text decode to `codePage`. The caller owns the returned document.
    TreeNode* toTree(const char* html, int codePage) const;
    bool isSkipped(int code) const { return code >= 0 && code < kSkipTableSize && m_skips[code]; }

    // Appends the tag that starts at `position` (a '<') through its closing '>' and returns the
    // position after it; null, nothing appended, when the text ends first. Unless `raw`, a '>'
    // inside a quoted run does not close the tag.
    static const char* scanTag(const char* position, StringBuffer& out, bool raw);
    // The code of one cleaned tag text. The name is lower-cased in place and copied to `name`;
    // `kind` is a TagKind. Text that is not a whole tag gives kNotATag and leaves both untouched.
    static int tagCode(StringBuffer& tag, int& kind, StringBuffer& name);
    // Lower-cases the name at `nameStart` in place up to its end and copies it to `name`.
    static void copyTagName(char* nameStart, StringBuffer& name);
    static bool isTagNameEnd(char c);

    // Replaces "&nbsp;" and the table's entities in `text`, converting to `codePage`. `flag` tells
    // whether the text holds a numeric reference or an entity the code page cannot hold.
    static void decodeText(StringBuffer& text, int codePage, bool& flag);
    // The named-entity pass of decodeText.
    static void decodeEntities(StringBuffer& text, int codePage, bool& flag);
    // Adds the character of one entity, a Windows-1252 byte, to the result in `codePage`. False,
    // with nothing added and `flag` set, when the code page cannot hold it.
    static bool appendEntityChar(unsigned char character, int codePage, EntityBatch& batch, StringBuffer& result,
                                 bool& flag);

private:
    bool m_skips[kSkipTableSize] = {};
};
