// ContentCoding.cpp: base64 and quoted-printable, and (in its own section) the RFC 2047 words.
//
// The encoded words sit on the codings here and on EncodingConvert, which turns each word's text
// between its charset and UTF-8 (and, for splitting, UTF-16).
//
// Base64 runs over large bodies (cipher text, the code-page tables), so both directions are
// table-driven and work on whole blocks rather than single bytes. The encoder turns each 12-bit
// half of a 3-byte group into two characters with one lookup, fills a small block at a time and
// appends it to output reserved in advance. The decoder writes straight into its output block:
// it ORs four pre-shifted lookups into a 24-bit group, with a flag bit that any character needing
// special handling (blank, '=', NUL, not in the alphabet) sets. Such groups fall back to a
// character-by-character path, which is where the decoding rules live.
//
// Quoted-printable is line-oriented and rarely large; it is written for clarity. Its decoder
// keeps 8-bit bytes as they are and never looks past the end of a line for the digits of an
// escape.
#include "charset/ContentCoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "charset/CharsetNames.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

// ---- Base64 tables ----

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value, first character first in memory.
constexpr auto kCharPairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (int i = 0; i < 4096; ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return pairs;
}();

// Per-character classes of the decoder; values 0-63 are the character's six bits.
constexpr int8_t kNotBase64 = -1;
constexpr int8_t kSkipped = -2;  // TAB, LF, CR, space
constexpr int8_t kEndsText = -3;  // '=' and NUL

constexpr auto kSextets = [] {
    std::array<int8_t, 256> table{};
    table.fill(kNotBase64);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    for (unsigned char c : {'\t', '\n', '\r', ' '}) table[c] = kSkipped;
    table['='] = kEndsText;
    table[0] = kEndsText;
    return table;
}();

// The fast path's tables: the sextet of a character at each of the four positions of a group,
// already shifted into place, or kSlowPath for a character the slow path must look at.
constexpr uint32_t kSlowPath = 0x80000000u;

constexpr auto shiftedSextets(int shift) {
    std::array<uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        int8_t value = kSextets[c];
        table[c] = value >= 0 ? static_cast<uint32_t>(value) << shift : kSlowPath;
    }
    return table;
}

constexpr auto kSextet0 = shiftedSextets(18);
constexpr auto kSextet1 = shiftedSextets(12);
constexpr auto kSextet2 = shiftedSextets(6);
constexpr auto kSextet3 = shiftedSextets(0);

// ---- Base64 helpers ----

uint64_t loadBigEndian64(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    return value;
}

void storeBigEndian64(unsigned char* p, uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    std::memcpy(p, &value, sizeof value);
}

void putPair(char* out, uint32_t twelveBits) { std::memcpy(out, kCharPairs[twelveBits].data(), 2); }

constexpr uint64_t base64Length(uint64_t count) { return (count + 2) / 3 * 4; }

// Writes the padded base64 text of `count` bytes (base64Length(count) characters, no NUL).
void encodeGroups(const unsigned char* in, uint64_t count, char* out) {
    uint64_t i = 0;
    // Two groups per step from one 8-byte load; the last two bytes of the load are not used.
    for (; i + 8 <= count; i += 6, out += 8) {
        uint64_t bits = loadBigEndian64(in + i);
        putPair(out, static_cast<uint32_t>(bits >> 52));
        putPair(out + 2, static_cast<uint32_t>(bits >> 40) & 0xFFF);
        putPair(out + 4, static_cast<uint32_t>(bits >> 28) & 0xFFF);
        putPair(out + 6, static_cast<uint32_t>(bits >> 16) & 0xFFF);
    }
    for (; i + 3 <= count; i += 3, out += 4) {
        uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        putPair(out, group >> 12);
        putPair(out + 2, group & 0xFFF);
    }
    uint64_t left = count - i;
    if (left == 0) return;
    uint32_t group = uint32_t(in[i]) << 16 | (left == 2 ? uint32_t(in[i + 1]) << 8 : 0);
    putPair(out, group >> 12);
    out[2] = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
}

// Room the decoder may write into for `count` characters: the decoded bytes plus the two bytes
// that the fast path's 8-byte store writes beyond them.
uint64_t decodeCapacity(uint64_t count) { return count / 4 * 3 + 3 + 8; }

// Decodes into `out` (decodeCapacity(count) bytes of room) and returns the decoded length, or -1
// when a strict decoding meets a character outside the alphabet.
template <bool Strict>
int64_t decodeSextets(const unsigned char* in, uint64_t count, unsigned char* out) {
    unsigned char* const start = out;
    uint64_t i = 0;
    uint32_t pending = 0;  // sextets of the group being collected, oldest highest
    int collected = 0;
    for (;;) {
        if (collected == 0) {
            for (; i + 8 <= count; i += 8, out += 6) {
                uint32_t first = kSextet0[in[i]] | kSextet1[in[i + 1]] | kSextet2[in[i + 2]] | kSextet3[in[i + 3]];
                uint32_t second =
                    kSextet0[in[i + 4]] | kSextet1[in[i + 5]] | kSextet2[in[i + 6]] | kSextet3[in[i + 7]];
                if ((first | second) & kSlowPath) break;
                storeBigEndian64(out, uint64_t(first) << 40 | uint64_t(second) << 16);
            }
        }
        if (i >= count) break;
        int value = kSextets[in[i++]];
        if (value < 0) {
            if (value == kSkipped) continue;
            if (value == kEndsText) break;
            if constexpr (Strict) return -1;
            value = 62;  // the lenient decoder reads any stray character as '+'
        }
        pending = pending << 6 | static_cast<uint32_t>(value);
        if (++collected == 4) {
            out[0] = static_cast<unsigned char>(pending >> 16);
            out[1] = static_cast<unsigned char>(pending >> 8);
            out[2] = static_cast<unsigned char>(pending);
            out += 3;
            pending = 0;
            collected = 0;
        }
    }
    // Whole bytes only: two sextets hold one byte, three hold two.
    if (collected == 2) {
        *out++ = static_cast<unsigned char>(pending >> 4);
    } else if (collected == 3) {
        *out++ = static_cast<unsigned char>(pending >> 10);
        *out++ = static_cast<unsigned char>(pending >> 2);
    }
    return out - start;
}

// ---- Quoted-printable helpers ----

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Collects encoder output in a local block and appends it to the StringBuffer when it fills, so
// that the buffer sees a few large appends rather than one per byte.
class TextChunks {
public:
    explicit TextChunks(StringBuffer& out) : m_out(out) {}

    void put(char c) {
        if (m_used == sizeof m_block) flush();
        m_block[m_used++] = c;
    }
    void putEscaped(unsigned char c) {
        put('=');
        put(kHexDigits[c >> 4]);
        put(kHexDigits[c & 15]);
    }
    void putLineBreak() {
        put('\r');
        put('\n');
    }
    bool finish() {
        flush();
        return m_ok;
    }

private:
    void flush() {
        if (m_ok && m_used > 0) m_ok = m_out.appendBytes(m_block, m_used);
        m_used = 0;
    }

    StringBuffer& m_out;
    char m_block[2000];
    int m_used = 0;
    bool m_ok = true;
};

bool isPlainQpByte(unsigned char c) { return (c >= 0x21 && c <= 0x3C) || (c >= 0x3E && c <= 0x7E); }

bool crlfAt(const unsigned char* in, uint64_t count, uint64_t i) {
    return i + 1 < count && in[i] == '\r' && in[i + 1] == '\n';
}

// A line that starts with '.' or "From " is escaped because mail transports alter such lines.
bool escapedAtLineStart(const unsigned char* in, uint64_t count, uint64_t i) {
    if (in[i] == '.') return true;
    return in[i] == 'F' && i + 4 < count && std::memcmp(in + i + 1, "rom ", 4) == 0;
}

// "=FF" followed by "FFFF" and two hex digits reads as one sign-extended escape (see the
// decoder), so an 'F' right after an escaped 0xFF must not be written as itself.
bool wouldExtendEscape(const unsigned char* in, uint64_t i) { return in[i] == 'F' && i > 0 && in[i - 1] == 0xFF; }

// The value of a hex digit compared on its low seven bits; any other character counts as 0.
unsigned hexValue(unsigned char c) {
    c &= 0x7F;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool isHexDigit(unsigned char c) {
    c &= 0x7F;
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isLineBlank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// "=FFFFFFXY": a byte that passed through a sign-extending hex formatter. The first two F's
// may be either case; the four after them are upper case.
bool isSignExtendedEscape(const unsigned char* p, uint64_t left) {
    if (left < 9) return false;
    if (hexValue(p[1]) != 15 || !isHexDigit(p[1]) || hexValue(p[2]) != 15 || !isHexDigit(p[2])) return false;
    if (std::memcmp(p + 3, "FFFF", 4) != 0) return false;
    return isHexDigit(p[7]) && isHexDigit(p[8]);
}

// Decodes one trimmed line into `out`; returns the new end of the output and sets `softBreak`
// when the line ends in '='. Digits missing at the end of the line count as 0.
unsigned char* decodeQpLine(const unsigned char* line, uint64_t length, unsigned char* out, bool& softBreak) {
    softBreak = false;
    uint64_t i = 0;
    while (i < length) {
        unsigned char c = line[i];
        if (c != '=') {
            *out++ = c;
            ++i;
        } else if (i + 1 == length) {
            softBreak = true;
            ++i;
        } else if (isSignExtendedEscape(line + i, length - i)) {
            *out++ = static_cast<unsigned char>(hexValue(line[i + 7]) << 4 | hexValue(line[i + 8]));
            i += 9;
        } else {
            unsigned low = i + 2 < length ? hexValue(line[i + 2]) : 0;
            *out++ = static_cast<unsigned char>(hexValue(line[i + 1]) << 4 | low);
            i = std::min(i + 3, length);
        }
    }
    return out;
}

// ---- Inputs that lie in the output ----

bool overlaps(const void* first, uint64_t firstCount, const void* second, uint64_t secondCount) {
    auto a = reinterpret_cast<uintptr_t>(first);
    auto b = reinterpret_cast<uintptr_t>(second);
    return a != 0 && b != 0 && a < b + secondCount && b < a + firstCount;
}

using MallocBlock = std::unique_ptr<unsigned char, decltype(&std::free)>;

// The encoders grow their output while they read the input; input in the output's own block
// would move under them, so it is copied first. `in` is left pointing at bytes that stay put;
// false when no memory is left for the copy.
bool stableInput(const void* bytes, uint64_t count, const StringBuffer& out, const unsigned char*& in,
                 MallocBlock& copy) {
    in = static_cast<const unsigned char*>(bytes);
    if (!overlaps(bytes, count, out.getString(), static_cast<uint64_t>(out.getCapacity()))) return true;
    copy.reset(static_cast<unsigned char*>(std::malloc(count)));
    if (!copy) return false;
    std::memcpy(copy.get(), bytes, count);
    in = copy.get();
    return true;
}

// A decoder replaces its output only on success, so it normally fills a fresh buffer and hands
// that over. An empty buffer of our own that does not hold the text has no content to keep, so
// the decoder may write into its block directly: a caller that clears and reuses one buffer then
// decodes into memory that is already mapped, which for large texts is most of the cost.
bool canDecodeInPlace(const DataBuffer& out, const char* text, uint64_t count) {
    return out.getSize() == 0 && !out.isBorrowed() && !overlaps(text, count, out.getData(), out.getCapacity());
}

}  // namespace

ContentCoding::ContentCoding() : lineLength(kDefaultLineLength) {}

ContentCoding::~ContentCoding() = default;

// ---- Base64 ----

int64_t ContentCoding::estimateEncodedSize(int64_t count) const {
    // Beyond this no buffer can hold the text anyway; the clamp keeps 5 * count in range.
    constexpr int64_t kLargest = INT64_MAX / 8;
    count = std::clamp<int64_t>(count, 0, kLargest);
    int64_t a = (5 * count + 10) / 3;
    int64_t perLine = lineLength > 0 ? lineLength : 1;
    return 2 * a / perLine + a + 3;
}

bool ContentCoding::encodeBase64(const void* bytes, int64_t count, StringBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    const int originalLength = out.getSize();
    const uint64_t needed = base64Length(static_cast<uint64_t>(count));
    if (needed >= static_cast<uint64_t>(INT32_MAX) - static_cast<uint64_t>(originalLength)) return false;
    const unsigned char* in;
    MallocBlock copy(nullptr, &std::free);
    if (!stableInput(bytes, static_cast<uint64_t>(count), out, in, copy)) return false;
    // The estimate is generous; when it is more than the buffer can take, the exact size may fit.
    int64_t estimate = estimateEncodedSize(count);
    bool reserved = estimate < INT32_MAX && out.reserve(static_cast<int>(estimate));
    if (!reserved && !out.reserve(static_cast<int>(needed))) return false;

    // Whole groups per chunk, so that only the last chunk can carry padding.
    constexpr uint64_t kChunkInput = 3 * 4096;
    char chunk[base64Length(kChunkInput)];
    for (uint64_t done = 0; done < static_cast<uint64_t>(count);) {
        uint64_t take = std::min<uint64_t>(kChunkInput, static_cast<uint64_t>(count) - done);
        encodeGroups(in + done, take, chunk);
        if (!out.appendBytes(chunk, static_cast<int>(base64Length(take)))) {
            out.shorten(out.getSize() - originalLength);
            return false;
        }
        done += take;
    }
    return true;
}

char* ContentCoding::encodeBase64Block(const void* bytes, int64_t count, int64_t* length) {
    if (length) *length = 0;
    if (count < 0) return nullptr;
    if (bytes == nullptr) count = 0;
    const uint64_t textLength = base64Length(static_cast<uint64_t>(count));
    char* block = static_cast<char*>(std::malloc(textLength + 1));
    if (block == nullptr) return nullptr;
    encodeGroups(static_cast<const unsigned char*>(bytes), static_cast<uint64_t>(count), block);
    block[textLength] = '\0';
    if (length) *length = static_cast<int64_t>(textLength);
    return block;
}

bool ContentCoding::decodeBase64(const char* text, int64_t count, DataBuffer& out) {
    if (count < 0) return false;
    if (text == nullptr || count == 0) {
        out.clear();
        return true;
    }
    DataBuffer fresh;
    DataBuffer& target = canDecodeInPlace(out, text, static_cast<uint64_t>(count)) ? out : fresh;
    if (!decodeBase64Strict(text, count, target)) return false;
    if (&target == &fresh) out.takeFrom(fresh);
    return true;
}

bool ContentCoding::decodeBase64Strict(const char* text, int64_t count, DataBuffer& decoded) {
    const uint64_t capacity = decodeCapacity(static_cast<uint64_t>(count));
    if (capacity > UINT32_MAX || !decoded.ensureCapacity(static_cast<uint32_t>(capacity))) return false;
    int64_t length =
        decodeSextets<true>(reinterpret_cast<const unsigned char*>(text), static_cast<uint64_t>(count), decoded.getData());
    if (length < 0) return false;
    decoded.setSize(static_cast<uint32_t>(length));
    return true;
}

unsigned char* ContentCoding::decodeBase64Lenient(const char* text, int64_t count, uint32_t* byteCount) {
    if (byteCount) *byteCount = 0;
    if (text == nullptr || count <= 0) return nullptr;
    const uint64_t capacity = decodeCapacity(static_cast<uint64_t>(count));
    if (capacity > UINT32_MAX) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(capacity));
    if (block == nullptr) return nullptr;
    int64_t length = decodeSextets<false>(reinterpret_cast<const unsigned char*>(text), static_cast<uint64_t>(count), block);
    // Give back the slack; a failed shrink leaves the larger block, which is just as good.
    if (auto* tight = static_cast<unsigned char*>(std::realloc(block, length > 0 ? length : 1))) block = tight;
    if (byteCount) *byteCount = static_cast<uint32_t>(length);
    return block;
}

// ---- Quoted-printable ----

bool ContentCoding::encodeQuotedPrintable(const void* bytes, int64_t count, StringBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count >= INT32_MAX) return false;
    const int originalLength = out.getSize();
    const auto total = static_cast<uint64_t>(count);
    const unsigned char* in;
    MallocBlock copy(nullptr, &std::free);
    if (!stableInput(bytes, total, out, in, copy)) return false;
    if (!out.reserve(static_cast<int>(count))) return false;

    TextChunks text(out);
    int64_t lineChars = 0;
    for (uint64_t i = 0; i < total; ++i) {
        unsigned char c = in[i];
        if (lineChars == 0 && escapedAtLineStart(in, total, i)) {
            text.putEscaped(c);
            lineChars = 3;
        } else if (isPlainQpByte(c) && !wouldExtendEscape(in, i)) {
            text.put(static_cast<char>(c));
            lineChars += 1;
        } else if (c == ' ' || c == '\t') {
            // Blanks at the end of a line would be stripped in transit, so they are escaped there.
            if (i + 1 == total || crlfAt(in, total, i + 1)) {
                text.putEscaped(c);
                lineChars += 3;
            } else {
                text.put(static_cast<char>(c));
                lineChars += 1;
            }
        } else if (crlfAt(in, total, i)) {
            text.putLineBreak();
            ++i;
            lineChars = 0;
        } else {
            text.putEscaped(c);
            lineChars += 3;
        }
        if (lineChars >= lineLength && !crlfAt(in, total, i + 1)) {
            text.put('=');
            text.putLineBreak();
            lineChars = 0;
        }
    }
    if (text.finish()) return true;
    out.shorten(out.getSize() - originalLength);
    return false;
}

bool ContentCoding::decodeQuotedPrintable(const char* text, int64_t count, DataBuffer& out) {
    if (text == nullptr || count <= 0) return false;
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(count));
    uint64_t length = nul ? static_cast<uint64_t>(static_cast<const char*>(nul) - text) : static_cast<uint64_t>(count);
    if (length == 0) return false;
    DataBuffer fresh;
    DataBuffer& target = canDecodeInPlace(out, text, length) ? out : fresh;
    if (!decodeQuotedPrintableBlock(text, length, target)) return false;
    if (&target == &fresh) out.takeFrom(fresh);
    return true;
}

bool ContentCoding::decodeQuotedPrintableBlock(const char* text, uint64_t count, DataBuffer& decoded) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const auto* end = in + count;
    // Decoding never lengthens a line; only each LF can become CR LF.
    const uint64_t capacity = count + static_cast<uint64_t>(std::count(in, end, '\n'));
    if (capacity > UINT32_MAX || !decoded.ensureCapacity(static_cast<uint32_t>(capacity))) return false;
    unsigned char* out = decoded.getData();
    for (const unsigned char* line = in; line < end;) {
        const auto* lineFeed = static_cast<const unsigned char*>(std::memchr(line, '\n', end - line));
        const unsigned char* lineEnd = lineFeed ? lineFeed : end;
        const unsigned char* trimmed = lineEnd;
        while (trimmed > line && isLineBlank(trimmed[-1])) --trimmed;
        bool softBreak;
        out = decodeQpLine(line, trimmed - line, out, softBreak);
        if (lineFeed && !softBreak) {
            *out++ = '\r';
            *out++ = '\n';
        }
        line = lineFeed ? lineFeed + 1 : end;
    }
    decoded.setSize(static_cast<uint32_t>(out - decoded.getData()));
    return true;
}

// ---- Encoded words (RFC 2047) ----
//
// A long header text is cut on UTF-16 units, not bytes: each piece is converted back to the
// charset on its own, so no word ends inside a multi-byte character and every word decodes by
// itself. The decoder scans forward only; a "=?" that does not open a complete word ends the
// scan, so hostile text full of "=?" costs one pass.

namespace {

constexpr int kUtf16LECodePage = 1200;
constexpr int kUtf8CodePage = 65001;

// Units per piece; the limits of a one-word text are in bytes of the text as given.
constexpr uint64_t kQPieceUnits = 17;
constexpr uint64_t kBPieceUnits = 12;
constexpr int64_t kQOneWordBytes = 34;
constexpr int64_t kBOneWordBytes = 23;

// Printable ASCII that a Q text carries as it is; '=', '?' and '_' have meanings of their own.
bool isPlainQByte(unsigned char c) { return c >= 0x21 && c <= 0x7E && c != '=' && c != '?' && c != '_'; }

bool isUpperHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

unsigned upperHexValue(unsigned char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

unsigned utf16UnitAt(const unsigned char* utf16, uint64_t index) {
    return utf16[2 * index] | unsigned(utf16[2 * index + 1]) << 8;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool isHeaderBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

using WordWriter = bool (ContentCoding::*)(const void*, int64_t, const char*, StringBuffer&);

// encodeHeaderQ and encodeHeaderB differ only in the word they write and its sizes.
bool encodeHeaderWords(ContentCoding& coding, WordWriter writeWord, int64_t oneWordBytes, uint64_t pieceUnits,
                       const void* bytes, int64_t count, const char* charsetName, StringBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count <= oneWordBytes) return (coding.*writeWord)(bytes, count, charsetName, out);

    int codePage = charsetNameToCodePage(charsetName);
    if (codePage == 0) codePage = kUtf8CodePage;
    EncodingConvert convert;
    DataBuffer utf16;
    // A character the page cannot decode is dropped here; the rest is still worth sending.
    convert.convert(codePage, kUtf16LECodePage, static_cast<const unsigned char*>(bytes), count, utf16);
    const uint64_t units = utf16.getSize() / 2;
    const unsigned char* text = utf16.getData();

    const int originalLength = out.getSize();
    // Each piece goes back to the page behind a byte-order mark of its own: the hub drops one
    // leading mark, so a piece that starts with U+FEFF (or U+FFFE, which would read as a
    // big-endian mark) keeps that character. UTF-16LE itself passes through untouched and gets
    // no mark.
    const bool marked = codePage != kUtf16LECodePage;
    static_assert(kBPieceUnits <= kQPieceUnits);
    unsigned char piece[2 + 2 * kQPieceUnits] = {0xFF, 0xFE};
    DataBuffer converted;
    bool ok = true;
    for (uint64_t done = 0; ok && done < units;) {
        uint64_t take = std::min(pieceUnits, units - done);
        // A surrogate pair is one character: a piece that would end between its halves ends
        // before it instead.
        if (done + take < units && isHighSurrogate(utf16UnitAt(text, done + take - 1)) &&
            isLowSurrogate(utf16UnitAt(text, done + take)))
            --take;
        std::memcpy(piece + 2, text + 2 * done, 2 * take);
        converted.clear();
        convert.convert(kUtf16LECodePage, codePage, marked ? piece : piece + 2, 2 * take + (marked ? 2 : 0),
                        converted);
        if (done > 0) ok = out.append("\r\n\t");
        ok = ok && (coding.*writeWord)(converted.getData(), converted.getSize(), charsetName, out);
        done += take;
    }
    if (!ok) out.shorten(out.getSize() - originalLength);
    return ok;
}

// Where the parts of one encoded word lie in the scanned text.
struct EncodedWordSpan {
    std::string_view charsetName;
    char encoding = 0;
    std::string_view encodedText;
    size_t end = 0;  // just past the closing "?="
};

// Reads the word whose "=?" is at `start`; false when any of its parts is missing.
bool findEncodedWord(std::string_view in, size_t start, EncodedWordSpan& word) {
    const size_t nameStart = start + 2;
    const size_t nameEnd = in.find('?', nameStart);
    if (nameEnd == std::string_view::npos) return false;
    const size_t letter = nameEnd + 1;
    if (letter + 1 >= in.size() || in[letter + 1] != '?') return false;
    const size_t textStart = letter + 2;
    const size_t textEnd = in.find("?=", textStart);
    if (textEnd == std::string_view::npos) return false;
    word.charsetName = in.substr(nameStart, nameEnd - nameStart);
    word.encoding = in[letter];
    word.encodedText = in.substr(textStart, textEnd - textStart);
    word.end = textEnd + 2;
    return true;
}

}  // namespace

bool ContentCoding::encodeQText(const void* bytes, int64_t count, StringBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0) return true;
    if (count >= INT32_MAX) return false;
    const int originalLength = out.getSize();
    const unsigned char* in;
    MallocBlock copy(nullptr, &std::free);
    if (!stableInput(bytes, static_cast<uint64_t>(count), out, in, copy)) return false;

    TextChunks text(out);
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char c = in[i];
        if (c == ' ')
            text.put('_');
        else if (isPlainQByte(c))
            text.put(static_cast<char>(c));
        else
            text.putEscaped(c);
    }
    if (text.finish()) return true;
    out.shorten(out.getSize() - originalLength);
    return false;
}

bool ContentCoding::decodeQText(const char* text, int64_t count, DataBuffer& out) {
    if (count < 0) return false;
    if (text == nullptr || count == 0) return true;
    if (count > UINT32_MAX) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    // Collected apart from `out`, whose block may hold the text and move as it grows.
    std::string decoded;
    decoded.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char c = in[i];
        if (c == '_') {
            decoded += ' ';
        } else if (c == '=') {
            if (i + 2 < count && isUpperHexDigit(in[i + 1]) && isUpperHexDigit(in[i + 2])) {
                decoded += static_cast<char>(upperHexValue(in[i + 1]) << 4 | upperHexValue(in[i + 2]));
                i += 2;
            } else {
                decoded += '=';
            }
        } else if (isPlainQByte(c) || c >= 0xA0) {
            decoded += static_cast<char>(c);
        }
        // Blanks, controls, '?' and 0x7F-0x9F cannot occur in a well-formed word and are dropped.
    }
    return out.append(decoded.data(), static_cast<uint32_t>(decoded.size()));
}

bool ContentCoding::encodeWordQ(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0 || charsetName == nullptr) return true;
    const int originalLength = out.getSize();
    const unsigned char* in;
    MallocBlock copy(nullptr, &std::free);
    if (!stableInput(bytes, static_cast<uint64_t>(count), out, in, copy)) return false;
    const bool ok = out.append("=?") && out.append(charsetName) && out.append("?Q?") && encodeQText(in, count, out) &&
                    out.append("?=");
    if (!ok) out.shorten(out.getSize() - originalLength);
    return ok;
}

bool ContentCoding::encodeWordB(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out) {
    if (count < 0) return false;
    if (bytes == nullptr || count == 0 || charsetName == nullptr) return true;
    const int originalLength = out.getSize();
    const unsigned char* in;
    MallocBlock copy(nullptr, &std::free);
    if (!stableInput(bytes, static_cast<uint64_t>(count), out, in, copy)) return false;
    const bool ok = out.append("=?") && out.append(charsetName) && out.append("?B?") &&
                    encodeBase64(in, count, out) && out.append("?=");
    if (!ok) out.shorten(out.getSize() - originalLength);
    return ok;
}

bool ContentCoding::encodeHeaderQ(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out) {
    return encodeHeaderWords(*this, &ContentCoding::encodeWordQ, kQOneWordBytes, kQPieceUnits, bytes, count,
                             charsetName, out);
}

bool ContentCoding::encodeHeaderB(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out) {
    return encodeHeaderWords(*this, &ContentCoding::encodeWordB, kBOneWordBytes, kBPieceUnits, bytes, count,
                             charsetName, out);
}

bool ContentCoding::decodeEncodedWords(StringBuffer& text) {
    const std::string_view in(text.getString(), static_cast<size_t>(text.getSize()));
    StringBuffer result;
    if (!result.reserve(std::max(3000, text.getSize()))) return false;

    EncodingConvert convert;
    DataBuffer decoded;
    DataBuffer utf8;
    // Appends the UTF-8 form of one word.
    auto appendWord = [&](const EncodedWordSpan& word) {
        if (word.encodedText.empty()) return true;
        decoded.clear();
        if (word.encoding == 'B' || word.encoding == 'b') {
            uint32_t length = 0;
            unsigned char* block = decodeBase64Lenient(word.encodedText.data(),
                                                       static_cast<int64_t>(word.encodedText.size()), &length);
            if (block == nullptr) return false;
            decoded.adoptData(block, length);
        } else if (!decodeQText(word.encodedText.data(), static_cast<int64_t>(word.encodedText.size()), decoded)) {
            return false;
        }
        std::string charset(word.charsetName);
        if (equalsIgnoreCase(charset, "8bit")) charset = "utf-8";
        if (equalsIgnoreCase(charset, "utf-8") || !isKnownCharset(charset.c_str())) return result.appendData(decoded);
        utf8.clear();
        // Bytes the charset cannot decode are dropped; the rest of the word is still text.
        convert.convertByNames(charset.c_str(), "utf-8", decoded.getData(), decoded.getSize(), utf8);
        return result.appendData(utf8);
    };

    size_t done = 0;
    bool afterWord = false;
    bool ok = true;
    while (ok) {
        const size_t start = in.find("=?", done);
        EncodedWordSpan word;
        if (start == std::string_view::npos || !findEncodedWord(in, start, word)) {
            // The blanks before a "=?" that opens no word are not between two words: kept.
            ok = result.appendBytes(in.data() + done, static_cast<int>(in.size() - done));
            break;
        }
        const std::string_view between = in.substr(done, start - done);
        if (!afterWord || !std::all_of(between.begin(), between.end(), isHeaderBlank))
            ok = result.appendBytes(between.data(), static_cast<int>(between.size()));
        ok = ok && appendWord(word);
        done = word.end;
        afterWord = true;
    }
    if (!ok) return false;
    // Room first, so that a failure leaves the text as it was.
    if (result.getSize() > text.getSize() && !text.reserve(result.getSize() - text.getSize())) return false;
    text.clear();
    return text.appendBuffer(result);
}
