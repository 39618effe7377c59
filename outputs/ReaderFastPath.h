#pragma once

// The glyph text reader's fast paths and memos, for the reader's own files and the sink that
// drives it (TextOutputs): what each code of a glyph font is to the fast path, the two memos
// (units of glyph codes, and the units that a conversion replays from its syllable cache), and
// the reading of a replayed unit, inline where it is called once a unit. Each memo is a fixed
// table of slots, so memory stays the same whatever the document; a new entry takes the place of
// its slot's.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "outputs/GlyphTextReader.h"
#include "platform/ZeroTable.h"

namespace acip {

// What each code of a glyph font is to the fast path of Run: a glyph of up to three code
// points that only need writing (kPlain), a mark of one code point (kMark), the tsheg (kTsheg),
// or anything else (kOther), which goes the general way.
struct GlyphTextReader::FastFont {
    enum : std::uint8_t { kOther, kPlain, kMark, kTsheg };
    const GlyphEncoding::FontGlyphs* glyphs = nullptr;
    std::uint16_t id = 0;  // 1 for the first font met, and so on
    std::array<std::uint8_t, 256> kind{};
    std::array<std::uint8_t, 256> glyph{};          // 1 for kPlain and kMark, 0 for the others
    std::array<std::uint8_t, 256> count{};          // code points of a kPlain glyph
    std::array<std::array<char32_t, 3>, 256> cp{};  // its code points, or the mark's

    // The UTF-8 of the tsheg and a space: what releasing a held tsheg (3 bytes) or a held tsheg
    // and space (4) writes before the next glyph. The fast paths copy all four bytes and keep as
    // many as ReleasedLength says.
    static constexpr char kReleased[] = "\xE0\xBC\x8B ";
    static std::size_t ReleasedLength(Held held)
    {
        // By a table of four bytes in one word, as the fast paths ask once a unit: None, Tsheg,
        // TshegSpace (and Space, which they never meet). A table in memory would be stored on
        // the stack at every call, and the load from it wait for that store.
        static_assert(static_cast<int>(Held::None) == 0 && static_cast<int>(Held::Tsheg) == 1 &&
                      static_cast<int>(Held::TshegSpace) == 2);
        constexpr std::uint32_t kLengths = 0x04040300;  // 0, 3, 4, 4 from the lowest byte
        return kLengths >> (8 * (static_cast<std::uint8_t>(held) & 3)) & 0xFF;
    }
};

struct GlyphTextReader::Memos {
    // A unit of glyph codes seen before and what it gave: a plain glyph whose first code point
    // is a letter, the plain glyphs and marks after it, and the run of other codes after them up
    // to the next plain glyph (a tsheg, a space, a shad ...), read in the common state of Run.
    // Read from such a state its text is the same whatever came before, but for a held tsheg
    // (and space) that its first glyph releases; so is the state it leaves: what is held, the
    // last letter.
    struct alignas(64) Unit {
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
    static_assert(sizeof(Unit) == 64);
    static constexpr std::size_t kUnitSlots = 16384;  // 1 MiB, a power of two

    // A replayed unit read before and what it gave, read in the state that unitReady_ tells and
    // that unitContext_ names. Such a unit begins with a plain glyph whose first code point is a
    // letter and holds nothing but glyph codes and \par: its first glyph writes what was held (a
    // line end, a tsheg, a tsheg and a space) as it always does, and leaves the same state
    // whatever came before; the text after that, and the state that the unit leaves, are filed.
    struct alignas(64) Replayed {
        static constexpr std::size_t kText = 32;
        // What a unit leaves, besides Held in the lowest two bits.
        static constexpr std::uint8_t kLineEndHeld = 4, kLineHasText = 8;
        // It holds a \par, and what the line it ended had.
        static constexpr std::uint8_t kEndsLine = 16, kLastLineHadText = 32;
        std::uint64_t context = 0;  // unitContext_ it was read in; 0: an empty slot
        std::array<char, ReplayedUnit::kMaxBytes> bytes{};  // the unit's, zero-padded
        std::uint8_t length = 0;
        std::uint8_t textLength = 0;
        std::uint8_t after = 0;
        char16_t lastLetter = 0;
        char16_t heldAfter = 0;
        std::array<char, kText> text{};  // after what its first glyph writes of what was held
    };
    static_assert(sizeof(Replayed) == 64);
    static constexpr std::size_t kReplayedSlots = ReplayedUnit::kIds;  // 4 MiB: one for each id

    static std::size_t UnitSlot(std::uint64_t key, std::uint16_t font)
    {
        return ((key ^ font) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(kUnitSlots));
    }
    static std::size_t ReplayedSlot(std::uint32_t id) { return id & (kReplayedSlots - 1); }

    ZeroTable<Unit> units;         // made when first needed
    ZeroTable<Replayed> replayed;  // made when first needed
};

struct GlyphTextReader::Memory {
    // One for each glyph font met, whose id is its place here and one: the same in every reader
    // that uses this memory, so that what one filed under it the next finds.
    std::vector<std::unique_ptr<FastFont>> fonts;
    // The memos of text (Output::Text) and of styled text (Output::Styled): a unit's text holds
    // its line ends as the kind of output writes them.
    Memos memos[2];
};

inline std::size_t GlyphTextReader::RepeatFiled(std::span<const ReplayedUnit> units,
                                                const std::string& out)
{
    if (!unitFiled_ || out_ != &out || units.empty()) return 0;
    Memos::Replayed* const table = memos_->replayed.Data();
    // The memos of all of them on their way at once, and of the unit likely to come after.
    for (const ReplayedUnit& unit : units) __builtin_prefetch(&table[Memos::ReplayedSlot(unit.id)]);
    if (units.back().next != ReplayedUnit::kNone)
        __builtin_prefetch(&table[Memos::ReplayedSlot(units.back().next)]);
    // The reader's state in registers while the units go out: what the last unit left, as its
    // memo files it (what is held, the line), and the memo, whose last letters are read once
    // at the end. Few enough values that none is kept on the stack, where a flag stored as a
    // byte and loaded as a word waits for the store.
    using Replayed = Memos::Replayed;
    std::uint8_t after = static_cast<std::uint8_t>(held_) |
                         (lineEndHeld_ ? Replayed::kLineEndHeld : 0) |
                         (lineHasText_ ? Replayed::kLineHasText : 0);
    bool lastLineHadText = lastLineHadText_;
    const Replayed* last = nullptr;
    const char lineEnd = styled_ ? kLineEndByte : '\n';
    const std::uint64_t context = unitContext_;
    // The staged text too: its end in a register, the room for one more unit tested against
    // a limit.
    char* const staged = staged_.data();
    char* const limit = staged + staged_.size() - (4 + Replayed::kText);
    char* to = staged + stagedLength_;
    std::size_t filed = 0;
    for (; filed < units.size(); ++filed) {
        const ReplayedUnit& unit = units[filed];
        const Replayed& memo = table[Memos::ReplayedSlot(unit.id)];
        if (memo.context != context || memo.length != unit.length ||
            std::memcmp(memo.bytes.data(), unit.bytes, ReplayedUnit::kMaxBytes) != 0)
            break;
        if (to > limit) {
            stagedLength_ = static_cast<std::size_t>(to - staged);
            Unstage();
            to = staged;
        }
        // What is held goes out first, as the unit's first glyph writes it: a line end, or a
        // tsheg (and a space). Whole blocks copied, the lengths saying how much of them stays.
        if ((after & Replayed::kLineEndHeld) != 0) {
            *to++ = lineEnd;
        } else {
            std::memcpy(to, FastFont::kReleased, 4);
            to += FastFont::ReleasedLength(static_cast<Held>(after & 3));
        }
        std::memcpy(to, memo.text.data(), Replayed::kText);
        to += memo.textLength;
        after = memo.after;
        if ((after & Replayed::kEndsLine) != 0)
            lastLineHadText = (after & Replayed::kLastLineHadText) != 0;
        last = &memo;
    }
    stagedLength_ = static_cast<std::size_t>(to - staged);
    if (last != nullptr) {
        held_ = static_cast<Held>(after & 3);
        lineEndHeld_ = (after & Replayed::kLineEndHeld) != 0;
        lineHasText_ = (after & Replayed::kLineHasText) != 0;
        lastLineHadText_ = lastLineHadText;
        lastLetter_ = last->lastLetter;
        heldAfter_ = last->heldAfter;
        heldStyle_ = heldSpaceStyle_ = static_cast<char32_t>(unitContext_);
    }
    return filed;
}

}  // namespace acip
