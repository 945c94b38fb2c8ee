// LetterBases.h: the base letter of a letter with a canonical decomposition (ā: a, ễ: e, ἀ: α).
//
// The table lives in LetterBaseData.cpp, which tools/gen_codepages.py writes from Python's
// unicodedata; nothing is computed at run time. It covers the BMP only.
#pragma once

#include <cstdint>

// The first character of the full canonical decomposition of a letter of the BMP; the code point
// itself for any other character, for a letter without a canonical decomposition (œ, ł, and
// letters with a compatibility decomposition only, such as ﬁ), and for the Hangul syllables.
uint32_t canonicalBaseLetter(uint32_t codePoint);
