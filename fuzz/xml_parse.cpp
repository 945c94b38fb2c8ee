// The XML parser and writer on arbitrary text. The first byte picks the route: whether the bytes
// first go through the file loader's charset detection, and whether the parse trims white space.
// Whatever tree the parser makes, the writer's text of it must parse again; with trimming, that
// text is the writer's fixed point: parsing and writing it once more gives it back byte for byte.
// The written text stays within a fixed multiple of the input, and the cursor component loads the
// same text to the same tree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/DataBuffer.h"
#include "core/LogNull.h"
#include "core/StringBuffer.h"
#include "markup/ClsXml.h"
#include "markup/TreeNode.h"

namespace {

// Inputs beyond this are cut: a parse is linear, so longer texts only slow the run.
constexpr size_t kMaxText = 64 * 1024;
// The writer's longest expansion is an empty start tag "<>" (2 bytes) becoming
// "<nothing></nothing>" and a line end; the declaration adds a few bytes of its own.
constexpr size_t kGrowthFactor = 12;
constexpr size_t kGrowthSlack = 64;

enum Route : uint8_t { kDetectEncoding = 1, kKeepWhiteSpace = 2, kThroughCursor = 4 };

std::string viewOf(const StringBuffer& text) { return std::string(text.getString(), size_t(text.getSize())); }

// Owns one parsed document.
class ParsedDocument {
public:
    ParsedDocument(const StringBuffer& text, bool trim) {
        LogNull log;
        TreeNode::parseText(text, &log, nullptr, m_root, trim);
    }
    ParsedDocument(const ParsedDocument&) = delete;
    ParsedDocument& operator=(const ParsedDocument&) = delete;
    ~ParsedDocument() {
        if (m_root != nullptr) m_root->deleteTree();
    }
    TreeNode* root() const { return m_root; }
    std::string written() const {
        StringBuffer out;
        m_root->serialize(out, 0);
        return viewOf(out);
    }

private:
    TreeNode* m_root = nullptr;
};

void checkRoundTrip(const StringBuffer& text, bool trim) {
    ParsedDocument first(text, trim);
    if (first.root() == nullptr) return;
    const std::string written = first.written();
    if (written.size() > kGrowthFactor * size_t(text.getSize()) + kGrowthSlack) std::abort();

    ParsedDocument second(StringBuffer(written.c_str()), trim);
    if (second.root() == nullptr) std::abort();
    if (trim && second.written() != written) std::abort();
}

// The cursor loads with trimming, as the parser does above, so it must write the same text.
void checkCursor(const StringBuffer& text) {
    ClsXml xml;
    const bool loaded = xml.LoadXml(text.getString());
    ParsedDocument direct(text, true);
    if (loaded != (direct.root() != nullptr)) std::abort();
    if (!loaded) return;
    StringBuffer out;
    xml.getNode()->serialize(out, 0);
    if (viewOf(out) != direct.written()) std::abort();
    while (xml.moveToFirstChild()) {
    }
    while (xml.moveToParent()) {
    }
    StringBuffer contents;
    xml.getContentsByTag("a", contents, "b|c");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t route = data[0];
    DataBuffer bytes;
    bytes.append(data + 1, uint32_t(std::min(size - 1, kMaxText)));
    if ((route & kDetectEncoding) != 0) {
        LogNull log;
        TreeNode::detectEncoding(bytes, &log);
    }
    if (bytes.getSize() > kMaxText * 4) return 0;
    StringBuffer text;
    text.appendData(bytes);

    checkRoundTrip(text, (route & kKeepWhiteSpace) == 0);
    if ((route & kThroughCursor) != 0) checkCursor(text);
    return 0;
}
