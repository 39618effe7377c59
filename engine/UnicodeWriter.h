#pragma once

// Unicode output: turns the RTF document of a conversion back into UTF-8 Unicode Tibetan
// through the glyph encoding of the three glyph fonts (data/encoding.tsv, compiled in).
//
// Glyph codes become the Unicode they stand for; the zero-advance glyphs after a stack
// (subjoined pieces, vowel signs, marks) are put into Unicode's order; text in the Latin font is
// kept as text (decoded as Mac Roman, the character set documents declare); "\par" ends a line.
// Three spellings of the converter are put as Unicode Tibetan writes them: the tsheg (and space)
// that it writes after a final KA or GA before a shad become a space (ཤིག །, ཀ །), the space
// after the tsheg of a final NGA with its vowel before a shad is dropped (ངོ་།), and a space
// after a tsheg at a line end is dropped.
// The document is read through the RTF tokenizer, in pieces of any size; nothing but the marks
// after the last stack is held between them.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RtfTokenizer.h"

namespace acip {

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The glyph encoding: what each code of each glyph font stands for.
class GlyphEncoding {
public:
    struct Glyph {
        std::u32string text;       // empty: the code is not in the font
        bool zeroAdvance = false;  // drawn on the glyph before it (sub, vowel, mark)
    };

    // Reads the tab-separated encoding (columns font, code, kind, unicode, reference, name;
    // "#" lines are comments). source names it in error messages.
    static GlyphEncoding Parse(std::string_view tsv, const std::string& source);

    // The encoding shipped in data/encoding.tsv.
    static const GlyphEncoding& Shipped();

    // The glyph of code in font, or null when font is no glyph font of the encoding.
    const Glyph* Find(int font, std::uint8_t code) const;
    bool IsGlyphFont(int font) const;

private:
    struct Font {
        int number = 0;
        std::array<Glyph, 256> glyphs;
    };
    std::vector<Font> fonts_;
};

// Position of a code point among the marks that follow one stack, in the order Unicode
// Tibetan wants them: subjoined letters, a-chung, vowel signs (by combining class), then the
// anusvara and the visarga.
int TibetanMarkOrder(char32_t cp);

class UnicodeWriter {
public:
    explicit UnicodeWriter(const GlyphEncoding& encoding = GlyphEncoding::Shipped());

    // Reads the next piece of the RTF document and appends its UTF-8 text to out.
    void Feed(std::string_view rtf, std::string& out);
    // Ends the document: appends what is still held back.
    void Finish(std::string& out);

private:
    void Token(const RtfToken& token, std::string& out);
    void Word(const RtfToken& token, std::string& out);
    void Unit(char16_t unit, std::string& out);  // of \uN; 0 ends a pending surrogate
    void LineEnd(std::string& out);
    void Character(std::uint8_t byte, std::string& out);
    void Emit(char32_t cp, std::string& out);
    void Put(char32_t cp, std::string& out);
    void ReleaseHeld(std::string& out, bool atLineEnd = false);
    void FlushMarks(std::string& out);
    void FlushLines(std::string& out);

    const GlyphEncoding& encoding_;
    RtfTokenizer tokenizer_;
    std::vector<int> fonts_{0};   // the font of each open group, the innermost last
    char16_t highSurrogate_ = 0;  // the first half of a \uN pair
    std::u32string marks_;        // zero-advance glyphs after the last stack, not yet written
    // The last \par read, not yet written: whether the trailer's \par ends a line is known only
    // at the end. Those before it are written at once, so that any number of them takes no
    // memory.
    bool lineEndHeld_ = false;
    // A tsheg, or a tsheg and a space, held back until the next character tells how Unicode
    // spells them; lastLetter_ is the last consonant written.
    enum class Held { None, Tsheg, TshegSpace };
    Held held_ = Held::None;
    char32_t heldAfter_ = 0;  // lastLetter_ when the tsheg was held
    char32_t lastLetter_ = 0;
    bool lineHasText_ = false;
    bool lastLineHadText_ = false;  // the line that the last \par ended
};

// Writes the UTF-8 text of the RTF document rtfPath to textPath (replaced when complete).
// Raises FileError when a file can't be read or written.
void WriteUnicodeFile(const std::string& rtfPath, const std::string& textPath,
                      const GlyphEncoding& encoding = GlyphEncoding::Shipped());

}  // namespace acip
