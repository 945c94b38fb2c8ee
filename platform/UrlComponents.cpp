// UrlComponents.cpp: the appendix B split and the section 5.3 recomposition.
//
// Each component is found with one forward search, so the split is linear in the text.
#include "platform/UrlComponents.h"

namespace platform {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

// The first character must be an ASCII letter and the rest letters, digits, '+', '-' or '.'; empty
// text is never a scheme.
bool isSchemeName(const std::string& text) {
    if (text.empty() || !isAsciiLetter(text[0])) return false;
    for (char c : text) {
        if (!isSchemeChar(c)) return false;
    }
    return true;
}

void UrlComponents::split(const std::string& text) {
    *this = UrlComponents();
    size_t hash = text.find('#');
    if (hash != std::string::npos) {
        hasFragment = true;
        fragment = text.substr(hash + 1);
    }
    std::string rest = text.substr(0, hash);
    size_t question = rest.find('?');
    if (question != std::string::npos) {
        hasQuery = true;
        query = rest.substr(question + 1);
        rest.resize(question);
    }
    size_t colon = rest.find(':');
    // The colon must come before any '/' and must follow a valid scheme name, so "a/b:c" and
    // "1x:y" both stay paths; with no '/' at all, find returns npos and the position test passes.
    if (colon != std::string::npos && colon < rest.find('/') && isSchemeName(rest.substr(0, colon))) {
        hasScheme = true;
        scheme = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        hasAuthority = true;
        // The authority runs to the next '/' or to the end of the text; the path that remains
        // keeps its leading '/'.
        authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest.erase(0, slash == std::string::npos ? rest.size() : slash);
    }
    path = rest;
}

std::string UrlComponents::recompose() const {
    std::string result;
    if (hasScheme) result += scheme + ":";
    if (hasAuthority) result += "//" + authority;
    result += path;
    if (hasQuery) result += "?" + query;
    if (hasFragment) result += "#" + fragment;
    return result;
}

std::string UrlComponents::host() const {
    if (!hasAuthority) return std::string();
    size_t at = authority.rfind('@');
    std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    size_t end = hostPort.size();
    if (!hostPort.empty() && hostPort[0] == '[') {
        // An IP literal: the port colon comes after the closing bracket.
        size_t close = hostPort.find(']');
        end = close == std::string::npos ? hostPort.size() : close + 1;
    } else {
        size_t colon = hostPort.find(':');
        if (colon != std::string::npos) end = colon;
    }
    std::string result = hostPort.substr(0, end);
    for (char& c : result) c = lowerAscii(c);
    return result;
}

}  // namespace platform
