// AttributeSet.cpp: the packed attribute list, its lookups and its XML form.
#include "markup/AttributeSet.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ExtIntArray.h"
#include "core/StringBuffer.h"
#include "core/TextHelpers.h"

namespace {

uint8_t g_replaceExisting = 0;

int64_t textLength(const char* text) { return text == nullptr ? 0 : static_cast<int64_t>(std::strlen(text)); }

// The escaped form of one byte of an attribute value, or null when it is copied as it is.
// An '&' right before '#' starts a numeric reference and stays bare.
const char* attributeEscape(char c, char next) {
    switch (c) {
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return next == '#' ? nullptr : "&amp;";
    default: return nullptr;
    }
}

void appendEscapedValue(const char* value, int length, StringBuffer& out) {
    int copied = 0;
    for (int i = 0; i < length; ++i) {
        const char* escape = attributeEscape(value[i], i + 1 < length ? value[i + 1] : '\0');
        if (escape == nullptr) continue;
        out.appendBytes(value + copied, i - copied);
        out.append(escape);
        copied = i + 1;
    }
    out.appendBytes(value + copied, length - copied);
}

}  // namespace

AttributeSet::AttributeSet() = default;

AttributeSet::~AttributeSet() = default;

void AttributeSet::setReplaceExisting(bool flag) { g_replaceExisting = flag ? 1 : 0; }

bool AttributeSet::getReplaceExisting() { return g_replaceExisting != 0; }

const char* AttributeSet::bytesAt(int offset) const { return m_texts->getString() + offset; }

template <typename Visit>
bool AttributeSet::forEachNamed(const char* name, int64_t nameLength, Visit visit) const {
    if (!m_lengths || nameLength == 0) return false;
    const int entries = m_lengths->getCount();
    int offset = 0;
    for (int i = 0; i + 1 < entries; i += 2) {
        const int thisName = m_lengths->elementAt(i);
        const int thisValue = m_lengths->elementAt(i + 1);
        if (thisName == nameLength && std::memcmp(bytesAt(offset), name, size_t(nameLength)) == 0 &&
            visit(offset, thisName, offset + thisName, thisValue)) {
            return true;
        }
        offset += thisName + thisValue;
    }
    return false;
}

void AttributeSet::add(const char* name, const char* value) {
    const int64_t nameLength = textLength(name);
    const int64_t valueLength = textLength(value);
    if (nameLength == 0 || nameLength > INT32_MAX || valueLength > INT32_MAX) return;
    addBytes(name, int(nameLength), value, int(valueLength));
}

void AttributeSet::addBytes(const char* name, int nameLength, const char* value, int valueLength) {
    if (name == nullptr || nameLength <= 0) return;
    if (value == nullptr || valueLength < 0) valueLength = 0;
    if (g_replaceExisting != 0 && m_lengths) {
        std::string copy(name, size_t(nameLength));
        removeAll(copy.c_str());
    }
    if (!m_lengths) {
        m_lengths.emplace(kLengthsCapacity, kLengthsGrowthStep);
        m_texts.emplace(kTextsCapacity);
    }
    // Both lengths or neither: a half-stored pair would shift every later attribute.
    if (!m_texts->reserve(nameLength + valueLength) || !m_lengths->append(nameLength)) return;
    if (!m_lengths->append(valueLength)) {
        m_lengths->removeAt(m_lengths->getCount() - 1);
        return;
    }
    m_texts->appendBytes(name, nameLength);
    m_texts->appendBytes(value, valueLength);
}

void AttributeSet::removeAll(const char* name) {
    const int64_t nameLength = textLength(name);
    if (!m_lengths || nameLength == 0) return;
    int index = 0;
    int offset = 0;
    while (index + 1 < m_lengths->getCount()) {
        const int thisName = m_lengths->elementAt(index);
        const int thisValue = m_lengths->elementAt(index + 1);
        if (thisName == nameLength && std::memcmp(bytesAt(offset), name, size_t(nameLength)) == 0) {
            // The next pair moves into this index and offset, so both stay where they are.
            m_texts->removeRange(offset, thisName + thisValue);
            m_lengths->removeAt(index);
            m_lengths->removeAt(index);
        } else {
            offset += thisName + thisValue;
            index += 2;
        }
    }
}

bool AttributeSet::getValue(const char* name, StringBuffer& out) const {
    out.clear();
    return forEachNamed(name, textLength(name), [&](int, int, int valueOffset, int valueLength) {
        out.appendBytes(bytesAt(valueOffset), valueLength);
        return true;
    });
}

bool AttributeSet::has(const char* name) const {
    return forEachNamed(name, textLength(name), [](int, int, int, int) { return true; });
}

bool AttributeSet::equals(const char* name, const char* value) const {
    const int64_t wantedLength = textLength(value);
    if (value == nullptr) value = "";
    bool result = false;
    forEachNamed(name, textLength(name), [&](int, int, int valueOffset, int valueLength) {
        if (valueLength == 0 && wantedLength == 0) return result = true;
        // The length is checked first, so a stored value longer than the asked one is never
        // compared past the asked value's end.
        if (valueLength <= wantedLength && std::memcmp(bytesAt(valueOffset), value, size_t(valueLength)) == 0) {
            result = valueLength == wantedLength;
            return true;
        }
        return false;
    });
    return result;
}

bool AttributeSet::matches(const char* name, const char* pattern) const {
    if (pattern == nullptr) pattern = "";
    return forEachNamed(name, textLength(name), [&](int, int, int valueOffset, int valueLength) {
        if (valueLength == 0 && *pattern == '\0') return true;
        char small[kMatchBufferSize];
        std::vector<char> large;
        char* text = small;
        if (valueLength >= kMatchBufferSize) {
            large.resize(size_t(valueLength) + 1);
            text = large.data();
        }
        std::memcpy(text, bytesAt(valueOffset), size_t(valueLength));
        text[valueLength] = '\0';
        return wildcardMatchCore(text, pattern, true);
    });
}

int AttributeSet::count() const { return m_lengths ? m_lengths->getCount() / 2 : 0; }

bool AttributeSet::getPair(int index, StringBuffer& name, StringBuffer& value) const {
    if (index < 0 || index >= count()) return false;
    int offset = 0;
    for (int i = 0; i < 2 * index; ++i) offset += m_lengths->elementAt(i);
    const int nameLength = m_lengths->elementAt(2 * index);
    name.clear();
    name.appendBytes(bytesAt(offset), nameLength);
    value.clear();
    value.appendBytes(bytesAt(offset + nameLength), m_lengths->elementAt(2 * index + 1));
    return true;
}

void AttributeSet::serialize(StringBuffer& out) const {
    if (!m_lengths) return;
    const int entries = m_lengths->getCount();
    int offset = 0;
    for (int i = 0; i + 1 < entries; i += 2) {
        const int nameLength = m_lengths->elementAt(i);
        const int valueLength = m_lengths->elementAt(i + 1);
        out.appendChar(' ');
        out.appendBytes(bytesAt(offset), nameLength);
        out.appendBytes("=\"", 2);
        appendEscapedValue(bytesAt(offset + nameLength), valueLength, out);
        out.appendChar('"');
        offset += nameLength + valueLength;
    }
}
