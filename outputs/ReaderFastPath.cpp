// The glyph text reader's fast paths: the common codes of a glyph font in the common state are
// written as Character and Put would write them, whole units at once from the memo of units, and
// the units that a conversion replays from the memo of replayed units. Each path gives the text
// that the rules give (checked by running the reader with UseMemos(false) beside it).

#include <algorithm>
#include <cstring>
#include <string>

#include "outputs/GlyphTextReader.h"
#include "outputs/ReaderFastPath.h"

namespace acip {

namespace {

// The unit at bytes (8 readable; see Memos::Unit) by the glyph table of its font: its length, 0
// when it does not end within the 8 bytes; and its key, the codes zero-padded. Whether its first
// code is a plain glyph is for the caller to tell.
std::size_t UnitAt(const std::array<std::uint8_t, 256>& glyph, const std::uint8_t* bytes,
                   std::uint64_t& key)
{
    std::uint32_t glyphs = 0;  // plain glyphs and marks
    for (std::size_t i = 0; i < 8; ++i) glyphs |= std::uint32_t{glyph[bytes[i]]} << i;
    const auto letters = static_cast<std::size_t>(std::countr_one(glyphs));
    const auto others = static_cast<std::size_t>(std::countr_zero(glyphs >> letters | 0x100u));
    const std::size_t length = letters + others;
    if (others == 0 || length >= 8) return 0;  // it must end before the 8th byte
    std::memcpy(&key, bytes, sizeof key);
    if constexpr (std::endian::native == std::endian::little) {
        key &= (std::uint64_t{1} << (8 * length)) - 1;
    } else {
        std::uint8_t padded[8] = {};
        std::memcpy(padded, bytes, length);
        std::memcpy(&key, padded, sizeof key);
    }
    return length;
}

}  // namespace

const GlyphTextReader::FastFont* GlyphTextReader::FastFontOf(
    const GlyphEncoding::FontGlyphs* glyphs)
{
    if (glyphs == nullptr) return nullptr;
    for (const auto& font : memory_->fonts)
        if (font->glyphs == glyphs) return font.get();
    auto font = std::make_unique<FastFont>();
    font->glyphs = glyphs;
    font->id = static_cast<std::uint16_t>(memory_->fonts.size() + 1);
    // What Put treats otherwise than by writing it: the tsheg, which it holds back, and the
    // space and the shads, whose spelling depends on what is held.
    const auto special = [](char32_t cp) { return IsTsheg(cp) || cp == U' ' || IsShad(cp); };
    for (std::size_t code = 0; code < 256; ++code) {
        const GlyphEncoding::Glyph& glyph = (*glyphs)[code];
        const std::u32string& text = glyph.text;
        if (text.empty() || text.size() > 3) continue;
        std::copy(text.begin(), text.end(), font->cp[code].begin());
        font->count[code] = static_cast<std::uint8_t>(text.size());
        if (glyph.zeroAdvance) {
            if (text.size() == 1) font->kind[code] = FastFont::kMark;
        } else if (text.size() == 1 && IsTsheg(text[0])) {
            font->kind[code] = FastFont::kTsheg;
        } else if (std::none_of(text.begin(), text.end(), special)) {
            font->kind[code] = FastFont::kPlain;  // Put does no more than write its code points
        }
        font->glyph[code] =
            font->kind[code] == FastFont::kPlain || font->kind[code] == FastFont::kMark;
    }
    memory_->fonts.push_back(std::move(font));
    return memory_->fonts.back().get();
}

void GlyphTextReader::StageHeldRelease()
{
    std::memcpy(staged_.data() + stagedLength_, FastFont::kReleased, 4);
    stagedLength_ += FastFont::ReleasedLength(held_);
    held_ = Held::None;
}

bool GlyphTextReader::RunCode(const FastFont& fast, std::uint8_t code, char32_t style)
{
    const std::uint8_t kind = fast.kind[code];
    if (kind == FastFont::kMark && marks_.size() < kMaxMarks) {
        if (marks_.empty()) marksStyle_ = style;
        marks_.push_back(fast.cp[code][0]);
        lineHasText_ = true;
        return true;
    }
    if (kind != FastFont::kPlain && kind != FastFont::kTsheg) return false;
    // Marks held in another style give that style when they are written, after which the
    // glyph would need its own: the rules write them both.
    if (!marks_.empty() && marksStyle_ != style) return false;
    if (!marks_.empty()) {
        Unstage();
        FlushMarks();
    }
    if (!StageRoom(4 + 3 * 4)) Unstage();
    StageHeldRelease();
    lineHasText_ = true;
    if (kind == FastFont::kTsheg) {
        held_ = Held::Tsheg;
        heldStyle_ = style;
        heldAfter_ = lastLetter_;
        return true;
    }
    for (std::size_t i = 0; i < fast.count[code]; ++i) {
        const char32_t cp = fast.cp[code][i];
        if (IsTibetanLetter(cp)) lastLetter_ = cp;
        Stage(cp);
    }
    return true;
}

const std::uint8_t* GlyphTextReader::RunFiled(const FastFont& fast, const std::uint8_t* at,
                                              const std::uint8_t* end, char32_t style)
{
    if (!memos_->units) return at;
    Held held = held_;
    char32_t lastLetter = lastLetter_, heldAfter = heldAfter_;
    const std::uint8_t* const first = at;
    while (end - at >= 8) {
        if (!StageRoom(4 + Memos::Unit::kText)) Unstage();
        std::uint64_t key;
        const std::size_t length = UnitAt(fast.glyph, at, key);
        if (length == 0) break;
        const Memos::Unit& memo = memos_->units[Memos::UnitSlot(key, fast.id)];
        // A filed unit begins with a plain glyph: the key tells it.
        if (memo.key != key || memo.font != fast.id || memo.length != length) break;
        // Its first glyph releases what is held. Whole blocks copied, the lengths saying how
        // much of them stays.
        char* to = staged_.data() + stagedLength_;
        std::memcpy(to, FastFont::kReleased, 4);
        to += FastFont::ReleasedLength(held);
        std::memcpy(to, memo.text.data(), Memos::Unit::kText);
        stagedLength_ = static_cast<std::size_t>(to - staged_.data()) + memo.textLength;
        held = memo.held;
        lastLetter = memo.lastLetter;
        heldAfter = memo.heldAfter;
        at += length;
    }
    if (at != first) {
        held_ = held;
        lastLetter_ = lastLetter;
        heldAfter_ = heldAfter;
        heldStyle_ = heldSpaceStyle_ = style;
        lineHasText_ = true;
    }
    return at;
}

std::size_t GlyphTextReader::RunUnit(const FastFont& fast, const std::uint8_t* bytes,
                                     char32_t style)
{
    std::uint64_t key;
    const std::size_t length = UnitAt(fast.glyph, bytes, key);
    if (length == 0 || fast.kind[bytes[0]] != FastFont::kPlain ||
        !IsTibetanLetter(fast.cp[bytes[0]][0]))
        return 0;
    if (!memos_->units) memos_->units = ZeroTable<Memos::Unit>(Memos::kUnitSlots);
    // What is held goes out before its first glyph, as that glyph's Put writes it.
    if (!StageRoom(4)) Unstage();
    StageHeldRelease();
    // The text it gives, gathered apart, by the general rules.
    Unstage();
    std::string* const out = out_;
    std::string gathered;
    out_ = &gathered;
    for (std::size_t i = 0; i < length; ++i)
        if (!RunCode(fast, bytes[i], style)) {
            Unstage();
            Character(bytes[i]);
        }
    Unstage();
    out_ = out;
    out_->append(gathered);
    // File it when it fits, left nothing that it did not write, and wrote no style (all of it
    // is in the run's style).
    if (gathered.size() <= Memos::Unit::kText && marks_.empty() && !lineEndHeld_ &&
        InStyle(style)) {
        Memos::Unit& memo = memos_->units[Memos::UnitSlot(key, fast.id)];
        memo.key = key;
        memo.font = fast.id;
        memo.length = static_cast<std::uint8_t>(length);
        memo.held = held_;
        memo.lastLetter = static_cast<char16_t>(lastLetter_);
        memo.heldAfter = static_cast<char16_t>(heldAfter_);
        std::memcpy(memo.text.data(), gathered.data(), gathered.size());
        memo.textLength = static_cast<std::uint8_t>(gathered.size());
    }
    return length;
}

void GlyphTextReader::Run(std::string_view bytes)
{
    // Text bytes. The common ones of a glyph font, in the common state (no line end held, the
    // run's style already given and that of what is held), are done here as Character and Put
    // would do them, whole units at once from the memo; every other byte goes to Character.
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = at + bytes.size();
    const Group& group = groups_.back();
    while (at != end) {
        const FastFont* fast = group.fast;
        const char32_t style = group.styleItem;
        if (!useMemos_ || fast == nullptr || lineEndHeld_ || !InStyle(style)) {
            Unstage();
            Character(*at++);
            continue;
        }
        if (marks_.empty() && end - at >= 8) {
            const std::uint8_t* const after = RunFiled(*fast, at, end, style);
            if (after != at) {
                at = after;
                continue;
            }
            const std::size_t taken = RunUnit(*fast, at, style);
            if (taken != 0) {
                at += taken;
                continue;
            }
        }
        if (RunCode(*fast, *at, style)) {
            ++at;
            continue;
        }
        Unstage();
        Character(*at++);
    }
    Unstage();
}

void GlyphTextReader::NoteUnitState()
{
    const Group& group = groups_.back();
    const char32_t style = group.styleItem;
    unitReady_ = useMemos_ && group.fast != nullptr && tokenizer_.AtRest() && highSurrogate_ == 0 &&
                 marks_.empty() && InStyle(style);
    unitContext_ = unitReady_ ? std::uint64_t{group.fast->id} << 32 | style : 0;
    unitFiled_ = unitReady_ && memos_->replayed;
}

void GlyphTextReader::Repeated(const ReplayedUnit& unit, std::string& out)
{
    if (RepeatFiled(std::span(&unit, 1), out) == 0) ReadUnit(unit, out);
}

void GlyphTextReader::ReadUnit(const ReplayedUnit& unit, std::string& out)
{
    if (out_ != &out) {
        if (stagedLength_ != 0) Unstage();
        out_ = &out;
    }
    const std::string_view bytes = unit.Bytes();
    // A unit is filed when it starts with a plain glyph whose first code point is a letter and
    // holds only glyph codes and \par: no group, no other control.
    bool fileable = unitReady_ && !bytes.empty();
    if (fileable) {
        const FastFont& fast = *groups_.back().fast;
        const auto first = static_cast<std::uint8_t>(bytes[0]);
        fileable = fast.kind[first] == FastFont::kPlain && IsTibetanLetter(fast.cp[first][0]);
        for (std::size_t i = 0; fileable && i < bytes.size(); ++i) {
            if (bytes[i] == '{' || bytes[i] == '}') fileable = false;
            if (bytes[i] != '\\') continue;
            fileable = bytes.substr(i, 5) == "\\par ";
            i += 4;
        }
    }
    if (!fileable) {
        Feed(bytes, *out_);
        return;
    }
    const std::uint64_t context = unitContext_;
    // What its first glyph writes of what is held.
    std::string_view released;
    if (lineEndHeld_)
        released = styled_ ? std::string_view(&kLineEndByte, 1) : "\n";
    else
        released = std::string_view(FastFont::kReleased, FastFont::ReleasedLength(held_));
    if (stagedLength_ != 0) Unstage();
    const std::size_t before = out_->size();
    Feed(bytes, *out_);
    const std::string_view text = std::string_view(*out_).substr(before);
    if (!unitReady_ || unitContext_ != context || !text.starts_with(released) ||
        text.size() - released.size() > Memos::Replayed::kText)
        return;
    if (!memos_->replayed) {
        memos_->replayed = ZeroTable<Memos::Replayed>(Memos::kReplayedSlots);
        unitFiled_ = unitReady_;
    }
    Memos::Replayed& memo = memos_->replayed[Memos::ReplayedSlot(unit.id)];
    memo = Memos::Replayed{};
    memo.context = context;
    std::memcpy(memo.bytes.data(), bytes.data(), bytes.size());
    memo.length = static_cast<std::uint8_t>(bytes.size());
    memo.textLength = static_cast<std::uint8_t>(text.size() - released.size());
    std::memcpy(memo.text.data(), text.data() + released.size(), memo.textLength);
    const bool endsLine = bytes.find('\\') != std::string_view::npos;
    memo.after = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(held_) | (lineEndHeld_ ? Memos::Replayed::kLineEndHeld : 0) |
        (lineHasText_ ? Memos::Replayed::kLineHasText : 0) |
        (endsLine ? Memos::Replayed::kEndsLine : 0) |
        (lastLineHadText_ ? Memos::Replayed::kLastLineHadText : 0));
    memo.lastLetter = static_cast<char16_t>(lastLetter_);
    memo.heldAfter = static_cast<char16_t>(heldAfter_);
}

}  // namespace acip
