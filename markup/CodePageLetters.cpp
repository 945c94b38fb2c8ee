// CodePageLetters.cpp: the per-page case tables, the sorting of characters by Unicode block and
// the base letters a page holds.
#include "markup/CodePageLetters.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "charset/EncodingConvert.h"
#include "charset/UnicodeLookup.h"
#include "markup/LetterBases.h"

namespace {

struct Range {
    uint32_t first;
    uint32_t last;
};

// Blocks of punctuation, symbols, spaces, controls and private use. Letters that stand among
// them (ª µ º) are cut out of the Latin-1 ranges.
constexpr Range kSymbols[] = {
    {0x0000, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x00A9}, {0x00AB, 0x00B4},
    {0x00B6, 0x00B9}, {0x00BB, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x02B9, 0x02FF},
    {0x0374, 0x0375}, {0x037E, 0x037E}, {0x0384, 0x0385}, {0x0387, 0x0387}, {0x0482, 0x0482},
    {0x055A, 0x055F}, {0x0589, 0x058A}, {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3},
    {0x05F3, 0x05F4}, {0x060C, 0x060D}, {0x061B, 0x061F}, {0x066A, 0x066D}, {0x06D4, 0x06D4},
    {0x0E3F, 0x0E3F}, {0x2000, 0x20CF}, {0x2100, 0x214F}, {0x2190, 0x2BFF}, {0x2E00, 0x2E7F},
    {0x3000, 0x3004}, {0x3008, 0x3020}, {0x3030, 0x3030}, {0xD800, 0xF8FF}, {0xFE10, 0xFE1F},
    {0xFE30, 0xFE6F}, {0xFEFF, 0xFEFF}, {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40},
    {0xFF5B, 0xFF65}, {0xFFE0, 0xFFFF}, {0x1F000, 0x1FAFF}, {0xE0000, 0x10FFFF},
};

// Combining characters: they belong to the letter before them.
constexpr Range kMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// The blocks of Latin (with IPA, the modifier letters and the phonetic extensions), Greek and
// Cyrillic in the BMP, with the Latin ligatures and the fullwidth Latin letters. The combining
// Cyrillic letters (U+2DE0-U+2DFF) are left to the other scripts: they follow letters, like marks.
constexpr Range kPageScripts[] = {
    {0x0041, 0x02B8}, {0x0370, 0x052F}, {0x1C80, 0x1C8F}, {0x1D00, 0x1DBF}, {0x1E00, 0x1FFF},
    {0x2C60, 0x2C7F}, {0xA640, 0xA69F}, {0xA720, 0xA7FF}, {0xAB30, 0xAB6F}, {0xFB00, 0xFB06},
    {0xFF21, 0xFF5A},
};

template <size_t N>
bool inRanges(const Range (&ranges)[N], uint32_t codePoint) {
    for (const Range& range : ranges) {
        if (codePoint >= range.first && codePoint <= range.last) return true;
    }
    return false;
}

// In the case-paired stretches of Latin Extended and Cyrillic, capitals stand on even code points
// and their small letters right after them, or the other way round.
uint32_t pairedLower(uint32_t codePoint, bool capitalsEven) {
    const bool even = codePoint % 2 == 0;
    return even == capitalsEven ? codePoint + 1 : codePoint;
}

}  // namespace

CodePageLetters::Kind CodePageLetters::classify(uint32_t codePoint) {
    if (codePoint < 0x80) {
        const bool alnum = (codePoint >= '0' && codePoint <= '9') || ((codePoint | 0x20) >= 'a' && (codePoint | 0x20) <= 'z');
        return alnum ? Kind::Letter : Kind::Symbol;
    }
    if (inRanges(kMarks, codePoint)) return Kind::Mark;
    if (inRanges(kSymbols, codePoint)) return Kind::Symbol;
    return Kind::Letter;
}

bool CodePageLetters::inPageScripts(uint32_t codePoint) {
    return inRanges(kPageScripts, codePoint);
}

uint32_t CodePageLetters::heldBaseLetter(uint32_t codePoint) const {
    if (holds(codePoint)) return 0;
    const uint32_t base = canonicalBaseLetter(codePoint);
    return base != codePoint && holds(base) ? base : 0;
}

uint32_t CodePageLetters::toLowerCodePoint(uint32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return pairedLower(c, true);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return pairedLower(c, false);
    if (c == 0x1A0 || c == 0x1AF) return c + 1;  // the Vietnamese horned O and U
    if (c >= 0x1E00 && c <= 0x1EFF && !(c >= 0x1E96 && c <= 0x1E9F)) return pairedLower(c, true);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return pairedLower(c, true);
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return pairedLower(c, false);
    return c;
}

const CodePageLetters* CodePageLetters::forCodePage(int codePage) {
    static std::mutex guard;
    static std::map<int, std::unique_ptr<CodePageLetters>> pages;
    std::lock_guard<std::mutex> lock(guard);
    auto found = pages.find(codePage);
    if (found != pages.end()) return found->second.get();
    std::unique_ptr<CodePageLetters> page(new CodePageLetters(codePage));
    if (!page->build()) page.reset();
    return pages.emplace(codePage, std::move(page)).first->second.get();
}

bool CodePageLetters::build() {
    const UnicodeLookup* lookup = EncodingConvert::getDecodeTable(m_codePage).singleByte;
    if (lookup == nullptr) return false;
    // Byte 0 is U+0000 on every page; any other entry 0 is a byte without a character.
    std::vector<unsigned char> byteOf(0x10000);
    m_held.set(0);
    for (int b = 255; b >= 1; --b) {
        const uint16_t unit = lookup->units[b];
        if (unit == 0) continue;
        m_held.set(unit);
        byteOf[unit] = static_cast<unsigned char>(b);  // the lowest byte wins
    }
    for (int b = 0; b < 256; ++b) {
        m_lower[b] = static_cast<unsigned char>(b);
        const uint16_t unit = lookup->units[b];
        if (unit == 0) continue;
        const uint32_t lower = toLowerCodePoint(unit);
        if (lower != unit && lower < 0x10000 && m_held.test(lower)) m_lower[b] = byteOf[lower];
    }
    return true;
}
