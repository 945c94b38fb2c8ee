// ClsStringArray.cpp: the string list, its counts and its text files (see ClsStringArray.h).
#include "core/ClsStringArray.h"

#include <cstring>
#include <memory>

#include "core/FileFunctions.h"
#include "core/HashMap.h"
#include "core/StringBuffer.h"
#include "core/TolvaneInt.h"

namespace {

// Appends `text` up to its first NUL, each line feed written as CR LF.
bool appendWithCrlf(StringBuffer& out, const char* text) {
    for (const char* lf; (lf = std::strchr(text, '\n')) != nullptr; text = lf + 1) {
        if (!out.appendBytes(text, static_cast<int>(lf - text)) || !out.append("\r\n")) return false;
    }
    return out.append(text);
}

}  // namespace

ClsStringArray::ClsStringArray() : m_counts(new HashMap(kCountBuckets)) {}

ClsStringArray::~ClsStringArray() {
    m_items.deleteAllObjects();
    delete m_counts;
}

void ClsStringArray::normalizeItem(StringBuffer& item) const {
    if (m_trim) item.trim();
    if (m_crlf)
        item.toCrlf();
    else
        item.crlfToLf();
}

bool ClsStringArray::appendBuffer(StringBuffer* item) {
    if (!item) return false;
    normalizeItem(*item);
    auto* count = static_cast<TolvaneInt*>(m_counts->get(*item));
    if (!count) return storeNewText(item);
    if (m_unique) {
        delete item;
        return true;
    }
    item->shrinkToFit();
    if (m_items.append(item) == 0) {
        delete item;
        return false;
    }
    count->setValue(count->getValue() + 1);
    return true;
}

// A text seen for the first time enters both the list and the map, or neither, so that every
// text in the list stays a key of the map.
bool ClsStringArray::storeNewText(StringBuffer* item) {
    item->shrinkToFit();
    if (m_items.append(item) == 0) {
        delete item;
        return false;
    }
    if (!m_counts->put(*item, new TolvaneInt(1))) {
        delete m_items.pop();
        return false;
    }
    if (++m_distinct > kMaxBucketLoad * m_counts->getBucketCount()) spreadCounts();
    return true;
}

// The map's buckets are fixed when it is made, so a list of many distinct texts (the links of a
// large site) would look each new one up among a growing share of all of them. The counts are
// rebuilt in a map of about one bucket per text; every count is the number of times its text
// stands in the list, since nothing but `clear` takes items out. When the larger map cannot be
// filled, the old one stays.
void ClsStringArray::spreadCounts() {
    auto spread = std::make_unique<HashMap>(2 * m_distinct + 1);
    if (spread->getBucketCount() == 0) return;
    for (int i = 0; i < m_items.getCount(); ++i) {
        const auto& text = *static_cast<const StringBuffer*>(m_items.elementAt(i));
        auto* count = static_cast<TolvaneInt*>(spread->get(text));
        if (count != nullptr) {
            count->setValue(count->getValue() + 1);
        } else if (!spread->put(text, new TolvaneInt(1))) {
            return;
        }
    }
    delete m_counts;
    m_counts = spread.release();
}

bool ClsStringArray::append(const char* text) { return appendBuffer(new StringBuffer(text)); }

bool ClsStringArray::consumeString(const char* text) { return append(text); }

bool ClsStringArray::clear() {
    m_items.deleteAllObjects();
    delete m_counts;
    m_counts = new HashMap(kCountBuckets);
    m_distinct = 0;
    return true;
}

const char* ClsStringArray::getString(int index) const {
    auto* item = static_cast<const StringBuffer*>(m_items.elementAt(index));
    return item ? item->getString() : nullptr;
}

bool ClsStringArray::getStringCopy(int index, StringBuffer& out) {
    out.clear();
    auto* item = static_cast<StringBuffer*>(m_items.elementAt(index));
    if (!item) return false;
    normalizeItem(*item);
    return out.appendBuffer(*item);
}

bool ClsStringArray::setUnique(bool unique) {
    m_unique = unique;
    return true;
}

uint32_t ClsStringArray::getCountBucketCount() const { return m_counts->getBucketCount(); }

TolvaneInt* ClsStringArray::findCount(const StringBuffer& text) const {
    return static_cast<TolvaneInt*>(m_counts->get(text));
}

bool ClsStringArray::loadFromFile(const char* utf8Path) {
    std::unique_ptr<StringBuffer> content(createStringBufferFromFileUtf8(utf8Path, nullptr));
    if (!content) return false;
    content->removeChar('\r');
    ExtPtrArray lines;
    content->split(lines, '\n', false, false);
    for (int i = 0; i < lines.getCount(); ++i) {
        auto* line = static_cast<StringBuffer*>(lines.elementAt(i));
        if (m_trim) line->trim();
        if (line->getSize() == 0)
            delete line;
        else
            appendBuffer(line);
    }
    lines.removeAll();  // every line was either taken by the list or deleted
    return true;
}

// The file is a text-mode file of the desktop platform: each item followed by a line feed, and
// every line feed, those inside items included, written as CR LF.
bool ClsStringArray::buildFileContent(StringBuffer& out) const {
    for (int i = 0; i < m_items.getCount(); ++i) {
        auto* item = static_cast<const StringBuffer*>(m_items.elementAt(i));
        if (!appendWithCrlf(out, item->getString()) || !out.append("\r\n")) return false;
    }
    return true;
}

bool ClsStringArray::saveToFile(const char* utf8Path) const {
    StringBuffer content;
    if (!buildFileContent(content)) return false;
    return writeWholeFile(utf8Path, content.getString(), static_cast<uint32_t>(content.getSize()), nullptr);
}
