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
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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
    // The glyphs of font by code, or null when font is no glyph font of the encoding.
    const std::array<Glyph, 256>* Glyphs(int font) const;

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

// The UTF-8 of cp at to (4 bytes of room); its length.
std::size_t Utf8(char32_t cp, char* to);

// A piece of a glyph document that is written alike wherever it comes, as the units that a
// conversion writes from its syllable cache are: its bytes (at most kMaxBytes), and the slot of
// the reader's memo that it is filed in, which the writer of the piece chooses (the same piece
// should come with the same slot each time, for the memo to find it).
struct RepeatedPiece {
    static constexpr std::size_t kMaxBytes = 17;
    const char* bytes = nullptr;  // kMaxBytes readable: the piece's length, then zero bytes
    std::size_t length = 0;
    std::size_t slot = 0;
};

// Reads a glyph document and gives its text as Unicode: as UTF-8 text, or as UTF-8 text marked
// up with what the Unicode document needs besides (Output::Styled): the style of the characters
// after it, given before the first character and wherever it changes (kStyleByte and the style
// in three bytes, see StyleOf), and line ends as kLineEndByte; neither byte is ever part of
// UTF-8. Lines are the document's paragraphs; the \par of the trailer adds no empty line.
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

    explicit GlyphTextReader(const GlyphEncoding& encoding = GlyphEncoding::Shipped(),
                             Output output = Output::Text);

    // Reads the next piece of the RTF document and appends its text to out.
    void Feed(std::string_view rtf, std::string& out);
    // Reads a repeated piece of the document, the next piece, and appends its text to out.
    // Read before in the same state, its text comes from the reader's memo of pieces.
    void Repeated(const RepeatedPiece& piece, std::string& out)
    {
        if (out_ != &out) {
            if (stagedLength_ != 0) Unstage();
            out_ = &out;
        }
        if (pieceReady_ && pieceMemo_) {
            const PieceMemo& memo = pieceMemo_[piece.slot & (kPieceSlots - 1)];
            if (memo.context == pieceContext_ && memo.length == piece.length &&
                std::memcmp(memo.bytes.data(), piece.bytes, RepeatedPiece::kMaxBytes) == 0) {
                WriteFiledPiece(memo);
                return;
            }
        }
        ReadPiece(piece);
    }
    // Starts loading the memo of pieces that come with slot.
    void Prefetch(std::size_t slot) const
    {
        if (pieceMemo_) __builtin_prefetch(&pieceMemo_[slot & (kPieceSlots - 1)]);
    }
    // Ends the document: appends what is still held back.
    void Finish(std::string& out);

private:
    static constexpr char32_t kStyle = 0x200000;  // style items: kStyle and 18 bits
    static char32_t StyleItem(const TextStyle& style);

    // What each code of a glyph font is to the fast path of Run: a glyph of up to three code
    // points that only need writing (kPlain), a mark of one code point (kMark), the tsheg
    // (kTsheg), or anything else (kOther), which goes the general way.
    enum : std::uint8_t { kOther, kPlain, kMark, kTsheg };
    struct FastFont {
        const std::array<GlyphEncoding::Glyph, 256>* glyphs = nullptr;
        std::uint16_t id = 0;        // 1 for the first font met, and so on
        bool oneTsheg = false;       // one code of the font is the tsheg:
        std::uint8_t tshegCode = 0;  // that one
        std::array<std::uint8_t, 256> kind{};
        std::array<std::uint8_t, 256> glyph{};          // 1 for kPlain and kMark, 0 for the others
        std::array<std::uint8_t, 256> count{};          // code points of a kPlain glyph
        std::array<std::array<char32_t, 3>, 256> cp{};  // its code points, or the mark's
    };
    // A tsheg, or a tsheg and a space, held back until the next character tells how Unicode
    // spells them.
    enum class Held : std::uint8_t { None, Tsheg, TshegSpace };
    // A unit of glyph codes seen before and what it gave: a plain glyph whose first code point
    // is a letter, the plain glyphs and marks after it, and the run of other codes after them up
    // to the next plain glyph (a tsheg, a space, a shad ...), read in the common state of Run.
    // Read from such a state its text is the same whatever came before, but for a held
    // tsheg (and space) that its first glyph releases; so is the state it leaves: what is held,
    // the last letter.
    struct alignas(64) Memo {
        static constexpr std::size_t kText = 46;  // UTF-8 bytes it holds
        std::uint64_t key = 0;                    // the codes, zero-padded
        std::uint16_t font = 0;                   // FastFont::id; 0: an empty slot
        std::uint8_t length = 0;
        std::uint8_t textLength = 0;
        Held held = Held::None;  // after it
        char16_t lastLetter = 0;
        char16_t heldAfter = 0;
        std::array<char, kText> text{};
    };
    static_assert(sizeof(Memo) == 64);
    static constexpr std::size_t kMemoSlots = 16384;  // 1 MiB, a power of two
    // A repeated piece read before and what it gave, read in the state that pieceReady_ tells
    // and that pieceContext_ names. Such a piece begins with a plain glyph whose first code
    // point is a letter and holds nothing but glyph codes and \par: its first glyph writes
    // what was held (a line end, a tsheg, a tsheg and a space) as it always does, and leaves the
    // same state whatever came before; the text after that, and the state that the piece
    // leaves, are filed.
    struct alignas(64) PieceMemo {
        static constexpr std::size_t kText = 32;
        // What a piece leaves, besides Held in the lowest two bits.
        static constexpr std::uint8_t kLineEndHeld = 4, kLineHasText = 8;
        // It holds a \par, and what the line it ended had.
        static constexpr std::uint8_t kEndsLine = 16, kLastLineHadText = 32;
        std::uint64_t context = 0;  // pieceContext_ it was read in; 0: an empty slot
        std::array<char, RepeatedPiece::kMaxBytes> bytes{};  // the piece's, zero-padded
        std::uint8_t length = 0;
        std::uint8_t textLength = 0;
        std::uint8_t after = 0;
        char16_t lastLetter = 0;
        char16_t heldAfter = 0;
        std::array<char, kText> text{};  // after what its first glyph writes of what was held
    };
    static_assert(sizeof(PieceMemo) == 64);
    static constexpr std::size_t kPieceSlots = 32768;  // 2 MiB, a power of two
    struct Group {
        const std::array<GlyphEncoding::Glyph, 256>* glyphs = nullptr;  // null: Latin text
        const FastFont* fast = nullptr;                                 // of glyphs
        TextStyle style;
        char32_t styleItem = 0;  // StyleItem(style)
    };
    // A table of slots of T, all zero bytes at first and aligned as T wants; its pages take
    // memory only once used, so that a short document costs little.
    template <typename T>
    class ZeroTable {
    public:
        ZeroTable() = default;
        explicit ZeroTable(std::size_t count)
            : raw_(std::calloc(count * sizeof(T) + alignof(T), 1))
        {
            static_assert(std::is_trivially_copyable_v<T>);
            if (!raw_) throw std::bad_alloc();
            const auto address = reinterpret_cast<std::uintptr_t>(raw_.get());
            table_ = reinterpret_cast<T*>((address + alignof(T) - 1) & ~(alignof(T) - 1));
        }
        explicit operator bool() const { return table_ != nullptr; }
        T& operator[](std::size_t i) const { return table_[i]; }

    private:
        struct Free {
            void operator()(void* p) const { std::free(p); }
        };
        std::unique_ptr<void, Free> raw_;
        T* table_ = nullptr;
    };

    void Read();  // the tokens of what was fed
    void Token(const RtfToken& token);
    void Word(const RtfToken& token);
    void Unit(char16_t unit);  // of \uN; 0 ends a pending surrogate
    void LineEnd();
    void Character(std::uint8_t byte);
    void Run(std::string_view bytes);
    const FastFont* FastFontOf(const std::array<GlyphEncoding::Glyph, 256>* glyphs);
    // One code of Run's fast path; false when it is not one for the fast path.
    bool RunCode(const FastFont& fast, std::uint8_t code, char32_t style);
    // Units at at (before end) written from the memo, one after the other, with the reader's
    // state in registers; returns where it stopped: at the first that is not filed there.
    const std::uint8_t* RunFiled(const FastFont& fast, const std::uint8_t* at,
                                 const std::uint8_t* end, char32_t style);
    // The unit at bytes (8 readable) converted and filed in the memo; the bytes it took, or 0
    // when no unit that the memo takes starts there.
    std::size_t RunUnit(const FastFont& fast, const std::uint8_t* bytes, char32_t style);
    static std::size_t MemoSlot(std::uint64_t key, std::uint16_t font)
    {
        return ((key ^ font) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(kMemoSlots));
    }
    // Repeated pieces: read by the rules, filed when the memo can stand for them.
    void ReadPiece(const RepeatedPiece& piece);
    void WriteFiledPiece(const PieceMemo& memo);
    // Whether the reader is in the state in which a filed piece is written, and its context.
    void NotePieceState();
    void Emit(char32_t cp);
    void Put(char32_t cp, char32_t style);
    void Out(char32_t cp, char32_t style);
    void ReleaseHeld(bool atLineEnd = false);
    void FlushMarks();
    void FlushLines();

    // Text of Run's fast path, gathered here and added to the output in one go: before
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
    RtfTokenizer tokenizer_;
    std::string* out_ = nullptr;                        // the output of the piece being read
    std::vector<Group> groups_{Group{}};                // the innermost last
    std::vector<std::unique_ptr<FastFont>> fastFonts_;  // one for each glyph font met
    ZeroTable<Memo> memo_;            // made when first needed
    ZeroTable<PieceMemo> pieceMemo_;  // made when first needed
    bool pieceReady_ = false;
    std::uint64_t pieceContext_ = 0;  // the group's FastFont::id and style item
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
};

// The Unicode text of a glyph document as UTF-8, one line for each line end.
class UnicodeWriter {
public:
    explicit UnicodeWriter(const GlyphEncoding& encoding = GlyphEncoding::Shipped());

    // Reads the next piece of the RTF document and appends its UTF-8 text to out.
    void Feed(std::string_view rtf, std::string& out);
    // Ends the document: appends what is still held back.
    void Finish(std::string& out);

private:
    GlyphTextReader reader_;
};

}  // namespace acip
