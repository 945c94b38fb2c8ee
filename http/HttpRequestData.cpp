// HttpRequestData.cpp: parameter storage and the two body writers.
//
// The boundary check is one pass over every part: each place where kBoundary occurs is read for
// the "-XXXXXXXX" suffix behind it, and the smallest suffix that no part holds is taken. All
// candidates have the same length, so no candidate is a prefix of another and a part can only
// hold a candidate at a place where it holds kBoundary with exactly that suffix.
#include "http/HttpRequestData.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/UrlForm.h"
#include "http/HttpRequestItem.h"
#include "http/MimeMessage2.h"

namespace {

// A quoted form-data parameter cannot carry a line break or a bare quote; browsers write them
// as these escapes (HTML's multipart/form-data encoding algorithm).
std::string escapeQuotedParam(const StringBuffer& text) {
    std::string escaped;
    for (const char* p = text.getString(); *p != '\0'; ++p) {
        if (*p == '\r') {
            escaped += "%0D";
        } else if (*p == '\n') {
            escaped += "%0A";
        } else if (*p == '"') {
            escaped += "%22";
        } else {
            escaped += *p;
        }
    }
    return escaped;
}

std::string_view bytesOf(const DataBuffer& data) {
    return std::string_view(reinterpret_cast<const char*>(data.getData()), data.getSize());
}

// Records the suffix number behind every occurrence of kBoundary in `text`; true when there
// is any occurrence at all.
bool collectSuffixes(std::string_view text, std::set<unsigned long>& taken) {
    const std::string_view base(HttpRequestData::kBoundary);
    bool found = false;
    for (size_t at = text.find(base); at != std::string_view::npos; at = text.find(base, at + 1)) {
        found = true;
        std::string_view rest = text.substr(at + base.size());
        if (rest.size() < 9 || rest[0] != '-') continue;
        std::string digits(rest.substr(1, 8));
        if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
        taken.insert(std::stoul(digits, nullptr, 16));
    }
    return found;
}

const char* partContentType(const StringBuffer& fileName) {
    const char* dot = std::strrchr(fileName.getString(), '.');
    if (fileName.getSize() == 0 || !dot) return "application/octet-stream";
    MimeMessage2 message;
    return message.contentTypeForExtension(dot + 1);
}

void appendText(DataBuffer& out, std::string_view text) {
    out.append(text.data(), uint32_t(text.size()));
}

void writePart(const HttpRequestItem& item, std::string_view boundary, DataBuffer& out) {
    std::string head = "--" + std::string(boundary) + "\r\n";
    head += "Content-Disposition: form-data; name=\"" + escapeQuotedParam(item.name()) + "\"";
    if (item.fileName().getSize() > 0) {
        head += "; filename=\"" + escapeQuotedParam(item.fileName()) + "\"";
    }
    head += "\r\nContent-Type: ";
    head += partContentType(item.fileName());
    head += "\r\n\r\n";
    appendText(out, head);
    out.appendBuffer(item.value());
    appendText(out, "\r\n");
}

}  // namespace

HttpRequestData::~HttpRequestData() {
    m_items.deleteAllObjects();
}

const HttpRequestItem* HttpRequestData::getItem(int index) const {
    return static_cast<const HttpRequestItem*>(m_items.elementAt(index));
}

void HttpRequestData::removeAll() {
    m_items.deleteAllObjects();
}

HttpRequestItem* HttpRequestData::findItem(const char* name) const {
    for (int i = 0; i < m_items.getCount(); ++i) {
        auto* item = static_cast<HttpRequestItem*>(m_items.elementAt(i));
        if (item->name().equals(name)) return item;
    }
    return nullptr;
}

HttpRequestItem* HttpRequestData::findOrAppend(const char* name) {
    if (HttpRequestItem* item = findItem(name)) return item;
    auto* item = new HttpRequestItem();
    if (!item->name().setString(name) || m_items.append(item) == 0) {
        delete item;
        return nullptr;
    }
    return item;
}

bool HttpRequestData::setParam(const char* name, const char* value) {
    if (!name) return false;
    HttpRequestItem* item = findOrAppend(name);
    if (!item) return false;
    item->value().clear();
    return !value || item->value().append(value, uint32_t(std::strlen(value)));
}

bool HttpRequestData::setParamBytes(const char* name, const DataBuffer& value, const char* fileName) {
    if (!name) return false;
    HttpRequestItem* item = findOrAppend(name);
    if (!item) return false;
    item->value().clear();
    return item->value().appendBuffer(value) && item->fileName().setString(fileName ? fileName : "");
}

void HttpRequestData::writeUrlEncoded(StringBuffer& out) const {
    for (int i = 0; i < m_items.getCount(); ++i) {
        const HttpRequestItem* item = getItem(i);
        if (i > 0) out.appendChar('&');
        out.appendBuffer(item->name());
        out.appendChar('=');
        urlEncodeForm(item->value(), out);
    }
}

void HttpRequestData::chooseBoundary(StringBuffer& out) const {
    std::set<unsigned long> taken;
    bool held = false;
    for (int i = 0; i < m_items.getCount(); ++i) {
        const HttpRequestItem* item = getItem(i);
        held |= collectSuffixes(bytesOf(item->value()), taken);
        held |= collectSuffixes(escapeQuotedParam(item->name()), taken);
        held |= collectSuffixes(escapeQuotedParam(item->fileName()), taken);
    }
    out.setString(kBoundary);
    if (!held) return;
    unsigned long suffix = 1;
    while (taken.count(suffix)) ++suffix;
    char text[16];
    std::snprintf(text, sizeof text, "-%08lX", suffix);
    out.append(text);
}

void HttpRequestData::writeMultipart(const char* boundary, DataBuffer& out) const {
    std::string_view delimiter(boundary ? boundary : kBoundary);
    for (int i = 0; i < m_items.getCount(); ++i) writePart(*getItem(i), delimiter, out);
    appendText(out, "--" + std::string(delimiter) + "--\r\n");
}
