// AttributeSet.cpp: the packed attribute list, its lookups and its XML form.
#include "markup/AttributeSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ExtIntArray.h"
#include "core/StringBuffer.h"
#include "core/TextHelpers.h"
#include "markup/BareAmpersands.h"

namespace {

uint8_t g_replaceExisting = 0;

int64_t textLength(const char* text) { return text == nullptr ? 0 : static_cast<int64_t>(std::strlen(text)); }

// The escaped form of the byte at `at` of an attribute value, or null when it is copied as it is.
const char* attributeEscape(const char* at, const char* end) {
    switch (*at) {
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return BareAmpersands::keptInAttribute(at + 1, end) ? nullptr : "&amp;";
    default: return nullptr;
    }
}

void appendEscapedValue(const char* value, int length, StringBuffer& out) {
    int copied = 0;
    for (int i = 0; i < length; ++i) {
        const char* escape = attributeEscape(value + i, value + length);
        if (escape == nullptr) continue;
        out.appendBytes(value + copied, i - copied);
        out.append(escape);
        copied = i + 1;
    }
    out.appendBytes(value + copied, length - copied);
}

std::size_t nameHash(const char* name, int length) {
    return std::hash<std::string_view>{}(std::string_view(name, size_t(length)));
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Stores `value` at index `i`, which exists.
void setLengthAt(ExtIntArray& lengths, int i, int value) { lengths.addAt(i, value - lengths.elementAt(i)); }

}  // namespace

// Where each live attribute of a large set sits, found by the hash of its name. Offsets stay
// valid while replaced pairs are only marked; a compaction moves them and rebuilds the index.
struct AttributeSet::NameIndex {
    struct Place {
        int pair;
        int offset;
    };

    explicit NameIndex(int expected) { places.reserve(size_t(expected)); }

    void add(std::size_t hash, int pair, int offset) { places.emplace(hash, Place{pair, offset}); }

    // Calls `takes`(pair, offset) for each attribute whose name has this hash; those it returns
    // true for leave the index.
    template <typename Takes>
    void takeOut(std::size_t hash, Takes takes) {
        auto [at, end] = places.equal_range(hash);
        while (at != end) {
            at = takes(at->second.pair, at->second.offset) ? places.erase(at) : std::next(at);
        }
    }

private:
    std::unordered_multimap<std::size_t, Place> places;
};

AttributeSet::AttributeSet() = default;

AttributeSet::~AttributeSet() = default;

void AttributeSet::setReplaceExisting(bool flag) { g_replaceExisting = flag ? 1 : 0; }

bool AttributeSet::getReplaceExisting() { return g_replaceExisting != 0; }

const char* AttributeSet::bytesAt(int offset) const { return m_texts->getString() + offset; }

int AttributeSet::pairCount() const { return m_lengths ? m_lengths->getCount() / 2 : 0; }

template <typename Visit>
bool AttributeSet::forEachLive(Visit visit) const {
    if (!m_lengths) return false;
    const int entries = m_lengths->getCount();
    int offset = 0;
    for (int i = 0; i + 1 < entries; i += 2) {
        const int storedName = m_lengths->elementAt(i);
        const int valueLength = m_lengths->elementAt(i + 1);
        const int nameLength = std::abs(storedName);
        if (storedName > 0 && visit(i / 2, offset, nameLength, valueLength)) return true;
        offset += nameLength + valueLength;
    }
    return false;
}

template <typename Visit>
bool AttributeSet::forEachNamed(const char* name, int64_t nameLength, Visit visit) const {
    if (nameLength == 0) return false;
    return forEachLive([&](int, int offset, int thisName, int thisValue) {
        return thisName == nameLength && std::memcmp(bytesAt(offset), name, size_t(nameLength)) == 0 &&
               visit(offset, thisName, offset + thisName, thisValue);
    });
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
    if (g_replaceExisting != 0 && m_lengths) replaceNamed(name, nameLength);
    if (!m_lengths) {
        m_lengths.emplace(kLengthsCapacity, kLengthsGrowthStep);
        m_texts.emplace(kTextsCapacity);
    }
    // Both lengths or neither: a half-stored pair would shift every later attribute.
    if (!reserveTexts(nameLength + valueLength) || !reserveLengths() || !m_lengths->append(nameLength)) return;
    if (!m_lengths->append(valueLength)) {
        m_lengths->removeAt(m_lengths->getCount() - 1);
        return;
    }
    const int offset = m_texts->getSize();
    m_texts->appendBytes(name, nameLength);
    m_texts->appendBytes(value, valueLength);
    if (m_index) m_index->add(nameHash(name, nameLength), pairCount() - 1, offset);
    // Once the marked pairs are as many as the live ones, one sweep costs no more than the adds
    // that marked them.
    if (m_replacedPairs > 0 && m_replacedPairs >= count()) compact();
}

// Room for `needed` more bytes. The texts keep the small step they were made with, and a
// reservation does not raise it, so a set that reserved only what each pair needs would move its
// whole block every few attributes: a full block makes room for as much again as it holds.
bool AttributeSet::reserveTexts(int needed) {
    const int size = m_texts->getSize();
    if (int64_t(size) + needed < m_texts->getCapacity()) return true;
    return m_texts->reserve(std::max(needed, size)) || m_texts->reserve(needed);
}

// Room for one more pair of lengths. The array's own growth steps stop growing at a fixed size,
// past which a tag of millions of attributes would copy its lengths again every few hundred
// thousand: a full array makes room for as much again as it holds, as the texts do.
bool AttributeSet::reserveLengths() {
    const int count = m_lengths->getCount();
    if (int64_t(count) + 2 <= m_lengths->getCapacity()) return true;
    return m_lengths->reserve(std::max<int64_t>(2 * int64_t(count), int64_t(count) + 2)) ||
           m_lengths->reserve(int64_t(count) + 2);
}

void AttributeSet::replaceNamed(const char* name, int nameLength) {
    if (!m_index && count() < kIndexedFrom) {
        // The name may lie in the texts that the removal moves.
        const std::string copy(name, size_t(nameLength));
        removeAll(copy.c_str());
        return;
    }
    if (!m_index) buildIndex();
    m_index->takeOut(nameHash(name, nameLength), [&](int pair, int offset) {
        if (m_lengths->elementAt(2 * pair) != nameLength || std::memcmp(bytesAt(offset), name, size_t(nameLength)) != 0)
            return false;
        setLengthAt(*m_lengths, 2 * pair, -nameLength);
        ++m_replacedPairs;
        return true;
    });
}

void AttributeSet::buildIndex() {
    m_index = std::make_unique<NameIndex>(count());
    forEachLive([&](int pair, int offset, int nameLength, int) {
        m_index->add(nameHash(bytesAt(offset), nameLength), pair, offset);
        return false;
    });
}

void AttributeSet::compact() {
    char* texts = m_texts->charPtrAt(0);
    const int entries = m_lengths->getCount();
    int from = 0;
    int to = 0;
    int kept = 0;
    for (int i = 0; i + 1 < entries; i += 2) {
        const int storedName = m_lengths->elementAt(i);
        const int valueLength = m_lengths->elementAt(i + 1);
        const int bytes = std::abs(storedName) + valueLength;
        if (storedName > 0) {
            std::memmove(texts + to, texts + from, size_t(bytes));
            setLengthAt(*m_lengths, kept, storedName);
            setLengthAt(*m_lengths, kept + 1, valueLength);
            kept += 2;
            to += bytes;
        }
        from += bytes;
    }
    while (m_lengths->getCount() > kept) m_lengths->pop();
    m_texts->shorten(m_texts->getSize() - to);
    m_replacedPairs = 0;
    if (m_index) buildIndex();
}

// Each match is marked as a replaced pair is, and one sweep then drops them all, so removing
// many attributes costs one pass over the set.
template <typename Match>
void AttributeSet::removeWhere(Match matches) {
    if (!m_lengths) return;
    bool removed = false;
    forEachLive([&](int pair, int offset, int nameLength, int) {
        if (!matches(std::string_view(bytesAt(offset), size_t(nameLength)))) return false;
        setLengthAt(*m_lengths, 2 * pair, -nameLength);
        ++m_replacedPairs;
        removed = true;
        return false;
    });
    if (removed) compact();
}

void AttributeSet::removeAll(const char* name) {
    const std::string_view wanted(name != nullptr ? name : "");
    if (wanted.empty()) return;
    removeWhere([wanted](std::string_view thisName) { return thisName == wanted; });
}

void AttributeSet::removeAllIgnoringCase(const char* name) {
    const std::string_view wanted(name != nullptr ? name : "");
    if (wanted.empty()) return;
    removeWhere([wanted](std::string_view thisName) { return equalsIgnoringAsciiCase(thisName, wanted); });
}

int AttributeSet::countIgnoringCase(const char* name) const {
    const std::string_view wanted(name != nullptr ? name : "");
    int found = 0;
    forEachLive([&](int, int offset, int nameLength, int) {
        found += equalsIgnoringAsciiCase(std::string_view(bytesAt(offset), size_t(nameLength)), wanted) ? 1 : 0;
        return false;
    });
    return found;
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

int AttributeSet::count() const { return pairCount() - m_replacedPairs; }

bool AttributeSet::getPair(int index, StringBuffer& name, StringBuffer& value) const {
    if (index < 0 || index >= count()) return false;
    int live = 0;
    return forEachLive([&](int, int offset, int nameLength, int valueLength) {
        if (live++ != index) return false;
        name.clear();
        name.appendBytes(bytesAt(offset), nameLength);
        value.clear();
        value.appendBytes(bytesAt(offset + nameLength), valueLength);
        return true;
    });
}

void AttributeSet::serialize(StringBuffer& out) const {
    forEachLive([&](int, int offset, int nameLength, int valueLength) {
        out.appendChar(' ');
        out.appendBytes(bytesAt(offset), nameLength);
        out.appendBytes("=\"", 2);
        appendEscapedValue(bytesAt(offset + nameLength), valueLength, out);
        out.appendChar('"');
        return false;
    });
}
