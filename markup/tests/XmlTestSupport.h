// XmlTestSupport.h: helpers the XML tests share: parsing and writing to std::string, a compact
// one-line picture of a tree, a structural comparison that walks without recursion, running
// xmllint over a text, and the data libxml2 reads in a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/ParseEngine.h"
#include "core/StringBuffer.h"
#include "markup/AttributeSet.h"
#include "markup/TreeNode.h"
#include "testsupport/PythonReference.h"
#include "testsupport/ScratchDir.h"

namespace xmltest {

inline std::string text(const StringBuffer& buffer) {
    return std::string(buffer.getString(), size_t(buffer.getSize()));
}

// The parsed root (null when none); the caller deletes it with deleteTree.
inline TreeNode* parse(const std::string& xml, bool trim = true, LogBase* log = nullptr) {
    ParseEngine scanner(xml.c_str());
    TreeNode* root = nullptr;
    TreeNode::parse(scanner, log, nullptr, root, trim);
    return root;
}

inline std::string write(TreeNode* node, int index = 0) {
    StringBuffer out;
    node->serialize(out, index);
    return text(out);
}

// Owns a parsed document for the length of a test.
struct Document {
    explicit Document(TreeNode* root) : root(root) {}
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() {
        if (root != nullptr) root->deleteTree();
    }
    TreeNode* root;
};

inline std::string attributes(const TreeNode* node) {
    const AttributeSet* set = node->getAttributes();
    std::string out;
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; set != nullptr && set->getPair(i, name, value); ++i) {
        out += (i == 0 ? "[" : ",") + text(name) + "=" + text(value);
    }
    return out.empty() ? out : out + "]";
}

// tag[name=value,...]'content'! (the ! for the CDATA flag), then the children in parentheses.
// Tests keep such trees small, so the plain recursion is fine here.
inline std::string picture(const TreeNode* node) {
    if (node == nullptr) return "(null)";
    std::string out = node->getTag() + attributes(node);
    if (node->getContentLength() > 0) out += "'" + std::string(node->getContent()) + "'";
    if (node->getCdata()) out += "!";
    if (node->getChildCount() > 0) {
        out += "(";
        for (int i = 0; i < node->getChildCount(); ++i) out += (i ? " " : "") + picture(node->getChild(i));
        out += ")";
    }
    return out;
}

// Tags, attributes, contents, flags and shape agree; walks both trees side by side without
// recursion, so it also serves for very deep trees.
inline ::testing::AssertionResult sameTree(const TreeNode* a, const TreeNode* b) {
    std::vector<std::pair<const TreeNode*, const TreeNode*>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (std::string(x->getTag()) != y->getTag() || attributes(x) != attributes(y) ||
            std::string(x->getContent()) != y->getContent() || x->getCdata() != y->getCdata() ||
            x->getChildCount() != y->getChildCount()) {
            return ::testing::AssertionFailure() << "differ at <" << x->getTag() << "> '" << x->getContent()
                                                 << "' vs <" << y->getTag() << "> '" << y->getContent() << "'";
        }
        for (int i = 0; i < x->getChildCount(); ++i) pending.emplace_back(x->getChild(i), y->getChild(i));
    }
    return ::testing::AssertionSuccess();
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs `command` (which reads the file at `path`) and collects its standard output.
inline CommandResult runOnFile(const std::string& command, const std::string& path, const std::string& bytes) {
    {
        std::ofstream file(path, std::ios::binary);
        file << bytes;
    }
    CommandResult result;
    FILE* pipe = popen((command + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) result.output.append(block, got);
    result.status = pclose(pipe);
    return result;
}

// The data libxml2 reads in the XML bytes, one line per element in document order: its depth, its
// name, its attributes sorted by name, and its text. xmllint --c14n reads the bytes (references
// and entities expanded, CDATA sections as the text they hold); Python's ElementTree then drops
// the comments and processing instructions, and the text of an element is all its text pieces
// with every run of white space (space, TAB, CR, LF) made one space, trimmed: the form the XML component keeps an
// element's text in (one content before its children, white-space-only text dropped). Bytes
// that libxml2 does not accept as well-formed give "not well-formed".
inline std::string libxml2Data(const std::string& bytes) {
    static const std::string program =
        "import re, sys, subprocess, xml.etree.ElementTree as ET\n"
        "lint = subprocess.run([\"xmllint\", \"--c14n\", sys.argv[1]], capture_output=True)\n"
        "if lint.returncode != 0:\n"
        "    sys.stdout.write(\"not well-formed\")\n"
        "    sys.exit(0)\n"
        "lines = []\n"
        "pending = [(ET.fromstring(lint.stdout), 0)]\n"
        "while pending:\n"
        "    element, depth = pending.pop()\n"
        "    pieces = [element.text or \"\"] + [child.tail or \"\" for child in element]\n"
        "    text = re.sub(\"[ \\t\\r\\n]+\", \" \", \" \".join(pieces)).strip(\" \")\n"
        "    names = \",\".join(name + \"=\" + value for name, value in sorted(element.attrib.items()))\n"
        "    lines.append(str(depth) + \" \" + element.tag + \"[\" + names + \"] \" + text)\n"
        "    pending.extend((child, depth + 1) for child in reversed(list(element)))\n"
        "sys.stdout.buffer.write(\"\\n\".join(lines).encode(\"utf-8\"))\n";
    return pythonref::runOverBytes(program, bytes);
}

}  // namespace xmltest
