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
#include <functional>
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

// The character a byte stands for in Mac Roman, the character set the documents declare.
char32_t MacRoman(std::uint8_t byte);

// Position of a code point among the marks that follow one stack, in the order Unicode
// Tibetan wants them: subjoined letters, a-chung, vowel signs (by combining class), then the
// anusvara and the visarga.
int TibetanMarkOrder(char32_t cp);

// The style of a character, as the glyph document sets it.
struct TextStyle {
    bool latin = false;  // in the Latin font; otherwise in a glyph font
    bool bold = false;
    int halfPoints = 24;  // type size (\fs)
    bool operator==(const TextStyle&) const = default;
};

// Reads a glyph document and gives its text as Unicode: a row of items, each a code point, a
// line end, or the style of the characters after it (given before the first character and
// wherever it changes). Lines are the document's paragraphs; the \par of the trailer adds no
// empty line. Both Unicode outputs write what it gives.
class GlyphTextReader {
public:
    static constexpr char32_t kLineEnd = 0x110000;
    static constexpr char32_t kStyle = 0x200000;  // items from here on are styles
    static constexpr int kMaxHalfPoints = 0xFFFF;

    static bool IsStyle(char32_t item) { return item >= kStyle; }
    static TextStyle StyleOf(char32_t item);
    static char32_t StyleItem(const TextStyle& style);

    explicit GlyphTextReader(const GlyphEncoding& encoding = GlyphEncoding::Shipped());

    // Reads the next piece of the RTF document and appends its items to items.
    void Feed(std::string_view rtf, std::u32string& items);
    // Ends the document: appends what is still held back.
    void Finish(std::u32string& items);

private:
    struct Group {
        int font = 0;
        TextStyle style;
    };

    void Token(const RtfToken& token, std::u32string& items);
    void Word(const RtfToken& token, std::u32string& items);
    void Unit(char16_t unit, std::u32string& items);  // of \uN; 0 ends a pending surrogate
    void LineEnd(std::u32string& items);
    void Character(std::uint8_t byte, std::u32string& items);
    void Emit(char32_t cp, std::u32string& items);
    void Put(char32_t cp, const TextStyle& style, std::u32string& items);
    void Out(char32_t cp, const TextStyle& style, std::u32string& items);
    void ReleaseHeld(std::u32string& items, bool atLineEnd = false);
    void FlushMarks(std::u32string& items);
    void FlushLines(std::u32string& items);

    const GlyphEncoding& encoding_;
    RtfTokenizer tokenizer_;
    std::vector<Group> groups_{Group{}};  // the innermost last
    char16_t highSurrogate_ = 0;          // the first half of a \uN pair
    std::u32string marks_;  // zero-advance glyphs after the last stack, not yet written
    TextStyle marksStyle_;
    // The last \par read, not yet written: whether the trailer's \par ends a line is known only
    // at the end. Those before it are written at once.
    bool lineEndHeld_ = false;
    // A tsheg, or a tsheg and a space, held back until the next character tells how Unicode
    // spells them; lastLetter_ is the last consonant written.
    enum class Held { None, Tsheg, TshegSpace };
    Held held_ = Held::None;
    TextStyle heldStyle_, heldSpaceStyle_;
    char32_t heldAfter_ = 0;  // lastLetter_ when the tsheg was held
    char32_t lastLetter_ = 0;
    bool lineHasText_ = false;
    bool lastLineHadText_ = false;  // the line that the last \par ended
    bool styled_ = false;           // whether a style has been given
    TextStyle lastStyle_;           // the style given last
};

// The Unicode text of a glyph document as UTF-8, one line for each line end.
class UnicodeWriter {
public:
    explicit UnicodeWriter(const GlyphEncoding& encoding = GlyphEncoding::Shipped());

    // Reads the next piece of the RTF document and appends its UTF-8 text to out.
    void Feed(std::string_view rtf, std::string& out);
    // Ends the document: appends what is still held back.
    void Finish(std::string& out);

    // Appends the UTF-8 text of items of a GlyphTextReader to out.
    static void Write(std::u32string_view items, std::string& out);

private:
    GlyphTextReader reader_;
    std::u32string items_;
};

// Writes what a Unicode writer makes of the glyph document rtfPath to outPath (replaced when
// complete): feed takes each piece of the document, finish ends it, both appending to the output.
// Raises FileError when a file can't be read or written, or when outPath names the document.
void WriteFromDocument(const std::string& rtfPath, const std::string& outPath,
                       const std::function<void(std::string_view, std::string&)>& feed,
                       const std::function<void(std::string&)>& finish);

// Writes the UTF-8 text of the RTF document rtfPath to textPath, as WriteFromDocument.
void WriteUnicodeFile(const std::string& rtfPath, const std::string& textPath,
                      const GlyphEncoding& encoding = GlyphEncoding::Shipped());

}  // namespace acip
