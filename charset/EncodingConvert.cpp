// EncodingConvert.cpp: the conversion hub: special pages, byte-order marks and the pivot.
//
// convert deals first with what needs a whole-text step of its own -- Mac Arabic reordering,
// ISO-2022 input, and the UTF-7, UTF-32, UTF-16BE and ISO-2022 targets -- and hands the rest to
// convertViaUtf16, which strips byte-order marks, brings UTF-16BE, UTF-32 and UTF-7 input to a
// pivot-ready form and runs one or two legs (ConversionLegs.cpp). A step that drops a character
// makes the whole conversion false, whichever leg it happened in.
#include "charset/EncodingConvert.h"

#include <algorithm>
#include <bitset>

#include "charset/CharsetNames.h"
#include "charset/EncodingUtf8.h"
#include "charset/Japanese.h"
#include "charset/Korean.h"
#include "charset/LegOutput.h"
#include "charset/UnicodeCodecs.h"
#include "core/DataBuffer.h"
#include "platform/CodePages.h"

namespace {

constexpr int kUtf16LE = 1200;
constexpr int kUtf16BE = 1201;
constexpr int kUtf7 = 65000;
constexpr int kUtf8 = 65001;
constexpr int kUtf32LE = 65005;
constexpr int kUtf32BE = 65006;
constexpr int kShiftJis = 932;
constexpr int kEucKr = 949;
constexpr int kIsoKorean = 50225;
constexpr int kMacArabic = 10004;

bool isIsoJapanese(int codePage) { return codePage >= 50220 && codePage <= 50222; }

// ---- Mac Arabic ----

// The bytes of Mac Arabic that form right-to-left runs.
std::bitset<256> macArabicRtlSet() {
    std::bitset<256> set;
    const std::pair<int, int> ranges[] = {{0x81, 0x81}, {0x8C, 0x8C}, {0x93, 0x93}, {0x98, 0x98}, {0x9B, 0x9B},
                                          {0xA0, 0xA4}, {0xA6, 0xAB}, {0xAD, 0xBA}, {0xBC, 0xBE}, {0xC0, 0xC0},
                                          {0xDB, 0xDF}, {0xFB, 0xFD}};
    for (auto [low, high] : ranges) {
        for (int byte = low; byte <= high; ++byte) set.set(byte);
    }
    return set;
}

// The left-to-right form that a Mac Arabic byte is rewritten to before its table applies: the
// Arabic digits become ASCII digits, the Arabic forms of punctuation their ASCII forms.
unsigned char macArabicReplacement(unsigned char byte) {
    if (byte >= 0xB0 && byte <= 0xB9) return static_cast<unsigned char>(byte - 0x80);
    const bool shifted = (byte >= 0xA0 && byte <= 0xA4) || (byte >= 0xA6 && byte <= 0xAB) ||
                         (byte >= 0xAD && byte <= 0xAF) || byte == 0xBA || (byte >= 0xBC && byte <= 0xBE) ||
                         (byte >= 0xDB && byte <= 0xDF) || (byte >= 0xFB && byte <= 0xFD);
    if (shifted) return static_cast<unsigned char>(byte - 0x80);
    if (byte == 0x81) return 0xA0;
    return byte;
}

// Rewrites Mac Arabic text in place into logical order: each right-to-left run of more than one
// byte is reversed after its bytes were replaced.
void rewriteMacArabic(unsigned char* b, uint32_t n) {
    static const std::bitset<256> rtl = macArabicRtlSet();
    bool inRun = false;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        const bool rightToLeft = c >= 0x20 && rtl.test(c);
        if (!inRun && rightToLeft) {
            inRun = true;
            runStart = i;
        } else if (inRun && !rightToLeft) {
            if (i - runStart > 1) std::reverse(b + runStart, b + i);
            inRun = false;
        }
        b[i] = macArabicReplacement(c);
    }
    if (inRun && n - runStart > 1) std::reverse(b + runStart, b + n);
}

// ---- Byte order ----

// Appends the whole 16-bit units of `bytes` with their two bytes swapped, in one exact block.
bool appendSwapped16(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    const uint32_t whole = count & ~1u;
    if (whole == 0) return true;
    LegOutput writer(out, whole);
    if (!writer.ensure(whole)) return false;
    unsigned char* to = writer.cursor();
    for (uint32_t i = 0; i < whole; i += 2) {
        to[i] = bytes[i + 1];
        to[i + 1] = bytes[i];
    }
    writer.advanceTo(to + whole);
    return writer.finish();
}

// The same for 32-bit groups.
bool appendSwapped32(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    const uint32_t whole = count & ~3u;
    if (whole == 0) return true;
    LegOutput writer(out, whole);
    if (!writer.ensure(whole)) return false;
    unsigned char* to = writer.cursor();
    for (uint32_t i = 0; i < whole; i += 4) {
        to[i] = bytes[i + 3];
        to[i + 1] = bytes[i + 2];
        to[i + 2] = bytes[i + 1];
        to[i + 3] = bytes[i];
    }
    writer.advanceTo(to + whole);
    return writer.finish();
}

bool startsWith(const unsigned char* bytes, uint32_t count, std::initializer_list<unsigned char> mark) {
    return count >= mark.size() && std::equal(mark.begin(), mark.end(), bytes);
}

}  // namespace

EncodingConvert::~EncodingConvert() = default;

bool EncodingConvert::convert(int source, int target, const unsigned char* bytes, int64_t count, DataBuffer& out) {
    if (count < 0 || count > UINT32_MAX) return false;
    if (bytes == nullptr) count = 0;
    const uint32_t n = static_cast<uint32_t>(count);
    if (source == target) return out.append(bytes, n);
    StableInput input(bytes, n, out);
    if (n > 0 && !input.ok()) return false;
    bytes = input.bytes();

    DataBuffer rewritten;
    if (source == kMacArabic && n > 0) {
        if (!rewritten.appendExact(bytes, n)) return false;
        rewriteMacArabic(rewritten.getData(), n);
        bytes = rewritten.getData();
    }
    if (isIsoJapanese(source) || source == kIsoKorean) {
        DataBuffer unshifted;
        const bool whole = isIsoJapanese(source) ? Japanese().iso2022ToShiftJis(bytes, n, unshifted)
                                                 : Korean().iso2022ToEucKr(bytes, n, unshifted);
        if (unshifted.getSize() == 0) return whole;
        const bool converted = convert(isIsoJapanese(source) ? kShiftJis : kEucKr, target, unshifted.getData(),
                                       unshifted.getSize(), out);
        return converted && whole;
    }
    return convertByTarget(source, target, bytes, n, out);
}

bool EncodingConvert::convertByTarget(int source, int target, const unsigned char* bytes, uint32_t n,
                                      DataBuffer& out) {
    if (target == kUtf7) {
        ScratchBuffer utf16(2 * uint64_t(n) + 4);
        if (!convertViaUtf16(source, kUtf16LE, bytes, n, utf16)) return false;
        return utf16ToUtf7(utf16, out);
    }
    if (target == kUtf32LE || target == kUtf32BE) {
        ScratchBuffer utf8(2 * uint64_t(n) + 4);
        if (!convertViaUtf16(source, kUtf8, bytes, n, utf8)) return false;
        return target == kUtf32LE ? utf8ToUtf32LE(utf8, out) : utf8ToUtf32BE(utf8, out);
    }
    if (target == kUtf16BE) {
        ScratchBuffer utf16(2 * uint64_t(n) + 4);
        const bool complete = convertViaUtf16(source, kUtf16LE, bytes, n, utf16);
        return appendSwapped16(utf16.getData(), utf16.getSize(), out) && complete;
    }
    if (isIsoJapanese(target) || target == kIsoKorean) {
        ScratchBuffer shifted(2 * uint64_t(n) + 4);
        const bool japanese = isIsoJapanese(target);
        const bool complete = convertViaUtf16(source, japanese ? kShiftJis : kEucKr, bytes, n, shifted);
        if (shifted.getSize() == 0) return complete;
        // The seven-bit forms lack some characters of their table page, which they drop.
        const bool whole = japanese ? Japanese().shiftJisToIso2022(shifted.getData(), shifted.getSize(), out)
                                    : Korean().eucKrToIso2022(shifted.getData(), shifted.getSize(), out);
        return complete && whole;
    }
    return convertViaUtf16(source, target, bytes, n, out);
}

bool EncodingConvert::convertViaUtf16(int source, int target, const unsigned char* bytes, int64_t count,
                                      DataBuffer& out) {
    if (count < 0 || count > UINT32_MAX) return false;
    if (bytes == nullptr || count == 0) return true;
    uint32_t n = static_cast<uint32_t>(count);
    StableInput input(bytes, n, out);
    if (!input.ok()) return false;
    bytes = input.bytes();

    // Byte-order marks.
    bool bigEndian = source == kUtf16BE || source == kUtf32BE;
    if (source == kUtf8 && startsWith(bytes, n, {0xEF, 0xBB, 0xBF})) {
        bytes += 3;
        n -= 3;
        if (n == 0) return true;
    } else if (source == kUtf16LE || source == kUtf16BE) {
        if (startsWith(bytes, n, {0xFE, 0xFF}) || startsWith(bytes, n, {0xFF, 0xFE})) {
            bigEndian = bytes[0] == 0xFE;
            bytes += 2;
            n -= 2;
            if (n == 0) return true;
        }
    }
    // Text already in the target's form goes through as it is. UTF-16 read big-endian is not
    // in the form of 1200 even when 1200 was named as the source.
    const bool utf16Source = source == kUtf16LE || source == kUtf16BE;
    if (source == target && !(utf16Source && bigEndian)) return out.append(bytes, n);

    // Bring the source to a pivot-ready form: UTF-16LE or UTF-8.
    bool complete = true;
    DataBuffer ready;
    if (utf16Source) {
        if (bigEndian) {
            if (n < 2) return true;
            if (!appendSwapped16(bytes, n, ready)) return false;
            bytes = ready.getData();
            n = ready.getSize();
        }
        source = kUtf16LE;
    } else if (source == kUtf32BE || source == kUtf32LE) {
        DataBuffer littleEndian;
        if (source == kUtf32BE) {
            if (n < 4) return true;
            if (!appendSwapped32(bytes, n, littleEndian)) return false;
        } else {
            littleEndian.borrowData(const_cast<unsigned char*>(bytes), n);
        }
        complete = utf32ToUtf8(littleEndian, ready);
        bytes = ready.getData();
        n = ready.getSize();
        source = kUtf8;
    } else if (source == kUtf7) {
        DataBuffer utf7;
        utf7.borrowData(const_cast<unsigned char*>(bytes), n);
        complete = utf7ToUtf16(utf7, ready);
        bytes = ready.getData();
        n = ready.getSize();
        source = kUtf16LE;
    }
    if (bytes == nullptr || n == 0) return complete;

    // The pivot: one leg when either side is UTF-16LE, else two.
    if (source == kUtf16LE && target == kUtf16LE) return out.append(bytes, n & ~1u) && complete;
    if (source == kUtf16LE) return encodeLeg(target, bytes, n, out) && complete;
    if (target == kUtf16LE) return decodeLeg(source, bytes, n, out) && complete;
    if (source == kUtf8 && target == kUtf8) {
        return transcodeWithCoders(globalUtf8Coder(), globalUtf8Coder(), bytes, n, out) && complete;
    }
    return convertThroughPivot(source, target, bytes, n, out) && complete;
}

bool EncodingConvert::decodeLeg(int source, const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    if (source == kUtf8) return decodeWithCoder(globalUtf8Coder(), bytes, count, out);
    return decodeTableLeg(source, bytes, count, out);
}

bool EncodingConvert::encodeLeg(int target, const unsigned char* utf16, uint32_t count, DataBuffer& out) {
    if (target == kUtf8) return encodeWithCoder(globalUtf8Coder(), utf16, count, out);
    return encodeTableLeg(target, utf16, count, out);
}

bool EncodingConvert::convertByNames(const char* source, const char* target, const unsigned char* bytes,
                                     int64_t count, DataBuffer& out) {
    const int sourcePage = charsetNameToCodePage(source);
    const int targetPage = charsetNameToCodePage(target);
    if (sourcePage == 0 || targetPage == 0) return false;
    return convert(sourcePage, targetPage, bytes, count, out);
}

bool EncodingConvert::convertFromCharsetName(const char* source, int target, const unsigned char* bytes,
                                             int64_t count, DataBuffer& out) {
    const int sourcePage = charsetNameToCodePage(source);
    if (sourcePage == 0) return false;
    return convert(sourcePage, target, bytes, count, out);
}

bool EncodingConvert::convertToCharsetName(int source, const char* target, const unsigned char* bytes,
                                           int64_t count, DataBuffer& out) {
    const int targetPage = charsetNameToCodePage(target);
    if (targetPage == 0) return false;
    return convert(source, targetPage, bytes, count, out);
}

bool EncodingConvert::convertFromAnsi(int target, const unsigned char* bytes, int64_t count, DataBuffer& out) {
    return convert(platform::ansiCodePage(), target, bytes, count, out);
}

bool EncodingConvert::convertToAnsi(int source, const unsigned char* bytes, int64_t count, DataBuffer& out) {
    return convert(source, platform::ansiCodePage(), bytes, count, out);
}
