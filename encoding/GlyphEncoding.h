#pragma once

// The glyph encoding: what each code of each glyph font stands for in Unicode, read from the
// tab-separated table data/encoding.tsv (compiled in as Shipped(); data/README.md describes
// its columns).

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace acip {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GlyphEncoding {
public:
    struct Glyph {
        std::u32string text;       // empty: the code is not in the font
        bool zeroAdvance = false;  // drawn on the glyph before it (sub, vowel, mark)
    };
    using FontGlyphs = std::array<Glyph, 256>;

    // Reads the tab-separated encoding (columns font, code, kind, unicode, reference, name;
    // "#" lines are comments). source names it in error messages.
    static GlyphEncoding Parse(std::string_view tsv, const std::string& source);

    // The encoding shipped in data/encoding.tsv.
    static const GlyphEncoding& Shipped();

    // The glyph of code in font, or null when font is no glyph font of the encoding.
    const Glyph* Find(int font, std::uint8_t code) const;
    // The glyphs of font by code, or null when font is no glyph font of the encoding.
    const FontGlyphs* Glyphs(int font) const;

private:
    struct Font {
        int number = 0;
        FontGlyphs glyphs;
    };
    std::vector<Font> fonts_;
};

}  // namespace acip
