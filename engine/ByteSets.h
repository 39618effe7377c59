#pragma once

// Constant byte sets of the converter, written as zero-terminated byte strings and tested
// through a 256-entry table so that a test costs one load.

#include <array>
#include <cstdint>

#include "encoding/GlyphCodes.h"

namespace acip {

class ByteSet {
public:
    // The members are the bytes of members before its terminator; the zero byte never is one.
    constexpr explicit ByteSet(const char* members)
    {
        for (; *members != '\0'; ++members) bits_[static_cast<std::uint8_t>(*members)] = true;
    }
    constexpr bool Contains(std::uint8_t byte) const { return bits_[byte]; }

private:
    std::array<bool, 256> bits_{};
};

constexpr bool IsInSet(const ByteSet& set, std::uint8_t byte)
{
    return set.Contains(byte);
}

// Bytes that end a syllable (37).
inline constexpr ByteSet kDelimiters(" \x1a\r\n*`\\^:,\xb4#()<>;/{}_[]@?-0123456789.");
// Bytes before a space or line end after which no syllable mark is written (26).
inline constexpr ByteSet kContinuation(" \r\n*:,`\xb4#;/]?)>.0123456789");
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
