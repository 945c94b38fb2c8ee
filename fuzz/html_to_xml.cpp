// The HTML-to-XML converter on arbitrary page text. Its XML must be readable by the library's
// own XML parser: a document whose root is the converter's "root" element and whose declaration
// names the charset the page's meta tag declares (UTF-8 when it declares none); the XML writer's
// text of that document reads back to itself. Converting the same page twice gives the same XML.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/LogNull.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/ClsHtmlToXml.h"
#include "markup/HtmlHelp.h"
#include "markup/TreeNode.h"

namespace {

constexpr size_t kMaxPage = 32 * 1024;

void require(bool condition) {
    if (!condition) std::abort();
}

std::string converted(const char* page) {
    ClsHtmlToXml converter;
    converter.setHtml(page);
    XString xml;
    require(converter.ToXml(xml));
    return xml.getUtf8();
}

// The page as the converter reads it: a bare anchor tag stands for an end tag.
std::string asConverterReadsIt(std::string page) {
    for (const char* bare : {"<a>", "<A>"}) {
        for (size_t at = page.find(bare); at != std::string::npos; at = page.find(bare, at + 4)) {
            page.replace(at, 3, "</a>");
        }
    }
    return page;
}

std::string expectedEncoding(const std::string& page) {
    StringBuffer charset;
    HtmlHelp::getMetaCharsetText(asConverterReadsIt(page).c_str(), charset);
    return charset.getSize() > 0 ? charset.getString() : "utf-8";
}

// The parsed root of `xml`, or null; the caller deletes it with deleteTree.
TreeNode* parsed(const std::string& xml) {
    StringBuffer text(xml.c_str());
    require(size_t(text.getSize()) == xml.size());
    TreeNode* root = nullptr;
    LogNull log;
    TreeNode::parseText(text, &log, nullptr, root, true);
    return root;
}

std::string written(TreeNode* root) {
    StringBuffer out;
    root->serialize(out, 0);
    return std::string(out.getString(), size_t(out.getSize()));
}

void checkRewritten(TreeNode* root) {
    const std::string text = written(root);
    TreeNode* again = parsed(text);
    require(again != nullptr);
    const bool same = written(again) == text;
    again->deleteTree();
    require(same);
}

void checkReadable(const std::string& xml, const std::string& page) {
    TreeNode* root = parsed(xml);
    require(root != nullptr);
    checkRewritten(root);
    const bool named = std::string_view(root->getTag()) == "root";
    StringBuffer encoding;
    bool found = false;
    root->getEncoding(encoding, found);
    const bool declared = found && expectedEncoding(page) == encoding.getString();
    root->deleteTree();
    require(named && declared);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The converter takes a C string: the page ends at the first NUL.
    const std::string raw(reinterpret_cast<const char*>(data), std::min(size, kMaxPage));
    const std::string page(raw.c_str());
    const std::string xml = converted(page.c_str());
    require(converted(page.c_str()) == xml);
    checkReadable(xml, page);
    return 0;
}
