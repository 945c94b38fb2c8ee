// CodePageLetters.cpp: the per-page case tables, the sorting of characters into letters, marks
// and symbols, and the base letters a page holds.
#include "markup/CodePageLetters.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "charset/EncodingConvert.h"
#include "charset/UnicodeLookup.h"
#include "markup/LetterBases.h"

namespace {

// In the case-paired stretches of Latin Extended and Cyrillic, capitals stand on even code points
// and their small letters right after them, or the other way round.
uint32_t pairedLower(uint32_t codePoint, bool capitalsEven) {
    const bool even = codePoint % 2 == 0;
    return even == capitalsEven ? codePoint + 1 : codePoint;
}

}  // namespace

CodePageLetters::Kind CodePageLetters::classify(uint32_t codePoint) {
    switch (characterClass(codePoint)) {
    case CharacterClass::Sign: return Kind::Symbol;
    case CharacterClass::Mark: return Kind::Mark;
    default: return Kind::Letter;
    }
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
        if (classify(unit) != Kind::Symbol) m_heldLettersAndMarks.set(unit);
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
