#pragma once

// The letters of Tibetan as Unicode, EWTS and ACIP write them, and the rules of syllable
// structure that the converters share. Every table of letters is in Letters.cpp.
//
// A Tibetan code point is held as its offset from U+0F00 (Tib). A letter of a stack has a
// letter code for the rules of spelling: the offset of its full form (0x40 KA ... 0x68 A), so
// that a subjoined letter and its full form share one code; the fixed-form subjoined WA, YA and
// RA have codes of their own (kFixedWa, kFixedYa, kFixedRa).

#include <array>
#include <cstdint>
#include <string_view>

namespace acip::translit {

using Tib = std::uint8_t;

enum class TibClass : std::uint8_t {
    Unassigned,  // no character of Unicode
    Other,       // a sign that EWTS writes as a \u escape
    Letter,      // a letter in its full form, which starts a stack
    Subjoined,   // a letter below the one before it
    Vowel,       // a vowel sign
    Mark,        // a sign after the vowels of a stack (anusvara, visarga, halanta ...)
    TsaPhru,     // U+0F39, written right after the letters of a stack
    Punct,       // punctuation with an EWTS spelling
    Digit,
};

struct TibInfo {
    TibClass cls = TibClass::Unassigned;
    std::uint8_t ccc = 0;       // canonical combining class
    std::uint8_t code = 0;      // letter code (Letter, Subjoined)
    Tib decomposition[3] = {};  // the decomposed form read in its place; {0}: itself
    std::string_view ewts;      // letter name, vowel, mark or punctuation; empty: \u escape
    std::string_view acip;      // letter, mark or punctuation; empty: none
};

extern const std::array<TibInfo, 256> kTibInfo;
inline const TibInfo& Info(Tib t)
{
    return kTibInfo[t];
}
// Whether a code point belongs inside a syllable (a letter, vowel sign or mark).
extern const std::array<bool, 256> kInSyllable;

// Sorts signs by their canonical combining class, equal ones kept in their order, as NFD
// orders a run of them (a few signs: an insertion sort).
inline void SortByCombiningClass(Tib* begin, Tib* end)
{
    for (Tib* i = begin; i != end; ++i) {
        const Tib t = *i;
        Tib* j = i;
        for (; j != begin && Info(j[-1]).ccc > Info(t).ccc; --j) *j = j[-1];
        *j = t;
    }
}

inline constexpr std::uint8_t kFixedWa = 0x7D;
inline constexpr std::uint8_t kFixedYa = 0x7E;
inline constexpr std::uint8_t kFixedRa = 0x7F;
inline constexpr std::uint8_t kAChen = 0x68;
inline constexpr std::uint8_t kAChung = 0x60;
inline constexpr Tib kSubjoinedHa = 0xB7;
inline constexpr Tib kSubjoinedSsa = 0xB5;
inline constexpr Tib kVowelAa = 0x71;  // the long vowel sign, combined with I, U, reversed I

// Rules of spelling, on letter codes. A stack is native when Tibetan writes it (and EWTS and
// ACIP run its letters together without "+").
bool IsNativeStack(const std::uint8_t* codes, int count);
// A prefix letter (G D B M ') may stand before a root stack of these letters (a wazur under
// the root counting for nothing).
bool CanPrefix(std::uint8_t prefix, const std::uint8_t* root, int count);
// A letter that may end a syllable after its root (the ten suffixes, and the retroflex T and N
// of Sanskrit words).
bool IsSuffix(std::uint8_t code);
// A second suffix: S after G NG B M, D after N R L.
bool IsSecondSuffix(std::uint8_t first, std::uint8_t second);
// Three lone letters P X S that read both as prefix, root and suffix and as root, suffix and
// second suffix: true when the second reading is the usual one (BAGS, not BGAS).
bool PrefersSuffixReading(std::uint8_t prefix, std::uint8_t root);

// EWTS letters, longest first where one begins another. A letter is one or two code points
// (gh: GA and subjoined HA; f: PHA and tsa-phru).
struct EwtsLetter {
    std::string_view name;
    Tib full[2];       // its full form; second 0 if none
    Tib subjoined[2];  // its subjoined form; first 0 if it has none
};
// The letter that starts text, or nullptr; its name's length is what it takes.
const EwtsLetter* MatchEwtsLetter(const char* p, const char* end);

// The long vowel sign with a second vowel that EWTS writes as one (I, U, -I).
struct JoinedVowel {
    Tib second;
    std::string_view ewts;
    // The EWTS of U+0F71 with second; empty when they are not one vowel.
    static std::string_view Of(Tib second);
};

// An EWTS vowel or mark: its code points (0: none; "a" has none) and whether it is a vowel.
struct EwtsSign {
    std::string_view name;
    Tib signs[2];
    bool vowel;
};
// The vowel or mark that starts text, longest first ("ai" before "a"), or nullptr.
const EwtsSign* MatchEwtsSign(const char* p, const char* end);
// The punctuation, digit or sign that EWTS writes as the one character c outside syllables
// (" " the tsheg, "/" the shad, "&" the paluta ...); 0 when c is none.
Tib EwtsPunctuation(unsigned char c);

}  // namespace acip::translit
