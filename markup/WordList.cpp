// WordList.cpp: tokenising, counting, merging and ranking of the word list.
//
// Counting a page must stay linear in its length, so words new to the list are found through a
// hash index of the appended store rather than by scanning it; lookups still give exactly what a
// scan would, because a word is stored once and the index compares hash and text. The merge
// keeps store order deterministic: on equal hashes, sorted entries come first, then appended
// ones in the order they were met.
#include "markup/WordList.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/ZipCRC.h"

namespace {

constexpr uint32_t kHashMask = 0x0FFFFFFFu;
constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
constexpr uint64_t kRecordOverhead = 4 + 4 + 4 + 1;  // hash, count, length, NUL

void putLe32(unsigned char* at, uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

uint32_t getLe32(const unsigned char* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Counts wrap like unsigned arithmetic: a count can reach INT_MAX only by hostile repetition,
// and wrapping keeps that from being undefined.
int32_t bumped(int32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool hasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// StringBuffer lengths are 32-bit; a longer token is refused rather than cut.
bool appendView(StringBuffer& out, std::string_view text) {
    return text.size() <= size_t(std::numeric_limits<int32_t>::max()) &&
           out.appendBytes(text.data(), static_cast<int>(text.size()));
}

bool appendWordAndBlank(StringBuffer& out, const char* word, uint32_t length) {
    return out.appendBytes(word, static_cast<int>(length)) && out.appendChar(' ');
}

}  // namespace

WordList::WordList()
    : m_hashes(std::make_unique<ExtIntArray>()),
      m_counts(std::make_unique<ExtIntArray>()),
      m_offsets(std::make_unique<ExtIntArray>()) {}

WordList::~WordList() = default;

uint32_t WordList::hashWord(const char* bytes, int length) {
    if (bytes == nullptr || length <= 0) return 0;
    ZipCRC crc;
    return crc.crcOfBuffer(reinterpret_cast<const unsigned char*>(bytes), static_cast<uint32_t>(length)) &
           kHashMask;
}

void WordList::normalizeWord(StringBuffer& word) const {
    word.trim();
    word.trimPunctuation();
    if (m_lowerCase == nullptr) {
        word.toLowerCase();
        return;
    }
    for (int i = 0; i < word.getSize(); ++i) {
        char* at = word.charPtrAt(i);
        *at = static_cast<char>(m_lowerCase[static_cast<unsigned char>(*at)]);
    }
}

// The scan works on the caller's text in place: a page of several megabytes is not copied.
std::string_view WordList::nextToken(const char*& cursor) {
    while (isSeparator(*cursor)) ++cursor;
    const char* start = cursor;
    while (*cursor != '\0' && !isSeparator(*cursor)) ++cursor;
    return {start, size_t(cursor - start)};
}

// ---- lookups -------------------------------------------------------------------------------

uint32_t WordList::wordLengthAt(int index) const {
    const auto offset = static_cast<uint32_t>(m_offsets->elementAt(index));
    return getLe32(m_packed.getData() + offset - 4);
}

std::string_view WordList::sortedWord(int index) const {
    const auto offset = static_cast<uint32_t>(m_offsets->elementAt(index));
    return {reinterpret_cast<const char*>(m_packed.getData()) + offset, wordLengthAt(index)};
}

int WordList::findSorted(uint32_t hash, std::string_view word, bool bump) {
    // Bisect to the first entry with this hash; words are stored once, so among the entries
    // that share it at most one text can match.
    int low = 0;
    int high = getSize();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (static_cast<uint32_t>(m_hashes->elementAt(mid)) < hash) low = mid + 1;
        else high = mid;
    }
    for (int i = low; i < getSize() && static_cast<uint32_t>(m_hashes->elementAt(i)) == hash; ++i) {
        if (sortedWord(i) == word) {
            if (bump) m_counts->addAt(i, 1);
            return i;
        }
    }
    return -1;
}

bool WordList::findAppended(uint32_t hash, std::string_view word, bool bump) {
    const auto found = m_appended.find(AppendedProbe{hash, word});
    if (found == m_appended.end()) return false;
    if (bump) found->count = bumped(found->count);
    return true;
}

bool WordList::contains(const char* word, bool bump) {
    return word != nullptr && containsWord(word, bump);
}

bool WordList::containsWord(std::string_view word, bool bump) {
    m_probe.clear();
    if (!appendView(m_probe, word)) return false;
    normalizeWord(m_probe);
    const std::string_view text(m_probe.getString(), size_t(m_probe.getSize()));
    return findSorted(hashWord(text.data(), int(text.size())), text, bump) >= 0;
}

const char* WordList::getWordAt(int index, int* count) const {
    if (index < 0 || index >= getSize()) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    if (count != nullptr) *count = m_counts->elementAt(index);
    return sortedWord(index).data();
}

// ---- counting ------------------------------------------------------------------------------

bool WordList::addWord(std::string_view text, int initialCount, size_t minLength) {
    m_word.clear();
    if (!appendView(m_word, text)) return false;
    normalizeWord(m_word);
    if (size_t(m_word.getSize()) < minLength) return true;
    const std::string_view word(m_word.getString(), size_t(m_word.getSize()));
    const uint32_t hash = hashWord(word.data(), int(word.size()));
    if (findSorted(hash, word, true) >= 0 || findAppended(hash, word, true)) return true;
    if (m_appended.size() >= size_t(std::numeric_limits<int32_t>::max())) return false;
    const auto order = static_cast<int32_t>(m_appended.size());
    m_appended.insert(AppendedWord{std::string(word), hash, order, initialCount});
    return true;
}

bool WordList::tokenizeWords(const char* text, WordList* other, int initialCount) {
    const size_t minLength = m_minWordLength > 0 ? size_t(m_minWordLength) : 0;
    for (const char* cursor = text;;) {
        std::string_view token = nextToken(cursor);
        if (token.empty()) return true;
        // Normalising only shortens a token, so one too short as written is passed over unread.
        if (token.size() < minLength) continue;
        if (token.find('@') != std::string_view::npos) continue;
        while (!token.empty() && token.back() == '.') token.remove_suffix(1);
        if (m_skipDigitWords && hasDigit(token)) continue;
        if (other != nullptr && other->containsWord(token, false)) continue;
        if (!addWord(token, initialCount, minLength)) return false;
    }
}

bool WordList::tokenizePairs(const char* text, WordList* other, int initialCount) {
    std::string_view previous;
    for (const char* cursor = text;;) {
        const std::string_view token = nextToken(cursor);
        if (token.empty()) return true;
        const bool havePair = !previous.empty();
        if (havePair) {
            m_pair.clear();
            if (!appendView(m_pair, previous) || !m_pair.appendChar('+') || !appendView(m_pair, token))
                return false;
        }
        previous = token;
        if (other != nullptr && other->containsWord(token, false)) {
            previous = {};
            continue;
        }
        if (!addWord(token, initialCount)) return false;
        if (havePair && !addWord({m_pair.getString(), size_t(m_pair.getSize())}, initialCount)) return false;
    }
}

bool WordList::addText(const char* text, WordList* other, int initialCount, bool pairMode) {
    if (text == nullptr || *text == '\0') return true;
    clearAppended();
    const bool counted = pairMode ? tokenizePairs(text, other, initialCount)
                                  : tokenizeWords(text, other, initialCount);
    // A failed count leaves the sorted store as it was, apart from the counts of the words
    // it already held; the words new to the list are dropped with the appended store.
    const bool merged = counted && mergeAppended();
    clearAppended();
    return merged;
}

void WordList::clearAppended() {
    m_appended.clear();
}

// ---- merging -------------------------------------------------------------------------------

bool WordList::mergeAppended() {
    const int sortedCount = getSize();
    std::vector<const AppendedWord*> order;
    order.reserve(m_appended.size());
    for (const AppendedWord& word : m_appended) order.push_back(&word);
    std::sort(order.begin(), order.end(), [](const AppendedWord* a, const AppendedWord* b) {
        return a->hash != b->hash ? a->hash < b->hash : a->order < b->order;
    });

    uint64_t bytes = 4;  // the end marker
    for (int i = 0; i < sortedCount; ++i) bytes += kRecordOverhead + wordLengthAt(i);
    for (const AppendedWord& word : m_appended) bytes += kRecordOverhead + word.text.size();
    if (bytes > std::numeric_limits<uint32_t>::max()) return false;

    const int64_t total = int64_t(sortedCount) + int64_t(order.size());
    const int capacity = static_cast<int>(std::max<int64_t>(total, 1));
    auto hashes = std::make_unique<ExtIntArray>(capacity, capacity);
    auto counts = std::make_unique<ExtIntArray>(capacity, capacity);
    auto offsets = std::make_unique<ExtIntArray>(capacity, capacity);
    DataBuffer packed;
    if (!packed.ensureCapacity(static_cast<uint32_t>(bytes))) return false;

    unsigned char* out = packed.getData();
    uint32_t at = 0;
    auto write = [&](uint32_t hash, int32_t count, std::string_view word) {
        putLe32(out + at, hash);
        putLe32(out + at + 4, static_cast<uint32_t>(count));
        putLe32(out + at + 8, static_cast<uint32_t>(word.size()));
        at += 12;
        if (!word.empty()) std::memcpy(out + at, word.data(), word.size());
        const uint32_t wordOffset = at;
        at += static_cast<uint32_t>(word.size());
        out[at++] = '\0';
        return hashes->append(int32_t(hash)) && counts->append(count) &&
               offsets->append(static_cast<int32_t>(wordOffset));
    };

    // Both sides are in hash order already: walk them together, sorted entries first on a tie.
    int i = 0;
    size_t j = 0;
    while (i < sortedCount || j < order.size()) {
        const bool takeSorted =
            j == order.size() ||
            (i < sortedCount && uint32_t(m_hashes->elementAt(i)) <= order[j]->hash);
        bool written;
        if (takeSorted) {
            written = write(uint32_t(m_hashes->elementAt(i)), m_counts->elementAt(i), sortedWord(i));
            ++i;
        } else {
            const AppendedWord& word = *order[j++];
            written = write(word.hash, word.count, word.text);
        }
        if (!written) return false;
    }
    putLe32(out + at, kEndMarker);
    packed.setSize(static_cast<uint32_t>(bytes));

    m_packed.takeFrom(packed);
    m_hashes = std::move(hashes);
    m_counts = std::move(counts);
    m_offsets = std::move(offsets);
    return true;
}

// ---- ranking -------------------------------------------------------------------------------

// The n entries with the highest counts, ties going to the earlier entry in store order, in
// store order. Entries counted less than once are never ranked.
std::vector<int32_t> WordList::pickTopWords(int n) const {
    std::vector<int32_t> picked;
    for (int i = 0; i < getSize(); ++i) {
        if (m_counts->elementAt(i) >= 1) picked.push_back(i);
    }
    if (picked.size() > size_t(n)) {
        std::partial_sort(picked.begin(), picked.begin() + n, picked.end(), [this](int32_t a, int32_t b) {
            const int countA = m_counts->elementAt(a);
            const int countB = m_counts->elementAt(b);
            return countA != countB ? countA > countB : a < b;
        });
        picked.resize(size_t(n));
        std::sort(picked.begin(), picked.end());
    }
    return picked;
}

// With no more words than asked for, every word goes out in store order. Otherwise the n most
// frequent words go out in store order, except that words counted only once come last: that is
// the order in which a pass over the words above the count of 1, and a second pass for the
// words of count 1 to fill up, would give them.
bool WordList::getTopWords(StringBuffer& out, int n) const {
    out.clear();
    if (n < 1) return true;
    auto emit = [&](int index) {
        const std::string_view word = sortedWord(index);
        return appendWordAndBlank(out, word.data(), uint32_t(word.size()));
    };
    if (getSize() <= n) {
        for (int i = 0; i < getSize(); ++i) {
            if (!emit(i)) return false;
        }
    } else {
        const std::vector<int32_t> picked = pickTopWords(n);
        for (const bool secondPass : {false, true}) {
            for (int32_t index : picked) {
                if ((m_counts->elementAt(index) == 1) == secondPass && !emit(index)) return false;
            }
        }
    }
    if (out.getSize() > 0) out.shorten(1);
    return true;
}
