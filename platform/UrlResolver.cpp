// UrlResolver.cpp: the transform of section 5.2.2 with its merge and dot-segment removal.
//
// removeDotSegments walks its input once with an index and trims the output from its end, so
// a path of any length (a page may hold a link of thousands of "../") costs linear time.
#include "platform/UrlResolver.h"

#include "platform/UrlComponents.h"

namespace platform {

namespace {

bool startsWithAt(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool restEquals(const std::string& text, size_t at, const char* tail) {
    return text.size() - at == std::char_traits<char>::length(tail) && startsWithAt(text, at, tail);
}

// Drops the output's last segment and the "/" before it.
void removeLastSegment(std::string& output) {
    size_t slash = output.rfind('/');
    output.resize(slash == std::string::npos ? 0 : slash);
}

// The target's components from the reference and the base (section 5.2.2, strict).
UrlComponents transform(const UrlComponents& base, const UrlComponents& reference) {
    UrlComponents target = reference;
    if (reference.hasScheme) {
        target.path = UrlResolver::removeDotSegments(reference.path);
        return target;
    }
    target.hasScheme = true;
    target.scheme = base.scheme;
    if (reference.hasAuthority) {
        target.path = UrlResolver::removeDotSegments(reference.path);
        return target;
    }
    target.hasAuthority = base.hasAuthority;
    target.authority = base.authority;
    if (reference.path.empty()) {
        target.path = base.path;
        if (!reference.hasQuery) {
            target.hasQuery = base.hasQuery;
            target.query = base.query;
        }
    } else if (reference.path[0] == '/') {
        target.path = UrlResolver::removeDotSegments(reference.path);
    } else {
        target.path = UrlResolver::removeDotSegments(
            UrlResolver::mergePaths(base.hasAuthority, base.path, reference.path));
    }
    return target;
}

}  // namespace

std::string UrlResolver::removeDotSegments(const std::string& path) {
    std::string output;
    size_t i = 0;
    while (i < path.size()) {
        if (startsWithAt(path, i, "../")) {
            i += 3;
        } else if (startsWithAt(path, i, "./")) {
            i += 2;
        } else if (startsWithAt(path, i, "/./")) {
            i += 2;  // rests on the second "/", which the next round reads as the input's start
        } else if (restEquals(path, i, "/.")) {
            output += '/';
            break;
        } else if (startsWithAt(path, i, "/../")) {
            i += 3;
            removeLastSegment(output);
        } else if (restEquals(path, i, "/..")) {
            removeLastSegment(output);
            output += '/';
            break;
        } else if (restEquals(path, i, ".") || restEquals(path, i, "..")) {
            break;
        } else {
            size_t end = path.find('/', i + 1);
            if (end == std::string::npos) end = path.size();
            output.append(path, i, end - i);
            i = end;
        }
    }
    return output;
}

std::string UrlResolver::mergePaths(bool baseHasAuthority, const std::string& basePath,
                                    const std::string& referencePath) {
    if (baseHasAuthority && basePath.empty()) return "/" + referencePath;
    size_t slash = basePath.rfind('/');
    if (slash == std::string::npos) return referencePath;
    return basePath.substr(0, slash + 1) + referencePath;
}

std::string UrlResolver::escapeSpacesAndControls(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        } else {
            result += c;
        }
    }
    return result;
}

bool UrlResolver::resolve(const std::string& base, const std::string& reference, std::string& out) {
    UrlComponents baseParts;
    baseParts.split(base);
    if (!baseParts.hasScheme) return false;
    UrlComponents referenceParts;
    referenceParts.split(reference);
    std::string result = escapeSpacesAndControls(transform(baseParts, referenceParts).recompose());
    if (result.size() > kMaxResultLength) return false;
    out = result;
    return true;
}

}  // namespace platform
