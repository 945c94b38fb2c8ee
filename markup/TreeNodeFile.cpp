// TreeNodeFile.cpp: reading XML files, converted to UTF-8 before they are parsed.
//
// A byte-order mark decides first; without one the encoding named by the declaration does. Text
// that is already UTF-8 (or names no known charset) is parsed as the bytes it is.
#include <string_view>

#include "charset/CharsetNames.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/ParseEngine.h"
#include "core/StringBuffer.h"
#include "markup/TreeNode.h"

namespace {

constexpr int kUtf16Le = 1200;
constexpr int kUtf16Be = 1201;
constexpr int kUtf8 = 65001;

bool startsWithBytes(const DataBuffer& bytes, std::string_view prefix) {
    return bytes.getSize() >= prefix.size() && std::string_view(reinterpret_cast<const char*>(bytes.getData()), prefix.size()) == prefix;
}

// Replaces the bytes by their conversion; what a failed conversion produced stays, as the
// parse of an empty text then simply finds no element.
void convertInPlace(DataBuffer& bytes, int source, const char* sourceName) {
    DataBuffer converted;
    EncodingConvert convert;
    if (sourceName != nullptr) convert.convertFromCharsetName(sourceName, kUtf8, bytes.getData(), bytes.getSize(), converted);
    else convert.convert(source, kUtf8, bytes.getData(), bytes.getSize(), converted);
    bytes.takeFrom(converted);
}

}  // namespace

bool TreeNode::detectEncoding(DataBuffer& bytes, LogBase* log) {
    if (bytes.getSize() == 0) return false;
    if (startsWithBytes(bytes, "\xFF\xFE")) {
        convertInPlace(bytes, kUtf16Le, nullptr);
    } else if (startsWithBytes(bytes, "\xFE\xFF")) {
        convertInPlace(bytes, kUtf16Be, nullptr);
    } else if (startsWithBytes(bytes, "\xEF\xBB\xBF")) {
        bytes.removeFront(3);
    } else {
        StringBuffer charset;
        readDeclaredEncoding(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize(), charset);
        if (charset.getSize() > 0 && isKnownCharset(charset.getString()) && !charset.equalsIgnoreCase("utf-8")) {
            convertInPlace(bytes, 0, charset.getString());
        }
    }
    return true;
}

bool TreeNode::loadFileBytes(const char* path, DataBuffer& bytes, LogBase* log) {
    return loadDataBufferFromFile(bytes, path, log) && detectEncoding(bytes, log);
}

bool TreeNode::parseFile(const char* path, LogBase* log, ProgressMeter* meter, TreeNode*& root, bool trim) {
    root = nullptr;
    DataBuffer bytes;
    if (!loadFileBytes(path, bytes, log)) return false;
    ParseEngine scanner(bytes);
    const bool parsed = parse(scanner, log, meter, root, trim);
    if (root != nullptr) {
        // The text is UTF-8 now, whatever the file's declaration said.
        StringBuffer encoding;
        bool found = false;
        root->getEncoding(encoding, found);
        if (found && (encoding.equalsIgnoreCase("utf-16") || encoding.equalsIgnoreCase("ucs-2") ||
                      encoding.equalsIgnoreCase("unicode"))) {
            root->setEncoding("utf-8");
        }
    }
    return parsed;
}
