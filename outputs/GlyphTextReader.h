#pragma once

// The glyph text reader: reads a glyph document (the RTF of a conversion) and gives its text as
// UTF-8 Unicode, through the glyph encoding of the three glyph fonts.
//
// Glyph codes become the Unicode they stand for; the zero-advance glyphs after a stack
// (subjoined pieces, vowel signs, marks) are put into Unicode's order; text in the Latin font is
// kept as text (decoded as Mac Roman, the character set documents declare); "\par" ends a line.
// Three spellings of the converter are put as Unicode Tibetan writes them: the tsheg (and space)
// that it writes after a final KA or GA before a shad become a space (ཤིག །, ཀ །), the space
// after the tsheg of a final NGA with its vowel before a shad is dropped (ངོ་།), and a space
// after a tsheg at a line end is dropped.
//
// The document is read through the RTF tokenizer, in pieces of any size; nothing but the marks
// after the last stack is held between them. The common glyphs and the units that a conversion
// writes again from its syllable cache are written from memos of what they gave before
// (ReaderFastPath.cpp); UseMemos(false) sends every byte through the rules instead, which gives
// the same text and is the reference that the checks compare the memos with.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/Characters.h"
#include "encoding/GlyphEncoding.h"
#include "rtf/RtfTokenizer.h"
#include "stream/DocumentSink.h"

namespace acip {

// The style of a character, as the glyph document sets it.
struct TextStyle {
    bool latin = false;  // in the Latin font; otherwise in a glyph font
    bool bold = false;
    int halfPoints = 24;  // type size (\fs)
    bool operator==(const TextStyle&) const = default;
};

// Gives the text as UTF-8, or as UTF-8 marked up with what a styled output needs besides
// (Output::Styled): the style of the characters after it, given before the first character and
// wherever it changes (kStyleByte and the style in three bytes, see StyleOf), and line ends as
// kLineEndByte; neither byte is ever part of UTF-8. Lines are the document's paragraphs; the
// \par of the trailer adds no empty line.
class GlyphTextReader {
public:
    enum class Output { Text, Styled };
    static constexpr char kLineEndByte = '\xFE';
    static constexpr char kStyleByte = '\xFF';
    static constexpr int kMaxHalfPoints = 0xFFFF;

    // The style given by the three bytes after a kStyleByte.
    static TextStyle StyleOf(const char* bytes);
    // Appends the text of styled text to text: the styles left out, line ends as LF.
    static void TextOf(std::string_view styled, std::string& text);

    // What readers of one encoding keep from one document to the next: what each glyph font is
    // to the fast paths, and the memos of each kind of output, which a reader's document fills
    // and the next reader's finds warm (ReaderFastPath.h). Used by one reader at a time.
    struct Memory;
    static std::shared_ptr<Memory> NewMemory();

    // A reader with memory of its own, or the given one (for encoding), which must outlive it.
    explicit GlyphTextReader(const GlyphEncoding& encoding = GlyphEncoding::Shipped(),
                             Output output = Output::Text, Memory* memory = nullptr);
    ~GlyphTextReader();
    GlyphTextReader(const GlyphTextReader&) = delete;
    GlyphTextReader& operator=(const GlyphTextReader&) = delete;

    // Whether the memos and the fast paths write what they can (the default); false: every
    // byte goes through the rules. The text is the same.
    void UseMemos(bool use);

    // Reads the next piece of the RTF document and appends its text to out.
    void Feed(std::string_view rtf, std::string& out);
    // Reads a unit that the conversion writes again, the next piece of the document, and
    // appends its text to out. Read before in the same state, its text comes from the memo of
    // replayed units.
    void Repeated(const ReplayedUnit& unit, std::string& out);
    // The next character of text is a digit of Tibetan text: a Latin digit given as the
    // Tibetan numeral it stands for (U+0F20 to U+0F29), in the style of the Tibetan text.
    void Numeral() { numeralNext_ = true; }
    // A folio marker was just read: a tsheg right after it stands for no syllable, and is a
    // space before what follows on its line, nothing at its end.
    void FolioMarker() { afterMarker_ = true; }
    // Ends the document: appends what is still held back.
    void Finish(std::string& out);

private:
    // The sink of the outputs reads each replayed unit through the inline memo path
    // (RepeatFiled), which is Repeated of a whole run of units without a call.
    friend class TextOutputs;

    struct FastFont;  // what each code of a glyph font is to the fast path
    struct Memos;     // the memos of units of glyph codes and of replayed units
    // A tsheg, or a tsheg and a space, held back until the next character tells how Unicode
    // spells them; or the space that stands for the tsheg after a folio marker.
    enum class Held : std::uint8_t { None, Tsheg, TshegSpace, Space };
    struct Group {
        const GlyphEncoding::FontGlyphs* glyphs = nullptr;  // null: Latin text
        const FastFont* fast = nullptr;                     // of glyphs
        TextStyle style;
        char32_t styleItem = 0;  // StyleItem(style)
    };

    static constexpr char32_t kStyle = 0x200000;  // style items: kStyle and 18 bits
    // Zero-advance glyphs held back after one stack before they are written regardless; real
    // stacks carry a handful.
    static constexpr std::size_t kMaxMarks = 64;
    static char32_t StyleItem(const TextStyle& style);

    // The rules (GlyphTextReader.cpp).
    void Read();  // the tokens of what was fed
    void Token(const RtfToken& token);
    void Word(const RtfToken& token);
    void Unit(char16_t unit);  // of \uN; 0 ends a pending surrogate
    void LineEnd();
    void Character(std::uint8_t byte);
    void Emit(char32_t cp);
    void Put(char32_t cp, char32_t style);
    void Out(char32_t cp, char32_t style);
    void ReleaseHeld(bool atLineEnd = false);
    void FlushMarks();
    void FlushLines();
    // Whether what is held and the style given last are all in style, the run's: then the
    // run's glyphs need no style of their own written, and the fast paths may write them.
    bool InStyle(char32_t style) const
    {
        return lastStyle_ == style && (held_ == Held::None || heldStyle_ == style) &&
               (held_ != Held::TshegSpace || heldSpaceStyle_ == style) && held_ != Held::Space &&
               !afterMarker_;
    }

    // The fast paths and the memos (ReaderFastPath.cpp).
    void Run(std::string_view bytes);
    const FastFont* FastFontOf(const GlyphEncoding::FontGlyphs* glyphs);
    // One code of Run's fast path; false when it is not one for the fast path.
    bool RunCode(const FastFont& fast, std::uint8_t code, char32_t style);
    // Units at at (before end) written from the memo, one after the other, with the reader's
    // state in registers; returns where it stopped: at the first that is not filed there.
    const std::uint8_t* RunFiled(const FastFont& fast, const std::uint8_t* at,
                                 const std::uint8_t* end, char32_t style);
    // The unit at bytes (8 readable) converted and filed in the memo; the bytes it took, or 0
    // when no unit that the memo takes starts there.
    std::size_t RunUnit(const FastFont& fast, const std::uint8_t* bytes, char32_t style);
    // Replayed units written from the memo, one after the other, while each is filed there for
    // the state the reader is in (ReaderFastPath.h, inline for the sink that calls it for every
    // run of units); returns how many were, the rest for the rules.
    std::size_t RepeatFiled(std::span<const ReplayedUnit> units, const std::string& out);
    // A replayed unit read by the rules, and filed when the memo can stand for it.
    void ReadUnit(const ReplayedUnit& unit, std::string& out);
    // Whether the reader is in the state in which a filed unit is written, and its context.
    void NoteUnitState();
    // Stages what the first glyph after it writes of what is held: a tsheg, or a tsheg and a
    // space, as Put releases them before a glyph (not a line end, which the caller handles).
    void StageHeldRelease();

    // Text of the fast paths, gathered here and added to the output in one go: before
    // anything else adds to it, and when the room runs out.
    void Stage(char32_t cp) { stagedLength_ += Utf8(cp, staged_.data() + stagedLength_); }
    void Unstage()
    {
        out_->append(staged_.data(), stagedLength_);
        stagedLength_ = 0;
    }
    bool StageRoom(std::size_t bytes) const { return stagedLength_ + bytes <= staged_.size(); }

    const GlyphEncoding& encoding_;
    const bool styled_;
    bool useMemos_ = true;
    RtfTokenizer tokenizer_;
    std::string* out_ = nullptr;          // the output of the piece being read
    std::vector<Group> groups_{Group{}};  // the innermost last
    std::shared_ptr<Memory> ownMemory_;   // when the reader was given none
    Memory* memory_;                      // the fast fonts and memos the reader uses
    Memos* memos_;                        // memory_'s, of the reader's kind of output
    bool unitReady_ = false;              // in the state in which a replayed unit is filed
    bool unitFiled_ = false;              // unitReady_, and the memo of replayed units is there
    std::uint64_t unitContext_ = 0;       // the group's FastFont::id and style item
    std::array<char, 4096> staged_{};
    std::size_t stagedLength_ = 0;
    char16_t highSurrogate_ = 0;  // the first half of a \uN pair
    std::u32string marks_;        // zero-advance glyphs after the last stack, not yet written
    char32_t marksStyle_ = 0;
    // The last \par read, not yet written: whether the trailer's \par ends a line is known only
    // at the end. Those before it are written at once.
    bool lineEndHeld_ = false;
    // The tsheg (and space) held back; lastLetter_ is the last consonant written.
    Held held_ = Held::None;
    char32_t heldStyle_ = 0, heldSpaceStyle_ = 0;  // style items
    char32_t heldAfter_ = 0;                       // lastLetter_ when the tsheg was held
    char32_t lastLetter_ = 0;
    bool lineHasText_ = false;
    bool lastLineHadText_ = false;  // the line that the last \par ended
    char32_t lastStyle_ = 0;        // the style item given last; 0: none yet
    bool numeralNext_ = false;      // the next character is a numeral (Numeral())
    bool afterMarker_ = false;      // the next character follows a folio marker
    int tibetanHalfPoints_ = 0;     // the type size a glyph font was last set in; 0: none yet
};

}  // namespace acip
