#pragma once

// The glyph codes that the converter writes by its own rules, by name, and the classes of
// characters that the readers of glyph documents treat alike.
// Written by tools/datagen/gen_glyph_codes.py from data/encoding.tsv; do not edit by hand.

#include <cstdint>

namespace acip::glyphs {

// The RTF font numbers of the document: the Latin font and the three glyph fonts.
inline constexpr int kLatinFont = 3;
inline constexpr int kMainFont = 42;
inline constexpr int kThirdFont = 44;
inline constexpr int kExtensionFont = 46;

// Font 42.
namespace main {
inline constexpr std::uint8_t kSpace = 32;  // space
inline constexpr std::uint8_t kShad = 33;  // shad
inline constexpr std::uint8_t kI = 35;  // I
inline constexpr std::uint8_t kUUnderOneLetter = 36;  // U under one letter
inline constexpr std::uint8_t kUUnderAStackOfThree = 37;  // U under a stack of three
inline constexpr std::uint8_t kUUnderAStackOfFour = 38;  // U under a stack of four
inline constexpr std::uint8_t kO = 40;  // O
inline constexpr std::uint8_t kHeadMark = 41;  // head mark
inline constexpr std::uint8_t kE = 42;  // E
inline constexpr std::uint8_t kTsheg = 45;  // tsheg
inline constexpr std::uint8_t kCheMgo = 55;  // che mgo
inline constexpr std::uint8_t kAnusvara = 61;  // anusvara
inline constexpr std::uint8_t kReversedIAfterAVowel = 76;  // reversed I after a vowel
inline constexpr std::uint8_t kUWithAnusvaraUnderHaWithAChung = 80;  // U with anusvara under HA with a-chung
inline constexpr std::uint8_t kUUnderAStackOfTwo = 94;  // U under a stack of two
inline constexpr std::uint8_t kSbrulShad = 95;  // sbrul shad
inline constexpr std::uint8_t kIWithAnusvara = 134;  // I with anusvara
inline constexpr std::uint8_t kEWithAnusvara = 135;  // E with anusvara
inline constexpr std::uint8_t kEForTzaTsaDza = 161;  // E for TZA TSA DZA
inline constexpr std::uint8_t kVisarga = 173;  // visarga
inline constexpr std::uint8_t kAnusvaraOverO = 177;  // anusvara over O
inline constexpr std::uint8_t kNyiZlaUnderTheStack = 198;  // nyi zla under the stack (%)
inline constexpr std::uint8_t kSmallCircleUnderTheSyllable = 200;  // small circle under the syllable (o)
inline constexpr std::uint8_t kKuRuKhaUnderTheSyllable = 201;  // ku ru kha under the syllable (x)
inline constexpr std::uint8_t kReversedI = 203;  // reversed I
inline constexpr std::uint8_t kEe = 204;  // EE
inline constexpr std::uint8_t kOo = 205;  // OO
inline constexpr std::uint8_t kAvagraha = 206;  // avagraha (&)
inline constexpr std::uint8_t kIForTzaTsaDza = 220;  // I for TZA TSA DZA
inline constexpr std::uint8_t kOForTzaTsaDza = 225;  // O for TZA TSA DZA
inline constexpr std::uint8_t kHeadMarkContinuation = 226;  // head mark continuation
// All of the above.
inline constexpr std::uint8_t kAll[] = {
    kSpace, kShad, kI, kUUnderOneLetter, kUUnderAStackOfThree, kUUnderAStackOfFour, kO, kHeadMark,
    kE, kTsheg, kCheMgo, kAnusvara, kReversedIAfterAVowel, kUWithAnusvaraUnderHaWithAChung,
    kUUnderAStackOfTwo, kSbrulShad, kIWithAnusvara, kEWithAnusvara, kEForTzaTsaDza, kVisarga,
    kAnusvaraOverO, kNyiZlaUnderTheStack, kSmallCircleUnderTheSyllable, kKuRuKhaUnderTheSyllable,
    kReversedI, kEe, kOo, kAvagraha, kIForTzaTsaDza, kOForTzaTsaDza, kHeadMarkContinuation,
};
}  // namespace main

// Font 46.
namespace extension {
inline constexpr std::uint8_t kSpace = 32;  // space
inline constexpr std::uint8_t kRinChenSpungsShad = 33;  // rin chen spungs shad
inline constexpr std::uint8_t kAngKhangOpen = 91;  // ang khang open
inline constexpr std::uint8_t kAngKhangClose = 93;  // ang khang close
inline constexpr std::uint8_t kHalanta = 158;  // halanta
// All of the above.
inline constexpr std::uint8_t kAll[] = {
    kSpace, kRinChenSpungsShad, kAngKhangOpen, kAngKhangClose, kHalanta,
};
}  // namespace extension

// The last glyphs of a cluster that choose the U sign written after it, in the order they are
// tested (zero-terminated byte strings): U set 1 takes the U under one letter, set 2 the U under
// a stack of three, set 3 the U under a stack of two, set 4 the U under a stack of four; a glyph
// in no set takes the U under a stack of two.
inline constexpr const char* kUSet1 = "rtyuasdfghj;zxcvn,./";
inline constexpr const char* kUSet2 = "\205\345\350p\234\201\353\354\355\357";
inline constexpr const char* kUSet3 = "qweio[]lkbm\233\235\236\237\333\335\351\257\323\325<\317\253\250\240\254I\277\322\324\214\247\266\304\251\303~\265\077W\267RX\343\134'C}\307K\360Z\363";
inline constexpr const char* kUSet4 = "\202\203\204\305\215\373\275";

// The last glyphs after which the E, I and O signs take their second forms: the letters
// TZA, TSA, DZA, whose top-right hook moves those signs.
inline constexpr const char* kSecondFormGlyphs = "ghj";

// Classes of characters (code points): the tsheg; the shads that stand alone after a syllable,
// before which Unicode Tibetan writes a space after a final KA or GA and a tsheg after a final
// NGA; and the characters after which a line of Tibetan may break (the space, the tsheg and the
// shads that Unicode's line breaking lets a line end after).
inline constexpr char32_t kTshegs[] = {0x0F0B};
inline constexpr char32_t kShads[] = {0x0F08, 0x0F0D, 0x0F0E, 0x0F11};
inline constexpr char32_t kBreaksAfter[] = {0x0020, 0x0F0B, 0x0F0D, 0x0F0E, 0x0F0F, 0x0F10, 0x0F11, 0x0F14};

}  // namespace acip::glyphs
