// CharacterClasses.h: the class of a character for counting words.
//
// A sign (punctuation, a symbol, a space, a control, an unassigned or private-use code point)
// ends a word; a combining mark belongs to the letter before it; a letter, or a digit, is part of
// a word, and is told apart by script: Latin, Greek and Cyrillic, which the counting pages carry,
// or another. The table lives in CharacterClassData.cpp, which tools/gen_codepages.py writes from
// a few block lists of its own and Python's unicodedata; a lookup costs two loads.
#pragma once

#include <cstdint>

// The numbers are those of the generated table.
enum class CharacterClass : uint8_t { OtherLetter = 0, PageScriptLetter = 1, Mark = 2, Sign = 3 };

// Any value: past U+10FFFF, a sign.
CharacterClass characterClass(uint32_t codePoint);
