// RegistryFormat.cpp: writing and reading the registry file's lines.
#include "platform/com/RegistryFormat.h"

#include <vector>

namespace platform {

namespace {

// Converts a key tree to the registry file's text and back. renderRegistry writes the header and
// then each top-level key through renderKey, which recurses so a parent's line and values come
// before its subkeys. parseRegistry splits the text into lines, checks the header, and feeds each
// bracket line to keyOfPathLine and each other line to parseValueLine against the key named last.
// appendEscaped and unescape share needsEscape, so reading refuses exactly the raw bytes that
// writing would have escaped.
constexpr std::string_view kHeader = "QuillmarkRegistry 1";
constexpr std::string_view kNameSpecials = "%=[]@\\";

bool needsEscape(unsigned char byte, bool isName) {
    // Bytes 0x80 and above pass unescaped, so UTF-8 sequences are written as they are.
    if (byte < 0x20 || byte == 0x7F || byte == '%') return true;
    return isName && kNameSpecials.find(static_cast<char>(byte)) != std::string_view::npos;
}

void appendEscaped(std::string& out, std::string_view text, bool isName) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (!needsEscape(byte, isName)) {
            out += c;
            continue;
        }
        out += '%';
        // Example: a line feed 0x0A becomes "%0A", and '=' in a name becomes "%3D".
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes appendEscaped; a raw byte that should have been escaped is a flaw.
bool unescape(std::string_view text, bool isName, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte != '%') {
            if (needsEscape(byte, isName)) return false;
            out += text[i];
            continue;
        }
        // The two hex digits must both lie within the text: "%4" at the end is refused, "%41"
        // gives 'A'; lowercase digits are also accepted.
        if (i + 2 >= text.size()) return false;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

void renderKey(std::string& out, const RegistryKey& key, const std::string& path) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [name, value] : key.values) {
        // A name that is literally "@" is escaped to "%40", so only the default value is written
        // as a bare '@'.
        if (name.empty()) out += '@';
        else appendEscaped(out, name, true);
        out += '=';
        appendEscaped(out, value, false);
        out += '\n';
    }
    for (const auto& [name, subkey] : key.subkeys) {
        std::string subpath = path;
        // `path` is already escaped, so each segment is escaped once when appended; a key line is
        // written even for a key with no values.
        if (!subpath.empty()) subpath += '\\';
        appendEscaped(subpath, name, true);
        renderKey(out, *subkey, subpath);
    }
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(0, end));
        // A final '\n' ends the last line without adding an empty one after it.
        text.remove_prefix(end == text.size() ? end : end + 1);
    }
    return lines;
}

// The key a "[a\b\c]" line names, made when missing; null when the path is malformed.
RegistryKey* keyOfPathLine(std::string_view line, RegistryKey& root) {
    // The caller has checked the line starts with '[' and ends with ']', so only the brackets are
    // cut off; "[]" leaves an empty path.
    std::string_view path = line.substr(1, line.size() - 2);
    if (path.empty()) return nullptr;
    RegistryKey* key = &root;
    std::string name;
    while (true) {
        size_t end = path.find('\\');
        std::string_view segment = path.substr(0, end);
        if (segment.empty() || !unescape(segment, true, name)) return nullptr;
        // A path repeated later in the file, or differing only in letter case, returns the same
        // key, and its values are merged.
        key = &key->findOrAdd(name);
        if (end == std::string_view::npos) return key;
        path.remove_prefix(end + 1);
    }
}

bool parseValueLine(std::string_view line, RegistryKey& key) {
    size_t equals = line.find('=');
    // The first '=' always separates name from value, since '=' is escaped in names but may stand
    // raw in a value.
    if (equals == std::string_view::npos || equals == 0) return false;
    std::string_view rawName = line.substr(0, equals);
    std::string name;
    std::string value;
    // "@" leaves `name` empty, the default value; an escaped "%40" becomes a value really named
    // "@".
    if (rawName != "@" && !unescape(rawName, true, name)) return false;
    if (!unescape(line.substr(equals + 1), false, value)) return false;
    // A name given twice in one key keeps the later text.
    key.values[name] = std::move(value);
    return true;
}

}  // namespace

std::string renderRegistry(const RegistryKey& root) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [name, subkey] : root.subkeys) {
        std::string path;
        appendEscaped(path, name, true);
        renderKey(out, *subkey, path);
    }
    return out;
}

bool parseRegistry(std::string_view text, RegistryKey& root) {
    // Text without even the header is an empty registry; this covers the empty file that save
    // creates before writing.
    if (text.empty()) return true;
    std::vector<std::string_view> lines = splitLines(text);
    if (lines.empty() || lines[0] != kHeader) return false;
    // The root has no line of its own, so a value line before the first key line leaves current
    // null and is refused.
    RegistryKey* current = nullptr;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Blank lines are skipped, while a value may still hold line breaks because they are
        // written as %0A.
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']') return false;
            current = keyOfPathLine(line, root);
            if (current == nullptr) return false;
        } else if (current == nullptr || !parseValueLine(line, *current)) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
