#pragma once

// Characters as the readers of glyph documents see them: Mac Roman, the character set that the
// documents declare; the order of the marks after a Tibetan stack; the classes of characters
// that the Unicode reader and the output pane treat alike (generated into GlyphCodes.h); and
// UTF-8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "encoding/GlyphCodes.h"

namespace acip {

// The character a byte stands for in Mac Roman.
char32_t MacRoman(std::uint8_t byte);

// Position of a code point among the marks that follow one stack, in the order Unicode
// Tibetan wants them: subjoined letters, a-chung, vowel signs (by combining class), then the
// anusvara and the visarga.
inline int TibetanMarkOrder(char32_t cp)
{
    if (cp >= 0x0F8D && cp <= 0x0FBC) return 0;  // subjoined letters
    switch (cp) {
    case 0x0F84: return 9;
    case 0x0F71: return 129;
    case 0x0F72:
    case 0x0F7A:
    case 0x0F7B:
    case 0x0F7C:
    case 0x0F7D:
    case 0x0F80: return 130;
    case 0x0F74: return 132;
    case 0x0F39: return 216;
    case 0x0F18:
    case 0x0F19:
    case 0x0F35:
    case 0x0F37:
    case 0x0FC6: return 220;
    case 0x0F82:
    case 0x0F83:
    case 0x0F86:
    case 0x0F87: return 230;
    case 0x0F7E: return 240;  // anusvara: after the vowel sign
    case 0x0F7F: return 241;  // visarga: last
    default: return 250;
    }
}

// A Tibetan consonant letter, standing or subjoined.
inline bool IsTibetanLetter(char32_t cp)
{
    return (cp >= 0x0F40 && cp <= 0x0F6C) || (cp >= 0x0F90 && cp <= 0x0FBC);
}

// The classes of glyphs::kTshegs, glyphs::kShads and glyphs::kBreaksAfter.
inline bool IsTsheg(char32_t cp)
{
    return std::find(std::begin(glyphs::kTshegs), std::end(glyphs::kTshegs), cp) !=
           std::end(glyphs::kTshegs);
}
inline bool IsShad(char32_t cp)
{
    return std::find(std::begin(glyphs::kShads), std::end(glyphs::kShads), cp) !=
           std::end(glyphs::kShads);
}
inline bool BreaksAfter(char32_t cp)
{
    return std::find(std::begin(glyphs::kBreaksAfter), std::end(glyphs::kBreaksAfter), cp) !=
           std::end(glyphs::kBreaksAfter);
}

// The UTF-8 of cp at to (4 bytes of room); its length.
inline std::size_t Utf8(char32_t cp, char* to)
{
    if (cp < 0x80) {
        to[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        to[0] = static_cast<char>(0xC0 | (cp >> 6));
        to[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        to[0] = static_cast<char>(0xE0 | (cp >> 12));
        to[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        to[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | (cp >> 18));
    to[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    to[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    to[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The UTF-8 character beyond ASCII at the start of bytes (not empty): its length and code
// point; length 0 when the bytes begin none (an ASCII byte, no lead byte, an overlong form, a
// surrogate); a character cut short by the end of bytes gives its length so far, cut and no
// code point.
struct Utf8Char {
    std::size_t length = 0;
    std::uint32_t cp = 0;
    bool cut = false;
};
Utf8Char Utf8At(std::string_view bytes);

}  // namespace acip
