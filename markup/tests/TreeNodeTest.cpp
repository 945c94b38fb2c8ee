// TreeNodeTest.cpp: the document tree: texts, navigation, attributes on nodes, moving subtrees
// between documents, reference counts, the level-order content search, and trees far deeper
// than any call stack.
#include "markup/TreeNode.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringBuffer.h"
#include "markup/TreeInfo.h"
#include "markup/tests/XmlTestSupport.h"

using xmltest::Document;
using xmltest::picture;

// An empty tag and content read back as empty strings of length zero. Appending an empty or null
// text changes nothing, and setContent(nullptr) empties whatever content there was.
TEST(TreeNode, EmptyTextsReadAsNothing) {
    TreeNode node("", "");
    EXPECT_STREQ(node.getTag(), "");
    EXPECT_STREQ(node.getContent(), "");
    EXPECT_EQ(node.getContentLength(), 0);
    node.appendContent("");
    node.appendContent(nullptr);
    EXPECT_EQ(node.getContentLength(), 0);
    node.setContent(nullptr);  // nothing to empty
    node.setContent("abc");
    node.setContent(nullptr);
    EXPECT_STREQ(node.getContent(), "");
    node.appendContent("x");
    node.appendContent("y");
    EXPECT_STREQ(node.getContent(), "xy");
    node.setTag(nullptr);  // no buffer yet: stays without one
    EXPECT_STREQ(node.getTag(), "");
    // Once setTagText has given the tag a buffer, setTag(nullptr) clears the tag back to the empty
    // string.
    node.setTagText("t");
    node.setTag(nullptr);
    EXPECT_STREQ(node.getTag(), "");
    // Clearing the tag leaves the content alone: the content buffer still holds the two bytes of
    // "xy".
    EXPECT_EQ(node.getContentBuffer()->getSize(), 2);
}

// Three children are made in order, two of them sharing the tag "a", so lookups by index and
// lookups by tag can be told apart.
TEST(TreeNode, ChildrenAndNavigation) {
    Document doc(TreeNode::createDocument("r"));
    TreeNode* a = TreeNode::newChild(doc.root, "a");
    TreeNode* b = TreeNode::newChildWithContent(doc.root, "b", "text");
    TreeNode* a2 = TreeNode::newChild(doc.root, "a");
    EXPECT_EQ(doc.root->getChildCount(), 3);
    EXPECT_EQ(doc.root->getFirstChild(), a);
    EXPECT_EQ(doc.root->getLastChild(), a2);
    EXPECT_EQ(doc.root->getChild(1), b);
    // Child indices run from 0 to getChildCount() - 1. Index 3 of three children gives null, and
    // so does -1.
    EXPECT_EQ(doc.root->getChild(3), nullptr);
    EXPECT_EQ(doc.root->getChild(-1), nullptr);
    EXPECT_EQ(a->getChild(0), nullptr);
    EXPECT_EQ(a->getNextSibling(), b);
    EXPECT_EQ(b->getPrevSibling(), a);
    EXPECT_EQ(a2->getNextSibling(), nullptr);
    EXPECT_EQ(b->getParent(), doc.root);
    EXPECT_EQ(b->getDocumentRoot(), doc.root);
    // The first argument of findChildByTag counts matches of the tag only. Occurrence 1 of "a"
    // skips b and lands on a2, and occurrence 2 runs past the last "a" to null.
    EXPECT_EQ(doc.root->findChildByTag(0, "a"), a);
    EXPECT_EQ(doc.root->findChildByTag(1, "a"), a2);
    EXPECT_EQ(doc.root->findChildByTag(2, "a"), nullptr);
    a2->addAttribute("id", "x-17");
    // The attribute value is matched as a pattern, so "x-*" covers "x-17". On b, which has no
    // "id", even "*" finds nothing.
    EXPECT_EQ(doc.root->findChildWithAttr("a", "id", "x-*"), a2);
    EXPECT_EQ(doc.root->findChildWithAttr("b", "id", "*"), nullptr);
}

TEST(TreeNode, AttributesOnNodes) {
    TreeNode node("n", nullptr);
    StringBuffer out("untouched");
    // A failed lookup leaves the output buffer exactly as it was rather than clearing it.
    EXPECT_FALSE(node.getAttribute("a", out));
    EXPECT_STREQ(out.getString(), "untouched");
    EXPECT_FALSE(node.hasAttrWithValue("a", ""));
    EXPECT_FALSE(node.hasAttrMatching("a", "*"));
    node.removeAttribute("a");
    // addAttribute does not replace: the second "a" stands beside the first until setAttribute
    // removes both.
    node.addAttribute("a", "1");
    node.addAttribute("b", "2");
    node.addAttribute("a", "3");
    node.setAttribute("a", "4");  // replaces both and moves to the end
    EXPECT_EQ(xmltest::attributes(&node), "[b=2,a=4]");
    EXPECT_TRUE(node.hasAttrWithValue("a", "4"));
}

// Moving a whole document under another node merges the two document records, their reference
// counts and every node of the moved tree into the target.
TEST(TreeNode, AddChildMovesAnotherDocument) {
    Document target(TreeNode::createDocument("target"));
    TreeNode* other = TreeNode::createDocument("other");
    TreeNode* inner = TreeNode::newChild(other, "inner");
    other->setEncoding("utf-8");
    other->setPrologText("<!DOCTYPE other>\n");
    inner->addRef();
    inner->addRef();
    target.root->addRef();
    // The document count sums the references held on any of its nodes. Inner's two make it 2,
    // although other itself holds none.
    EXPECT_EQ(other->getDocRefCount(), 2);

    ASSERT_TRUE(target.root->addChild(other));
    // The counts add up on the move: target's 1 plus the moved document's 2 gives 3.
    EXPECT_EQ(target.root->getDocRefCount(), 3);
    // The moved root and its descendants now all report the target's record, so getDocumentRoot
    // reaches the new top.
    EXPECT_EQ(other->getDocument(), target.root->getDocument());
    EXPECT_EQ(inner->getDocument(), target.root->getDocument());
    EXPECT_EQ(inner->getDocumentRoot(), target.root);
    EXPECT_FALSE(target.root->addChild(other));  // has a parent now
    EXPECT_FALSE(target.root->addChild(nullptr));
    // The moved document's declaration and prolog went with its record.
    EXPECT_EQ(xmltest::write(target.root), "\r\n<target>\r\n<other>\r\n<inner></inner>\r\n</other>\r\n</target>\r\n");
    // release returns the count left on that node, not the document's total of three. Inner's two
    // references give 1, then 0.
    EXPECT_EQ(inner->release(), 1);
    EXPECT_EQ(inner->release(), 0);
    EXPECT_EQ(target.root->release(), 0);
}

// Adding the root as a child of its own descendant, or of itself, would close a loop, so addChild
// refuses it and returns false.
TEST(TreeNode, SecondRootOfSameDocumentIsRefused) {
    Document doc(TreeNode::createDocument("r"));
    TreeNode* child = TreeNode::newChild(doc.root, "c");
    EXPECT_FALSE(child->addChild(doc.root));  // would make a cycle
    EXPECT_FALSE(doc.root->addChild(doc.root));
}

// A node that holds no reference of its own must not take one away from the document count, which
// counts references held on other nodes.
TEST(TreeNode, ReleaseWithoutReferenceChangesNothing) {
    Document doc(TreeNode::createDocument("r"));
    TreeNode* held = TreeNode::newChild(doc.root, "held");
    held->addRef();
    EXPECT_EQ(doc.root->getDocRefCount(), 1);
    // A holder of no reference on the root releases it: the document stays counted.
    EXPECT_EQ(doc.root->release(), 0);
    EXPECT_EQ(doc.root->getDocRefCount(), 1);
    EXPECT_EQ(held->release(), 0);
    EXPECT_EQ(doc.root->getDocRefCount(), 0);
    // A surplus release on a node already at zero leaves both the node and the document count at
    // zero.
    EXPECT_EQ(held->release(), 0);
    EXPECT_EQ(doc.root->getDocRefCount(), 0);
}

// The search goes level by level. First come the texts of html's direct children ("one", the empty
// one, "two"), then "three" on body's level, then the texts inside script and div one level lower,
// joined by single spaces.
TEST(TreeNode, ContentByTagInLevelOrder) {
    Document doc(xmltest::parse(
        "<html><text>one</text><body><script><text>hidden</text></script><div><text>four</text></div>"
        "<text>three</text></body><text></text><text>two</text></html>"));
    ASSERT_NE(doc.root, nullptr);
    // skip lists tags, separated by '|', whose subtrees are never entered. before is the buffer's
    // text at the start; it must survive, and the first piece follows it with no space ("x:one").
    // The empty alternative in "script||div" still lets div be skipped.
    const struct {
        const char* tag;
        const char* skip;
        const char* before;
        const char* expected;
    } cases[] = {
        {"text", "script|style", "", "one  two three four"},  // the empty element keeps its space
        {"text", nullptr, "", "one  two three hidden four"},
        {"text", "script||div", "x:", "x:one  two three"},
        {"missing", nullptr, "kept", "kept"},
        {"html", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        StringBuffer out(c.before);
        doc.root->collectContentByTag(c.tag, out, c.skip);
        EXPECT_STREQ(out.getString(), c.expected) << c.tag << " " << (c.skip ? c.skip : "(null)");
    }
    StringBuffer out("kept");
    // A null tag finds nothing and leaves the buffer untouched.
    doc.root->collectContentByTag(nullptr, out, nullptr);
    EXPECT_STREQ(out.getString(), "kept");
}

// The encoding is held as an attribute of the document's declaration node. A fresh document's
// declaration has a version but no encoding.
TEST(TreeNode, DeclarationAndEncoding) {
    Document doc(TreeNode::createDocument("r"));
    StringBuffer value("stale");
    bool found = true;
    doc.root->getEncoding(value, found);
    EXPECT_FALSE(found);
    // A second setEncoding replaces the first rather than adding another attribute.
    doc.root->setEncoding("windows-1252");
    doc.root->setEncoding("iso-8859-1");
    doc.root->getEncoding(value, found);
    EXPECT_TRUE(found);
    EXPECT_STREQ(value.getString(), "iso-8859-1");
    doc.root->getStandalone(value, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(xmltest::attributes(doc.root->getDocument()->getDeclaration()), "[version=1.0,encoding=iso-8859-1]");
    EXPECT_TRUE(doc.root->declaresEncodingOnce());

    // Every encoding attribute goes, whatever the case of its name; a longer name stays.
    TreeNode* declaration = doc.root->getDocument()->getDeclaration();
    // Encoding attributes are matched without regard to case. With "encoding", "ENCODING" and
    // "Encoding" present, the encoding is no longer declared once; "encodingx" does not count.
    declaration->addAttribute("ENCODING", "koi8-r");
    declaration->addAttribute("encodingx", "x");
    declaration->addAttribute("Encoding", "cp1251");
    EXPECT_FALSE(doc.root->declaresEncodingOnce());
    // setEncoding drops every case variant and appends a single "encoding" at the end, after the
    // untouched "encodingx".
    doc.root->setEncoding("utf-8");
    EXPECT_EQ(xmltest::attributes(declaration), "[version=1.0,encodingx=x,encoding=utf-8]");
    EXPECT_TRUE(doc.root->declaresEncodingOnce());

    TreeNode detached("d", nullptr);
    detached.setEncoding("utf-8");  // no document record: nothing happens
    EXPECT_FALSE(detached.declaresEncodingOnce());
    detached.getEncoding(value, found);
    EXPECT_FALSE(found);
}

// A 200,000-deep tree: built, re-pointed, searched, written and torn down without recursion.
TEST(TreeNode, DeepTreeNeedsNoCallStack) {
    constexpr int kDepth = 200000;
    TreeNode* top = TreeNode::createDocument("n");
    TreeNode* node = top;
    // This builds one chain of kDepth nodes, all tagged "n", each the only child of the one above.
    // Only the bottom node has content.
    for (int i = 1; i < kDepth; ++i) node = TreeNode::newChild(node, "n");
    node->setContent("bottom");
    // The bottom node's reference travels with the chain when it is moved, which is why holder's
    // count reads 1 afterwards.
    node->addRef();

    Document holder(TreeNode::createDocument("holder"));
    ASSERT_TRUE(holder.root->addChild(top));
    EXPECT_EQ(node->getDocumentRoot(), holder.root);
    EXPECT_EQ(holder.root->getDocRefCount(), 1);

    StringBuffer found;
    holder.root->collectContentByTag("n", found, nullptr);
    // All kDepth nodes match, empty ones included. That gives kDepth - 1 separators, 199999
    // spaces, plus the six bytes of "bottom".
    EXPECT_EQ(found.getSize(), kDepth - 1 + 6);  // one space between each pair, then "bottom"

    const std::string written = xmltest::write(holder.root);
    // "\r\n<holder>" and "</holder>\r\n", then per level "\r\n<n>" and "</n>\r\n", and the content.
    EXPECT_EQ(written.size(), 21 + size_t(kDepth) * 11 + 6);
    Document reread(xmltest::parse(written));
    ASSERT_NE(reread.root, nullptr);
    // The written text must parse back at full depth into the same tree.
    EXPECT_TRUE(xmltest::sameTree(holder.root, reread.root));
    // This drops the reference taken on the bottom node.
    node->release();
}

// A long text's nodes live in its document's arena: editing them, moving the whole document into
// another (whose arena takes the blocks) and deleting through the base class all work on them.
TEST(TreeNode, ParsedNodesEditAndMove) {
    // White space before the root does not change the tree: x is still r's first child. The
    // padding only lengthens the text.
    const std::string padding(4096, ' ');
    TreeNode* parsed = xmltest::parse(padding + "<r a=\"1\"><x>one &amp; two</x><y/></r>");
    ASSERT_NE(parsed, nullptr);
    TreeNode* x = parsed->getFirstChild();
    TreeNode* y = x->getNextSibling();
    EXPECT_STREQ(x->getContent(), "one & two");
    x->appendContent(" three");
    EXPECT_STREQ(x->getContent(), "one & two three");
    y->setContent("new");
    y->addAttribute("k", "v");
    TreeNode::newChildWithContent(y, "z", "made");
    x->setContent(nullptr);
    EXPECT_EQ(x->getContentLength(), 0);
    // The second call sets the tag from its own current text, whose pointer leads into the buffer
    // being replaced. The picture below shows that the tag survives.
    parsed->setTagText("a-rather-long-tag-name-kept-in-a-block-of-its-own");
    parsed->setTagText(parsed->getTag());
    // A reference held on x across the move must land in the target's count, which then reads 1.
    x->addRef();

    Document target(TreeNode::createDocument("target"));
    ASSERT_TRUE(target.root->addChild(parsed));
    EXPECT_EQ(target.root->getDocRefCount(), 1);
    // The picture lists each node's tag, [attributes], 'content' and (children). x has lost its
    // content, and y keeps what was set and added.
    EXPECT_EQ(picture(target.root),
              "target(a-rather-long-tag-name-kept-in-a-block-of-its-own[a=1](x y[k=v]'new'(z'made')))");
    x->release();

    // A detached parent has no document to take the parsed one's memory.
    TreeNode* again = xmltest::parse(padding + "<q/>");
    TreeNode detached("d", nullptr);
    // The refused addChild returns false and leaves again as a document of its own, so it is
    // deleted by hand below.
    EXPECT_FALSE(detached.addChild(again));
    TolvaneObject* base = again;
    delete base;
}
