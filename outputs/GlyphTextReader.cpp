#include "outputs/GlyphTextReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoding/Characters.h"
#include "outputs/ReaderFastPath.h"

namespace acip {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t GlyphTextReader::StyleItem(const TextStyle& style)
{
    const auto size = static_cast<char32_t>(std::clamp(style.halfPoints, 0, kMaxHalfPoints));
    return kStyle | size << 2 | char32_t{style.bold} << 1 | char32_t{style.latin};
}

TextStyle GlyphTextReader::StyleOf(const char* bytes)
{
    const auto byte = [bytes](int i) { return std::uint32_t{static_cast<std::uint8_t>(bytes[i])}; };
    const std::uint32_t bits = byte(0) | byte(1) << 8 | byte(2) << 16;
    return TextStyle{(bits & 1) != 0, (bits & 2) != 0, static_cast<int>(bits >> 2)};
}

void GlyphTextReader::TextOf(std::string_view styled, std::string& text)
{
    const char* at = styled.data();
    const char* const end = at + styled.size();
    while (at != end) {
        // The run up to the next mark: a byte of 0xFE or 0xFF. Eight at a time while there are
        // as many: a word holds one where one of its bytes, the lowest bit put aside, is all ones.
        const char* mark = at;
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
            for (; end - mark >= 8; mark += 8) {
                std::uint64_t word;
                std::memcpy(&word, mark, sizeof word);
                const std::uint64_t x = (word & (kOnes * 0xFE)) ^ (kOnes * 0xFE);
                const std::uint64_t found = (x - kOnes) & ~x & kHighs;
                if (found != 0) {
                    mark += std::countr_zero(found) / 8;
                    break;
                }
            }
        }
        while (mark != end && (static_cast<std::uint8_t>(*mark) & 0xFE) != 0xFE) ++mark;
        text.append(at, static_cast<std::size_t>(mark - at));
        if (mark == end) return;
        if (*mark == kLineEndByte) {
            text.push_back('\n');
            at = mark + 1;
        } else {
            at = mark + 4;  // kStyleByte and the style
        }
    }
}

std::shared_ptr<GlyphTextReader::Memory> GlyphTextReader::NewMemory()
{
    return std::make_shared<Memory>();
}

GlyphTextReader::GlyphTextReader(const GlyphEncoding& encoding, Output output, Memory* memory)
    : encoding_(encoding),
      styled_(output == Output::Styled),
      ownMemory_(memory != nullptr ? nullptr : NewMemory()),
      memory_(memory != nullptr ? memory : ownMemory_.get()),
      memos_(&memory_->memos[styled_ ? 1 : 0])
{
    Group& group = groups_.back();
    group.glyphs = encoding_.Glyphs(0);
    group.fast = FastFontOf(group.glyphs);
    group.style.latin = group.glyphs == nullptr;
    group.styleItem = StyleItem(group.style);
}

GlyphTextReader::~GlyphTextReader() = default;

void GlyphTextReader::UseMemos(bool use)
{
    useMemos_ = use;
}

void GlyphTextReader::Feed(std::string_view rtf, std::string& out)
{
    if (stagedLength_ != 0) Unstage();  // what a filed unit wrote, to the output it was for
    out_ = &out;
    tokenizer_.Feed(rtf);
    Read();
    NoteUnitState();
}

void GlyphTextReader::Finish(std::string& out)
{
    if (stagedLength_ != 0) Unstage();
    out_ = &out;
    tokenizer_.Finish();
    Read();
    if (highSurrogate_ != 0) Unit(0);
    FlushMarks();
    ReleaseHeld(true);
    // The \par of the document's trailer ends its last line; it adds no empty line.
    if (lineEndHeld_ && !lastLineHadText_)
        lineEndHeld_ = false;
    else if (!lineEndHeld_ && lineHasText_)
        lineEndHeld_ = true;
    FlushLines();
    NoteUnitState();
}

void GlyphTextReader::Read()
{
    for (RtfToken token; tokenizer_.Next(token);) Token(token);
}

void GlyphTextReader::Token(const RtfToken& token)
{
    using Kind = RtfToken::Kind;
    if (highSurrogate_ != 0 && token.kind != Kind::Unicode) Unit(0);
    switch (token.kind) {
    case Kind::GroupOpen: groups_.push_back(groups_.back()); return;
    case Kind::GroupClose:
        if (groups_.size() > 1) groups_.pop_back();
        return;
    case Kind::Word: Word(token); return;
    case Kind::Symbol:
        if (token.byte == '*') {
            tokenizer_.SkipGroup();  // an ignorable destination
        } else if (token.byte == '\r' || token.byte == '\n') {
            LineEnd();  // same as \par
        } else if (token.byte == '~') {
            FlushMarks();
            Emit(0x00A0);  // no-break space
        }
        return;
    case Kind::Text: Run(token.text); return;
    case Kind::Hex: Character(token.byte); return;
    case Kind::Unicode: Unit(token.unit); return;
    case Kind::Binary: return;
    }
}

void GlyphTextReader::Unit(char16_t unit)
{
    // A surrogate pair makes one character; a surrogate without its partner, U+FFFD.
    FlushMarks();
    const char16_t high = highSurrogate_;
    highSurrogate_ = 0;
    const bool isHigh = unit >= 0xD800 && unit < 0xDC00;
    const bool isLow = unit >= 0xDC00 && unit < 0xE000;
    if (high != 0 && !isLow) Emit(kReplacement);
    if (isHigh) {
        highSurrogate_ = unit;
        return;
    }
    if (unit == 0) return;
    if (!isLow)
        Emit(unit);
    else
        Emit(high != 0 ? 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00)
                       : kReplacement);
}

void GlyphTextReader::Word(const RtfToken& token)
{
    const std::string_view word = token.text;
    Group& group = groups_.back();
    if (IsDestinationWithoutText(word)) {
        tokenizer_.SkipGroup();
        return;
    }
    if (word == "par" || word == "line") {
        LineEnd();
        return;
    }
    if (word == "tab") {
        Character('\t');
        return;
    }
    if (word == "f" && token.hasParameter) {
        group.glyphs = encoding_.Glyphs(token.parameter);
        group.fast = FastFontOf(group.glyphs);
        group.style.latin = group.glyphs == nullptr;
    } else if (word == "fs" && token.hasParameter && token.parameter > 0) {
        group.style.halfPoints = token.parameter;
    } else if (word == "b") {
        group.style.bold = !token.hasParameter || token.parameter != 0;
    } else {
        return;
    }
    group.styleItem = StyleItem(group.style);
    if (group.glyphs != nullptr) tibetanHalfPoints_ = group.style.halfPoints;
}

void GlyphTextReader::LineEnd()
{
    FlushMarks();
    ReleaseHeld(true);
    FlushLines();
    lineEndHeld_ = true;
    lastLineHadText_ = lineHasText_;
    lineHasText_ = false;
}

void GlyphTextReader::Character(std::uint8_t byte)
{
    const Group& group = groups_.back();
    if (group.glyphs == nullptr) {  // Latin text
        FlushMarks();
        const bool numeral = numeralNext_;
        numeralNext_ = false;
        if (numeral && byte >= '0' && byte <= '9') {
            // A numeral: Tibetan text, in the size of the Tibetan text around it.
            TextStyle style = group.style;
            style.latin = false;
            if (tibetanHalfPoints_ != 0) style.halfPoints = tibetanHalfPoints_;
            FlushLines();
            lineHasText_ = true;
            Put(0x0F20 + (byte - '0'), StyleItem(style));
            return;
        }
        Emit(MacRoman(byte));
        return;
    }
    const GlyphEncoding::Glyph& glyph = (*group.glyphs)[byte];
    if (glyph.text.empty()) {
        FlushMarks();
        Emit(kReplacement);
        return;
    }
    if (glyph.zeroAdvance) {
        if (marks_.size() + glyph.text.size() > kMaxMarks) FlushMarks();
        if (marks_.empty()) marksStyle_ = group.styleItem;
        marks_ += glyph.text;
        lineHasText_ = true;
        return;
    }
    FlushMarks();
    for (const char32_t cp : glyph.text) Emit(cp);
}

void GlyphTextReader::Emit(char32_t cp)
{
    FlushLines();
    lineHasText_ = true;
    Put(cp, groups_.back().styleItem);
}

void GlyphTextReader::Put(char32_t cp, char32_t style)
{
    if (afterMarker_) {
        afterMarker_ = false;
        if (IsTsheg(cp)) {
            held_ = Held::Space;
            heldStyle_ = style;
            return;
        }
    }
    if (held_ == Held::Space) ReleaseHeld();
    if (held_ != Held::None) {
        if (held_ == Held::Tsheg && cp == U' ') {
            held_ = Held::TshegSpace;
            heldSpaceStyle_ = style;
            return;
        }
        if (IsShad(cp)) {
            // Before a shad Unicode Tibetan puts a space after a final KA or GA, and a tsheg
            // alone after a final NGA. The converter writes a tsheg there, and after GA (and the
            // G of NGA) a space too.
            const bool kaGa = heldAfter_ == 0x0F40 || heldAfter_ == 0x0F90 ||
                              heldAfter_ == 0x0F42 || heldAfter_ == 0x0F92;
            const bool nga = heldAfter_ == 0x0F44 || heldAfter_ == 0x0F94;
            if (kaGa || nga) {
                if (kaGa)
                    Out(' ', held_ == Held::TshegSpace ? heldSpaceStyle_ : heldStyle_);
                else
                    Out(glyphs::kTshegs[0], heldStyle_);
                held_ = Held::None;
                Out(cp, style);
                return;
            }
        }
        ReleaseHeld();
    }
    if (IsTsheg(cp)) {
        held_ = Held::Tsheg;
        heldStyle_ = style;
        heldAfter_ = lastLetter_;
        return;
    }
    if (IsTibetanLetter(cp)) lastLetter_ = cp;
    Out(cp, style);
}

void GlyphTextReader::Out(char32_t cp, char32_t style)
{
    if (styled_ && style != lastStyle_) {
        const std::uint32_t bits = style - kStyle;
        const char mark[4] = {kStyleByte, static_cast<char>(bits & 0xFF),
                              static_cast<char>(bits >> 8 & 0xFF),
                              static_cast<char>(bits >> 16 & 0xFF)};
        out_->append(mark, sizeof mark);
    }
    lastStyle_ = style;
    char bytes[4];
    out_->append(bytes, Utf8(cp, bytes));
}

void GlyphTextReader::ReleaseHeld(bool atLineEnd)
{
    if (held_ == Held::Space) {
        if (!atLineEnd) Out(' ', heldStyle_);
        held_ = Held::None;
        return;
    }
    if (held_ != Held::None) Out(glyphs::kTshegs[0], heldStyle_);
    // The space that the converter adds after a tsheg at a line end shows nothing.
    if (held_ == Held::TshegSpace && !atLineEnd) Out(' ', heldSpaceStyle_);
    held_ = Held::None;
}

void GlyphTextReader::FlushMarks()
{
    if (marks_.empty()) return;
    // Into Unicode's order, keeping the order of marks of one rank: an insertion sort, as a
    // stack carries a few.
    for (std::size_t i = 1; i < marks_.size(); ++i) {
        const char32_t mark = marks_[i];
        const int rank = TibetanMarkOrder(mark);
        std::size_t j = i;
        for (; j > 0 && TibetanMarkOrder(marks_[j - 1]) > rank; --j) marks_[j] = marks_[j - 1];
        marks_[j] = mark;
    }
    FlushLines();
    for (const char32_t cp : marks_) Put(cp, marksStyle_);
    marks_.clear();
}

void GlyphTextReader::FlushLines()
{
    if (!lineEndHeld_) return;
    lineEndHeld_ = false;
    out_->push_back(styled_ ? kLineEndByte : '\n');
}

}  // namespace acip
