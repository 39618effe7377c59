#pragma once

// Constant byte sets of the converter, beside those of ACIP's syntax (encoding/AcipSyntax.h).

#include "encoding/AcipSyntax.h"
#include "encoding/GlyphCodes.h"

namespace acip {

// Delimiters whose rules only write and look at the bytes around them (spaces, line ends, shads
// and the other punctuation glyphs, the full stop): a syllable and a run of them after it make
// one unit of the syllable cache.
inline constexpr ByteSet kUnitDelimiters(" \r\n,*#:^;`\xb4\\.");
// Vowel letters.
inline constexpr ByteSet kVowels("AEIOUim");
// Suffixes that take the da drag, a second suffix D (GYURD, THARD).
inline constexpr ByteSet kDaDragSuffixes("NRL");

// Last glyphs that choose the U sign under one letter, a stack of three, of two and of four, in
// the order they are tested (encoding/GlyphCodes.h).
inline constexpr ByteSet kUSet1(glyphs::kUSet1);
inline constexpr ByteSet kUSet2(glyphs::kUSet2);
inline constexpr ByteSet kUSet3(glyphs::kUSet3);
inline constexpr ByteSet kUSet4(glyphs::kUSet4);

}  // namespace acip
