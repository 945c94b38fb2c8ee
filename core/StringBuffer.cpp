// StringBuffer.cpp: storage, growth and the general operations of StringBuffer.
//
// Growth follows fixed rules (see the header) because callers and tests rely on the capacities
// they give. The block is grown with realloc so that a text of many megabytes does not copy
// itself on every step. Text arguments may point into this buffer's own block; every operation
// that can move the block first turns such a pointer into an offset or a copy.
#include "core/StringBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/CorruptObject.h"
#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"

namespace {

// The block a constructor needs. A constructor has no way to report failure, so running out of
// memory here ends the process the way a failed operator new would.
char* allocateBlock(int64_t capacity) {
    // A capacity below 1 or above INT32_MAX cannot be held in the 32-bit capacity field or hold a
    // terminator, so it ends the process like the out-of-memory case below.
    if (capacity < 1 || capacity > INT32_MAX) abortOnCorruptObject("StringBuffer (size)");
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (block == nullptr) abortOnCorruptObject("StringBuffer (out of memory)");
    block[0] = '\0';
    return block;
}

// A zero or negative step means the default: StringBuffer(0) gets capacity 200 and step 200.
int normalStep(int step) { return step > 0 ? step : StringBuffer::kDefaultGrowthStep; }

// 0xA0 counts as blank here, so trim() also removes it from the ends.
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

bool isPunctuation(unsigned char c) {
    return c == '"' || c == '\'' || c == '*' || c == '-' || c == '/' || c == '@';
}

}  // namespace

// The empty buffer already has a block of 200 bytes, so the first 199 appended chars need no
// growth.
StringBuffer::StringBuffer()
    : m_magic(kAliveMagic), m_data(allocateBlock(kDefaultGrowthStep)), m_capacity(kDefaultGrowthStep),
      m_length(0), m_growthStep(kDefaultGrowthStep) {}

// A null text gives an empty buffer with a 4-byte block. Otherwise the block is exactly strlen +
// 1, so the first append grows it.
StringBuffer::StringBuffer(const char* text) : m_magic(kAliveMagic), m_growthStep(kDefaultGrowthStep) {
    int64_t length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    m_capacity = text ? static_cast<int32_t>(length + 1) : 4;
    if (length + 1 > INT32_MAX) abortOnCorruptObject("StringBuffer (size)");
    m_data = allocateBlock(m_capacity);
    if (length) std::memcpy(m_data, text, static_cast<size_t>(length));
    m_data[length] = '\0';
    m_length = static_cast<int32_t>(length);
}

// Only the text and its length are copied. The capacity is the other's length + 1 and the step
// starts again at 200, so growth need not match the source buffer.
StringBuffer::StringBuffer(const StringBuffer& other)
    : TolvaneObject(other), m_magic(kAliveMagic), m_data(allocateBlock(int64_t(other.m_length) + 1)),
      m_capacity(other.m_length + 1), m_length(other.m_length), m_growthStep(kDefaultGrowthStep) {
    std::memcpy(m_data, other.m_data, static_cast<size_t>(m_length));
    m_data[m_length] = '\0';
}

// A null pointer or a count of zero or less gives an empty buffer with a 1-byte block. The count
// is taken as given, so the bytes may include NULs.
StringBuffer::StringBuffer(const void* bytes, int count, int growthStep)
    : m_magic(kAliveMagic), m_growthStep(normalStep(growthStep)) {
    int32_t length = (bytes && count > 0) ? count : 0;
    m_data = allocateBlock(int64_t(length) + 1);
    m_capacity = length + 1;
    if (length) std::memcpy(m_data, bytes, static_cast<size_t>(length));
    m_data[length] = '\0';
    m_length = length;
}

// normalStep is applied once for each field, so all three agree: StringBuffer(-5) gets capacity
// 200 and step 200.
StringBuffer::StringBuffer(int growthStep)
    : m_magic(kAliveMagic), m_data(allocateBlock(normalStep(growthStep))), m_capacity(normalStep(growthStep)),
      m_length(0), m_growthStep(normalStep(growthStep)) {}

StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
    setBuffer(other);
    return *this;
}

StringBuffer::~StringBuffer() {
    std::free(m_data);
    // Poison the fields so that a later use of the dead object is noticed, not silently served.
    // The stores are volatile: a compiler may otherwise drop writes to an object that is dying.
    poisonBytes(&m_magic, sizeof m_magic, 0);
    poisonBytes(&m_data, sizeof m_data, 0xDD);
    poisonBytes(&m_capacity, sizeof m_capacity, 0xDD);
    poisonBytes(&m_length, sizeof m_length, 0xDD);
    poisonBytes(&m_growthStep, sizeof m_growthStep, 0xDD);
}

// Both callers' capacity requests go through here. A failed realloc leaves the old block in place
// and the fields untouched. With the default step of 200, growth happens at lengths 199 (to 400,
// step stays 200), 399 (to 600, step 300) and 599 (to 900, step 450). A smaller capacity shrinks
// the block; shrinkToFit relies on that.
bool StringBuffer::growTo(int64_t grownCapacity, bool applyStepRule) {
    if (grownCapacity > INT32_MAX) return false;
    char* block = static_cast<char*>(std::realloc(m_data, static_cast<size_t>(grownCapacity)));
    if (block == nullptr) return false;
    m_data = block;
    m_capacity = static_cast<int32_t>(grownCapacity);
    // The step follows the block: half of each new capacity, up to the cap.
    if (applyStepRule && m_growthStep < m_capacity && m_growthStep < kMaxGrowthStep) {
        int32_t half = m_capacity / 2;
        m_growthStep = half < kMaxGrowthStep ? half : kMaxGrowthStep;
    }
    return true;
}

// The old block is not freed here. The caller keeps it: detachData hands it out, and replaceAll
// frees it or puts it back. On failure nothing is changed.
bool StringBuffer::replaceBlock(int capacity) {
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (block == nullptr) return false;
    block[0] = '\0';
    m_data = block;
    m_capacity = capacity;
    m_length = 0;
    return true;
}

// Offset of `p` in this buffer's block, or -1 when it points elsewhere.
static int64_t offsetInBlock(const char* p, const char* block, int32_t capacity) {
    // Comparing as integers works for any pointer, including one that points outside the block.
    auto address = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(block);
    if (address < start || address >= start + static_cast<uintptr_t>(capacity)) return -1;
    return static_cast<int64_t>(address - start);
}

const char* StringBuffer::clear() {
    checkMagic();
    m_data[0] = '\0';
    m_length = 0;
    return m_data;
}

bool StringBuffer::appendChar(char c) {
    checkMagic();
    // The >= keeps one byte for the terminator. At length 199 with capacity 200, the block grows
    // to 199 + step + 1.
    if (m_length + 1 >= m_capacity && !growTo(int64_t(m_length) + m_growthStep + 1, true)) return false;
    m_data[m_length++] = c;
    m_data[m_length] = '\0';
    return true;
}

// The loop stops at the first failure; the chars appended before it stay. A count of zero or less
// appends nothing and returns true.
bool StringBuffer::appendCharRepeated(char c, int count) {
    for (int i = 0; i < count; ++i) {
        if (!appendChar(c)) return false;
    }
    return true;
}

bool StringBuffer::append(const char* text) {
    checkMagic();
    // Appending null is a successful no-op.
    if (text == nullptr) return true;
    size_t count = std::strlen(text);
    if (count > static_cast<size_t>(INT32_MAX)) return false;
    // An extra of 1 makes room for the terminator beyond the step. With length 10, capacity 200
    // and step 200, appending 300 chars grows the block to 511 and the step becomes 255.
    return appendBytesGrowingBy(text, static_cast<int>(count), 1);
}

bool StringBuffer::appendBytes(const void* bytes, int count) {
    checkMagic();
    // A null pointer or a count of zero or less appends nothing and reports success.
    if (bytes == nullptr || count <= 0) return true;
    return appendBytesGrowingBy(static_cast<const char*>(bytes), count, 0);
}

bool StringBuffer::appendBytesGrowingBy(const char* source, int count, int extra) {
    // The >= means that text filling the block exactly still grows it, because the terminator
    // needs one more byte.
    if (int64_t(m_length) + count >= m_capacity) {
        // The source may lie in this block, which is about to move.
        int64_t own = offsetInBlock(source, m_data, m_capacity);
        if (!growTo(int64_t(m_length) + count + m_growthStep + extra, true)) return false;
        // realloc may have moved the block. The saved offset points the source at the same bytes
        // in the new block.
        if (own >= 0) source = m_data + own;
    }
    // memmove rather than memcpy, because the source may lie in this block and overlap the
    // destination.
    std::memmove(m_data + m_length, source, static_cast<size_t>(count));
    m_length += count;
    m_data[m_length] = '\0';
    return true;
}

bool StringBuffer::appendData(const DataBuffer& data) {
    // DataBuffer sizes are unsigned 32-bit. Anything above INT32_MAX would turn negative as an int
    // count.
    if (data.getSize() > static_cast<uint32_t>(INT32_MAX)) return false;
    return appendBytes(data.getData(), static_cast<int>(data.getSize()));
}

bool StringBuffer::appendInt(int value) {
    // 16 bytes hold any int, the longest being "-2147483648" at 11 chars plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return append(text);
}

bool StringBuffer::insertAt(int index, const char* bytes, int count) {
    // Copied first: the bytes may lie in this block, which may move or be overwritten below.
    std::string copy(bytes, static_cast<size_t>(count));
    // Growth here skips the step rule, so inserting never raises the step.
    if (int64_t(m_length) + count >= m_capacity && !growTo(int64_t(m_length) + m_growthStep + count + 1, false))
        return false;
    // The move includes the terminator (the + 1), so the text stays terminated without a separate
    // store.
    std::memmove(m_data + index + count, m_data + index, static_cast<size_t>(m_length - index) + 1);
    std::memcpy(m_data + index, copy.data(), copy.size());
    m_length += count;
    return true;
}

bool StringBuffer::prepend(const char* text) {
    checkMagic();
    if (text == nullptr) return true;
    size_t count = std::strlen(text);
    if (count > static_cast<size_t>(INT32_MAX)) return false;
    return insertAt(0, text, static_cast<int>(count));
}

bool StringBuffer::reserve(int count) {
    checkMagic();
    // A negative count asks for nothing and succeeds. Otherwise, when the room is short, the block
    // grows to length + count + step + 1 without the step rule.
    if (count < 0) return true;
    if (int64_t(m_length) + count >= m_capacity) return growTo(int64_t(m_length) + count + m_growthStep + 1, false);
    return true;
}

void StringBuffer::shrinkToFit() {
    checkMagic();
    // Shrinks only when more than 4 bytes are spare. Length 10 in a 200-byte block becomes an
    // 11-byte block. If realloc fails, the larger block simply stays.
    if (m_capacity > int64_t(m_length) + 4) growTo(int64_t(m_length) + 1, false);
}

char* StringBuffer::detachData(int* length) {
    checkMagic();
    char* block = m_data;
    int32_t oldLength = m_length;
    int32_t oldCapacity = m_capacity;
    // The buffer continues with a fresh empty block of step bytes. The old block's pointer and
    // length were saved first, because replaceBlock overwrites the fields.
    if (!replaceBlock(m_growthStep)) {
        m_data = block;
        m_capacity = oldCapacity;
        return nullptr;
    }
    if (length) *length = oldLength;
    return block;
}

bool StringBuffer::takeBytes(DataBuffer& bytes) {
    checkMagic();
    const uint32_t length = bytes.getSize();
    // The >= is needed because one more byte is required for the terminator, and length + 1 must
    // still fit the 32-bit capacity.
    if (length >= uint32_t(INT32_MAX)) return false;
    if (bytes.getData() == nullptr || bytes.isBorrowed()) {
        // The block is not ours to keep (or there is none): the bytes are copied.
        clear();
        if (length > 0 && !appendBytes(bytes.getData(), static_cast<int>(length))) return false;
        bytes.clear();
        return true;
    }
    // The terminator may need the DataBuffer to grow its own block first. Only after that succeeds
    // is this buffer's old block freed.
    if (!bytes.ensureCapacity(length + 1)) return false;
    char* block = reinterpret_cast<char*>(bytes.getData());
    block[length] = '\0';
    std::free(m_data);
    m_data = block;
    // The capacity comes from the DataBuffer and is clamped to INT32_MAX so it fits the signed
    // field.
    m_capacity = static_cast<int32_t>(std::min<uint32_t>(bytes.getCapacity(), uint32_t(INT32_MAX)));
    m_length = static_cast<int32_t>(length);
    // The DataBuffer is made to forget its pointer, so the block has a single owner, this buffer.
    bytes.forgetData();
    return true;
}

void StringBuffer::trimWhere(bool (*inSet)(unsigned char)) {
    // An all-blank text such as "  " ends with skipped = 2, length 0 and last = -1, leaving an
    // empty buffer.
    if (m_length == 0) return;
    int32_t skipped = 0;
    while (skipped < m_length && inSet(static_cast<unsigned char>(m_data[skipped]))) ++skipped;
    if (skipped > 0) {
        // The move includes the terminator, so the shifted text stays terminated.
        std::memmove(m_data, m_data + skipped, static_cast<size_t>(m_length - skipped) + 1);
        m_length -= skipped;
    }
    int32_t last = m_length - 1;
    while (last >= 0 && inSet(static_cast<unsigned char>(m_data[last]))) m_data[last--] = '\0';
    m_length = last + 1;
}

void StringBuffer::trim() {
    checkMagic();
    trimWhere(isBlank);
}

void StringBuffer::trimPunctuation() {
    checkMagic();
    trimWhere(isPunctuation);
    // The length is recounted up to the first NUL. Content after an embedded NUL therefore drops
    // out of the length.
    m_length = static_cast<int32_t>(std::strlen(m_data));
}

void StringBuffer::removeCharFrom(char c, int start) {
    checkMagic();
    // A start outside the text leaves the buffer as it is.
    if (start < 0 || start >= m_length) return;
    int32_t kept = start;
    // The chars are compacted in place. Removing 'a' from "banana" starting at 0 gives "bnn".
    for (int32_t i = start; i < m_length; ++i) {
        if (m_data[i] != c) m_data[kept++] = m_data[i];
    }
    m_length = kept;
    m_data[m_length] = '\0';
}

int StringBuffer::truncateAtChar(char c) {
    checkMagic();
    // memchr searches the counted length, so the search goes past embedded NULs. When c is absent,
    // the length is returned unchanged.
    const void* found = std::memchr(m_data, c, static_cast<size_t>(m_length));
    if (found == nullptr) return m_length;
    m_length = static_cast<int32_t>(static_cast<const char*>(found) - m_data);
    m_data[m_length] = '\0';
    return m_length;
}

void StringBuffer::replaceChar(char from, char to) {
    checkMagic();
    for (int32_t i = 0; i < m_length; ++i) {
        if (m_data[i] == from) m_data[i] = to;
    }
}

// Replaces every char of the text that is one of the first `setSize` chars of `set` (fewer when
// the set is shorter: it is never read past its terminator).
static void replaceAnyOf(char* text, int32_t length, const char* set, size_t setSize, char to) {
    if (set == nullptr) return;
    // strnlen limits the set to its real length. For "abc" with a size of 5 only a, b and c match,
    // and the terminator never does.
    size_t members = strnlen(set, setSize);
    for (int32_t i = 0; i < length; ++i) {
        if (std::memchr(set, text[i], members) != nullptr) text[i] = to;
    }
}

void StringBuffer::replaceAnyOfFive(const char* set, char to) {
    checkMagic();
    replaceAnyOf(m_data, m_length, set, 5, to);
}

void StringBuffer::replaceAnyOfTwenty(const char* set, char to) {
    checkMagic();
    replaceAnyOf(m_data, m_length, set, 20, to);
}

bool StringBuffer::replaceFirst(const char* find, const char* replacement) {
    checkMagic();
    // A null or empty search text never matches.
    if (find == nullptr || *find == '\0') return false;
    const char* hit = std::strstr(m_data, find);
    if (hit == nullptr) return false;
    // A hit with a null replacement reports true and leaves the text unchanged.
    if (replacement == nullptr) return true;
    // The replacement and the tail are copied before the text is cut at the hit, because either
    // may point into this block. "a=b=c" with "=" replaced by ":" gives "a:b=c".
    std::string keptReplacement(replacement);
    std::string tail(hit + std::strlen(find));
    m_length = static_cast<int32_t>(hit - m_data);
    m_data[m_length] = '\0';
    return append(keptReplacement.c_str()) && append(tail.c_str());
}

int StringBuffer::replaceAll(const char* find, const char* replacement) {
    checkMagic();
    if (find == nullptr || *find == '\0' || std::strstr(m_data, find) == nullptr) return 0;
    // The old block stays alive until the end, so `find` and `replacement` may point into it.
    char* oldBlock = m_data;
    int32_t oldLength = m_length;
    int32_t oldCapacity = m_capacity;
    int32_t oldStep = m_growthStep;
    // The new text is built in a fresh block of step bytes. If that block cannot be had, 0 is
    // returned with the buffer unchanged.
    if (!replaceBlock(m_growthStep)) return 0;
    size_t findLength = std::strlen(find);
    int count = 0;
    bool ok = true;
    const char* cursor = oldBlock;
    // The search continues after each hit, so replacement text is never searched again. "a,b,c"
    // with "," replaced by ", " gives "a, b, c" and returns 2. A null replacement appends nothing,
    // so each hit is removed.
    for (const char* hit; ok && (hit = std::strstr(cursor, find)) != nullptr; cursor = hit + findLength) {
        ok = appendBytes(cursor, static_cast<int>(hit - cursor)) && append(replacement);
        ++count;
    }
    ok = ok && append(cursor);
    if (!ok) {  // out of memory or size: give back the untouched old text
        std::free(m_data);
        m_data = oldBlock;
        m_length = oldLength;
        m_capacity = oldCapacity;
        // The step is restored too, because the appends above may have raised it through growTo.
        m_growthStep = oldStep;
        return 0;
    }
    std::free(oldBlock);
    return count;
}

bool StringBuffer::containsChar(char c) const {
    checkMagic();
    // strchr also finds the terminator, so containsChar('\0') is true.
    return std::strchr(m_data, c) != nullptr;
}

bool StringBuffer::beginsWith(const char* text) const {
    checkMagic();
    if (text == nullptr) return false;
    // Only the length of `text` is compared, so an empty text is a prefix of every buffer.
    return std::strncmp(m_data, text, std::strlen(text)) == 0;
}

bool StringBuffer::endsWith(const char* text) const {
    if (text == nullptr) return false;
    size_t count = std::strlen(text);
    // A text longer than the buffer cannot be its suffix. An empty text matches at the end.
    if (count > static_cast<size_t>(m_length)) return false;
    return std::memcmp(m_data + m_length - count, text, count) == 0;
}

int StringBuffer::toInt() const {
    checkMagic();
    // "%d" semantics with the result clamped instead of overflowing.
    const char* p = m_data;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The value is held at INT32_MAX + 1, so "-2147483648" gives INT32_MIN exactly and larger
        // magnitudes stop there.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    // "3000000000" clamps to INT32_MAX and "-99999999999" to INT32_MIN.
    return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

// The loose digit rule of the hex reader: digits are not validated.
static unsigned char looseHexValue(char c) {
    if (c <= '9') return static_cast<unsigned char>(c - '0');
    // Lowercase a to f are uppercased by subtracting 32. 'A' - 55 is 10 and 'F' - 55 is 15.
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    return static_cast<unsigned char>(c - 55);
}

bool StringBuffer::decodeHexInto(DataBuffer& out) const {
    checkMagic();
    if (m_length <= 0) return true;
    unsigned char batch[500];
    size_t used = 0;
    // Each pair of chars gives one byte: "0A1f" gives 0x0A and 0x1F. The bytes reach `out` in
    // batches of 500; the final call appends whatever is left, possibly nothing.
    for (int32_t i = 0; i < m_length; i += 2) {
        batch[used++] = static_cast<unsigned char>((looseHexValue(m_data[i]) << 4) + looseHexValue(m_data[i + 1]));
        if (used == sizeof batch) {
            if (!out.append(batch, static_cast<uint32_t>(used))) return false;
            used = 0;
        }
    }
    return out.append(batch, static_cast<uint32_t>(used));
}

bool StringBuffer::appendHexDump(const void* bytes, int count) {
    checkMagic();
    if (bytes == nullptr || count <= 0) return true;
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    std::string text;
    int inPair = 0;
    int inLine = 0;
    // The digits are uppercase, with a space after every second byte and a newline after every
    // 16th. Bytes 01 02 03 give "0102 03". A full line ends in " \n", because the pair and the
    // line both complete at byte 16.
    for (int i = 0; i < count; ++i) {
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 15];
        if (++inPair == 2) {
            text += ' ';
            inPair = 0;
        }
        if (++inLine == 16) {
            text += '\n';
            inLine = 0;
        }
    }
    if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
    // The whole dump goes in with one append, so the buffer grows at most once.
    return appendBytes(text.data(), static_cast<int>(text.size()));
}

void StringBuffer::split(ExtPtrArray& out, char delimiter, bool honourQuotes, bool honourEscapes) const {
    checkMagic();
    if (m_length == 0) return;
    auto* token = new StringBuffer();
    bool inQuotes = false;
    for (int32_t i = 0; i < m_length; ++i) {
        char c = m_data[i];
        // With escapes honoured, the backslash and the char after it are both kept, so an escaped
        // delimiter or quote neither splits the text nor toggles the quote state.
        if (honourEscapes && c == '\\') {
            token->appendChar(c);
            if (i + 1 < m_length) token->appendChar(m_data[++i]);
        } else if (honourQuotes && c == '"') {
            token->appendChar(c);
            inQuotes = !inQuotes;
        } else if (c == delimiter && !inQuotes) {
            // Each token is shrunk before `out` gets it, so stored tokens carry no spare capacity.
            token->shrinkToFit();
            out.append(token);
            token = new StringBuffer();
        } else {
            token->appendChar(c);
        }
    }
    token->shrinkToFit();
    out.append(token);
}

void StringBuffer::splitOnString(const StringBuffer& delimiter, ExtPtrArray& out, int maxCount) const {
    checkMagic();
    const char* mark = delimiter.getString();
    size_t markLength = std::strlen(mark);
    if (markLength == 0) return;
    // A maxCount below 1 is treated as 1.
    if (maxCount < 1) maxCount = 1;
    std::string text(m_data);  // a copy: the delimiter may be this very buffer
    const char* cursor = text.c_str();
    int produced = 0;
    while (*cursor != '\0' && produced < maxCount) {
        // Leading and repeated delimiters are skipped, so no empty tokens come out. "a--b----c"
        // split on "--" with a maxCount of 2 gives "a" and "b", and the rest is dropped.
        if (std::strncmp(cursor, mark, markLength) == 0) {
            cursor += markLength;
            continue;
        }
        const char* next = std::strstr(cursor, mark);
        size_t tokenLength = next ? static_cast<size_t>(next - cursor) : std::strlen(cursor);
        // A growth step of 0 gives each token the default step, with a block of the token length +
        // 1.
        out.append(new StringBuffer(cursor, static_cast<int>(tokenLength), 0));
        ++produced;
        cursor = next ? next + markLength : cursor + tokenLength;
    }
}

void StringBuffer::splitNameValue(StringBuffer& name, StringBuffer& value) const {
    std::string text(m_data, static_cast<size_t>(m_length));  // `name` or `value` may be this buffer
    name.clear();
    value.clear();
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // Without '=', the whole text, trimmed, becomes the name and the value stays empty.
    size_t equals = text.find('=', i);
    size_t nameEnd = equals == std::string::npos ? text.size() : equals;
    name.appendBytes(text.data() + i, static_cast<int>(nameEnd - i));
    name.trim();
    if (equals == std::string::npos) return;
    i = equals + 1;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size()) return;
    // One opening quote is skipped, and after trimming one closing quote is cut. ` key = "v a" `
    // gives the name "key" and the value "v a".
    if (text[i] == '"') ++i;
    value.appendBytes(text.data() + i, static_cast<int>(text.size() - i));
    value.trim();
    if (value.lastChar() == '"') value.shorten(1);
}
