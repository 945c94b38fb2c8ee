// HtmlParseTreeTest.cpp: the HTML tree builder: what each repair rule makes of a page, the skipped
// tags, raw script and pre text, entities in text and attributes, comments and DOCTYPE, and pages
// that end inside a construct.
#include <gtest/gtest.h>

#include <string>

#include "markup/HtmlParse.h"
#include "markup/TreeNode.h"
#include "markup/tests/XmlTestSupport.h"

namespace {

std::string treeOf(const std::string& html, int codePage = 65001) {
    xmltest::Document document(HtmlParse().toTree(html.c_str(), codePage));
    return xmltest::picture(document.root);
}

}  // namespace

TEST(HtmlParseTreeTest, DefaultSkips) {
    HtmlParse parser;
    for (int code : {51, 54, 13, 94, 62, 95, 53, 52, 61, 55, 56, 66, 58, 59, 60}) EXPECT_TRUE(parser.isSkipped(code));
    for (int code : {0, 1, 3, 14, 16, 23, 57, 199, 200, 7777, 8888, 9999, -1}) EXPECT_FALSE(parser.isSkipped(code));
}

TEST(HtmlParseTreeTest, WhatTheRulesBuild) {
    const struct {
        const char* html;
        const char* tree;
    } cases[] = {
        // Text without markup, and text before the first tag.
        {"just text &eacute;", "root(text'just text \xC3\xA9')"},
        {"", "root(text)"},
        {"dropped<p>kept", "root(p(text'kept'))"},
        // Implicit closes: paragraphs, list items, options, definition items.
        {"<p>one<p>two", "root(p(text'one') p(text'two'))"},
        {"<p>one<div>block</div>", "root(p(text'one') div(text'block'))"},
        {"<ul><li>a<li>b</ul>after", "root(ul(li(text'a') li(text'b')) text'after')"},
        {"<select><option>a<option>b</select>tail", "root(select(option(text'a') option(text'b')) text'tail')"},
        {"<dl><dt>t<dd>d<dt>t2</dl>x", "root(dl(dt(text't') dd(text'd') dt(text't2')) text'x')"},
        // Tables: a row made around a first cell, cells closing cells, a stray table end ignored.
        {"<table><td>x<td>y", "root(table(tr(td(text'x') td(text'y'))))"},
        {"<table><tr><td>a</td><tr><td>b</table>", "root(table(tr(td(text'a')) tr(td(text'b'))))"},
        {"<p>a</table>b</p>", "root(p(text'a b'))"},
        {"<TABLE><TR><TD>A</TD></TR></TABLE>", "root(table(tr(td(text'A'))))"},
        // Ends of body, html, table, td and tr close only their own element; others close any.
        {"<body><div>in</body>still</div>out", "root(body(div(text'in still') text'out'))"},
        {"<div><span>x</div>y", "root(div(span text'x') text'y')"},
        // A form end among other open tags waits for them.
        {"<div><form><table><tr><td>in</form>after</td></tr></table></div>end",
         "root(div(form(table(tr(td(text'in after'))))) text'end')"},
        {"<p><nobr>x</p>y", "root(p(nobr text'x') text'y')"},
        // Skipped tags make no elements: their text joins the text around them.
        {"<p>plain <b>bold</b> <i>it</i> plain</p>", "root(p(text'plain  bold it plain'))"},
        {"<p>a<br>b<br/>c</p>", "root(p(text'a b c'))"},
        {"<img src=x.png><hr/>after", "root(img[src=x.png] hr text'after')"},
        // Raw text: script and pre keep theirs undecoded, with the CDATA flag.
        {"<script>if (a<b) x();</script>", "root(script(text'if (a<b) x();'!))"},
        {"<script><!-- hide --></script>", "root(script'<!-- hide -->'!)"},
        {"<SCRIPT>a</Script >b</SCRIPT>c", "root(script(text'a</Script >b'!) text'c')"},
        {"<pre>a &lt; b &eacute;</pre>", "root(pre(text'a &lt; b &eacute;'!))"},
        // Entities: named ones decode, a numeric one stays and sets the flag; attributes decode
        // the five XML entities, and a repeated name keeps its last value.
        {"<p>caf&eacute; &#233; &amp;</p>", "root(p(text'caf\xC3\xA9 &#233; &amp;'!))"},
        {"<p title=\"a &amp; b &lt;\">x</p>", "root(p[title=a & b <](text'x'))"},
        {"<a href=\"1\" HREF=\"2\" href=\"3\">l</a>", "root(a[HREF=2,href=3](text'l'))"},
        {"<a href=x.html>l</a>", "root(a[href=x.html](text'l'))"},
        // Comments and DOCTYPE are leaves; their text is trimmed.
        {"<!-- note --><!DOCTYPE html PUBLIC \"x\">", "root(comment'note' doctype'html PUBLIC \"x\"')"},
        {"<p><!-- a\n& b --></p>", "root(p(comment'a\n& b'!))"},
        {"<!x>y", "root(comment'x>' text'y')"},
        // A construct that the text ends inside ends the build.
        {"<p>one<p two", "root(p(text'one'))"},
        {"<p>one<!-- open", "root(p(text'one'))"},
        {"<p>one<!DOCTYPE", "root(p(text'one'))"},
        {"<script>x", "root(script(text'x'!))"},
        {"<script><x", "root(script'<x'!)"},
    };
    for (const auto& c : cases) EXPECT_EQ(treeOf(c.html), c.tree) << c.html;
}

TEST(HtmlParseTreeTest, EntitiesDecodeToTheTargetPage) {
    EXPECT_EQ(treeOf("<p>caf&eacute; &euro;</p>", 1252), "root(p(text'caf\xE9 \x80'))");
    // Windows-1251 has no é: the reference stays and the text is kept raw.
    EXPECT_EQ(treeOf("<p>caf&eacute;</p>", 1251), "root(p(text'caf&eacute;'!))");
}

TEST(HtmlParseTreeTest, ATagWithTooManyAttributesIsDropped) {
    std::string tag = "<p";
    for (int i = 0; i < 120; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    EXPECT_EQ(treeOf("<div>" + tag + ">text</p></div>"), "root(div(text'text'))");
}

TEST(HtmlParseTreeTest, NestingAsDeepAsThePage) {
    constexpr int kDepth = 200000;
    std::string html;
    for (int i = 0; i < kDepth; ++i) html += "<div>";
    html += "deep";
    xmltest::Document document(HtmlParse().toTree(html.c_str(), 65001));
    const TreeNode* node = document.root;
    int depth = 0;
    while (node->getChildCount() > 0 && std::string(node->getFirstChild()->getTag()) == "div") {
        node = node->getFirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    ASSERT_EQ(node->getChildCount(), 1);
    EXPECT_STREQ(node->getFirstChild()->getContent(), "deep");
}
