#pragma once

// Syllables converted before, and what converting them wrote: real text repeats a few thousand
// syllables over and over, and a syllable converted in the same state writes the same bytes and
// leaves the same state, so the converter writes them again from here instead of running the
// rules once more.
//
// An entry stands for one unit of conversion: a syllable's letters and the delimiters after
// them that only write (spaces, shads, line ends and the other punctuation of kUnitDelimiters),
// with their rules; its span is those bytes, or the letters and the one delimiter after them
// that ends the syllable when no such delimiter follows. It is filed under the span's bytes and
// the state the unit started in (font state, type size, bold, and the last glyph when that can
// matter), and, when the unit's output depended on the byte after its span, under that byte (a
// delimiter) or the fact that it is a letter. It holds the bytes the unit wrote and the font
// state and last glyph it left. The table has a fixed number of slots, two in each set that a
// unit's key and state choose (one cache line): a new entry takes an empty slot of its set, or
// the place of one of the two, so that two units that meet in one set both stay, and memory
// stays the same whatever the input.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/ByteSets.h"
#include "platform/ZeroTable.h"

namespace acip {

class SyllableCache {
public:
    // Bytes of a span: one word holds them. Real text has longer ones once in a few hundred
    // units; they go through the rules each time.
    static constexpr std::size_t kMaxSpan = 8;
    // Bytes an entry can hold: real units write a few glyphs and a tsheg or a paragraph mark,
    // 10 bytes or fewer 99 times in 100; a unit that switches fonts writes more and is not
    // filed.
    static constexpr std::size_t kMaxOutput = 17;
    // The follow key of an entry whose output does not depend on the byte after its span (no
    // delimiter has this value).
    static constexpr std::uint8_t kAnyFollow = 0xFF;

    // One slot: half a cache line.
    struct alignas(32) Entry {
        std::uint64_t key = 0;  // the span's bytes, zero-padded
        std::uint16_t state = 0;
        std::uint8_t span = 0;  // 0: an empty slot
        std::uint8_t follow = kAnyFollow;
        std::uint8_t font = 0;      // font state after the unit
        std::uint8_t lastChar = 0;  // last glyph written after the unit
        std::uint8_t outputLength = 0;
        char output[kMaxOutput] = {};  // zero bytes after outputLength
    };

    static_assert(sizeof(Entry) == 32);

    // Where a unit that starts at a letter ends: its span's length, and the offset of its
    // look-ahead byte, the one its last rule reads and leaves to the driver (the byte after the
    // delimiters, or the delimiter that ends the syllable). length 0: no unit fits. A unit's
    // delimiters end where its span holds kMaxSpan bytes.
    struct Span {
        std::size_t length = 0;
        std::size_t lookAhead = 0;
    };
    // The unit that starts at bytes (kMaxSpan + 1 bytes readable). Without a branch on the
    // bytes, whose run lengths no predictor guesses.
    static Span SpanAt(const std::uint8_t* bytes)
    {
        std::uint32_t letters = 0, written = 0;
        for (std::size_t i = 0; i < kMaxSpan; ++i) {
            const std::uint32_t kind = kKinds[bytes[i + 1]];
            letters |= (kind & kLetter) << i;
            written |= (kind >> 1) << i;
        }
        const std::uint32_t run = RunAfterFirst(letters);
        if (run + 1 >= kMaxSpan) return {};
        const std::uint32_t after = DelimitersAfter(written, run);
        return {run + 1 + std::max(after, 1u), run + 1 + after};
    }

    // The key of the byte after a span, for an entry that depends on it: a delimiter stands for
    // itself, every letter for all letters (no rule of a unit tells letters apart there).
    static std::uint8_t FollowKey(std::uint8_t byte, bool delimiter)
    {
        return delimiter ? byte : 0;
    }

    // A unit planned from the bytes alone, before its entry is looked at: its span, where its
    // look-ahead byte is, its key, the follow key of the byte after it, and the set of its
    // entry in the state it was planned in.
    struct Planned {
        std::uint64_t key = 0;
        std::uint32_t set = 0;
        std::uint8_t span = 0;
        std::uint8_t follow = 0;  // beside span: the two are one load of Find
        std::uint8_t lookAhead = 0;
    };
    static constexpr std::size_t kMaxPlanned = 32;
    // Plans the units that follow one another from bytes (window bytes readable there), as a
    // replay would take them in state: each starts at a letter, with kMaxSpan + 2 bytes of the
    // window from its start, up to the first unit whose look-ahead byte is a delimiter; at most
    // kMaxPlanned. Starts loading the set of each, so that they come in side by side. Returns
    // how many there are. The kinds of the bytes are told by SSSE3's byte shuffles, 16 bytes
    // at once, where the processor has them (shuffles), else by a table, a byte at a time; the
    // plans are the same.
    std::size_t Plan(const std::uint8_t* bytes, std::size_t window, std::uint16_t state,
                     Planned* units, bool shuffles = HasShuffles()) const;
    static bool HasShuffles();

private:
    // Two entries: one cache line.
    struct alignas(64) Set {
        Entry ways[2];
    };

public:
    // The entries as a replay reads them, for a loop that keeps the table in a register.
    class Entries {
    public:
        // The entry for a planned unit in state (the unit was planned in plannedState); null
        // when there is none.
        const Entry* Find(const Planned& unit, std::uint16_t state,
                          std::uint16_t plannedState) const
        {
            const Set& set = sets_[state == plannedState ? unit.set : SetOf(unit.key, state)];
            const std::uint32_t expected = TagOf(unit, state);
            for (const Entry& entry : set.ways)
                if (entry.key == unit.key && Matches(TagOf(entry), expected)) return &entry;
            return nullptr;
        }
        // Starts loading the set that Find will read for the key of a span in state; its index.
        std::uint32_t Prefetch(std::uint64_t key, std::uint16_t state) const
        {
            const std::size_t set = SetOf(key, state);
            __builtin_prefetch(&sets_[set]);
            return static_cast<std::uint32_t>(set);
        }
        // The slot of an entry that Find gave: a number below kSlots that stands for it while
        // it is there.
        std::uint32_t SlotOf(const Entry* entry) const
        {
            return static_cast<std::uint32_t>(entry - sets_->ways);
        }

    private:
        friend class SyllableCache;
        explicit Entries(const Set* sets) : sets_(sets) {}
        const Set* sets_;
    };
    Entries Table() const { return Entries(sets_.Data()); }

    SyllableCache() : sets_(kSets) {}

    // The state a unit starts in, as one number: the font state (3, 42, 44 or 46), the type
    // size, bold, and the last glyph.
    static std::uint16_t State(int font, bool small, bool bold, std::uint8_t lastChar)
    {
        const unsigned fontCode = font == 3 ? 0 : font == 44 ? 2 : font == 46 ? 3 : 1;
        return static_cast<std::uint16_t>(fontCode | unsigned{small} << 2 | unsigned{bold} << 3 |
                                          unsigned{lastChar} << 4);
    }

    // The key of the span of bytes: its bytes, zero-padded (kMaxSpan readable).
    static std::uint64_t Key(const std::uint8_t* bytes, std::size_t span)
    {
        std::uint64_t key = 0;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&key, bytes, sizeof key);
        else
            for (std::size_t i = 0; i < kMaxSpan; ++i) key |= std::uint64_t{bytes[i]} << (8 * i);
        return key & kSpanMasks[span];
    }
    // Files what a unit wrote and left in its set: over an entry for the same unit, or in an
    // empty slot, or in place of one of the two, by turns. An output longer than an
    // entry holds is not filed.
    void Store(const std::uint8_t* bytes, std::size_t span, std::uint16_t state,
               std::uint8_t follow, std::uint8_t font, std::uint8_t lastChar,
               std::string_view output)
    {
        if (output.size() > kMaxOutput) return;
        const std::uint64_t key = Key(bytes, span);
        Set& set = sets_[SetOf(key, state)];
        const std::uint32_t tag = Tag(state, static_cast<std::uint8_t>(span), follow);
        const auto same = [&](const Entry& e) { return e.key == key && TagOf(e) == tag; };
        Entry* entry = same(set.ways[0])       ? &set.ways[0]
                       : same(set.ways[1])     ? &set.ways[1]
                       : set.ways[0].span == 0 ? &set.ways[0]
                       : set.ways[1].span == 0 ? &set.ways[1]
                                               : &set.ways[++stores_ & 1];
        entry->key = key;
        entry->state = state;
        entry->span = static_cast<std::uint8_t>(span);
        entry->follow = follow;
        entry->font = font;
        entry->lastChar = lastChar;
        entry->outputLength = static_cast<std::uint8_t>(output.size());
        std::memcpy(entry->output, output.data(), output.size());
        std::memset(entry->output + output.size(), 0, kMaxOutput - output.size());
    }

    static constexpr std::size_t kSlots = 65536;  // 2 MiB, a power of two
    static constexpr std::size_t kSets = kSlots / 2;

private:
    // What each byte is to a span, in one table: a letter (no delimiter), or a delimiter of
    // kUnitDelimiters.
    static constexpr std::uint8_t kLetter = 1, kUnitDelimiter = 2;
    static constexpr std::array<std::uint8_t, 256> kKinds = [] {
        std::array<std::uint8_t, 256> kinds{};
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            kinds[b] =
                static_cast<std::uint8_t>((IsInSet(kDelimiters, byte) ? 0 : kLetter) |
                                          (IsInSet(kUnitDelimiters, byte) ? kUnitDelimiter : 0));
        }
        return kinds;
    }();

public:
    // A span by the kinds of the bytes after its first, bit i for the byte i + 1 (kMaxSpan of
    // them at least): letters, no delimiters; and delimiters of kUnitDelimiters. The letters
    // after the first, and the delimiters of the unit after the letters (of the run of them
    // that follows, cut where the span is full): the span is the letters and those delimiters,
    // or the letters and the delimiter after them when there are none, and no unit fits when
    // the letters fill the span.
    static std::uint32_t RunAfterFirst(std::uint32_t letters)
    {
        return static_cast<std::uint32_t>(std::countr_one(letters));
    }
    static std::uint32_t DelimitersAfter(std::uint32_t written, std::uint32_t run)
    {
        return std::min(static_cast<std::uint32_t>(std::countr_one(written >> run)),
                        static_cast<std::uint32_t>(kMaxSpan) - 1 - run);
    }

private:
    // The masks that keep the first n bytes of a key.
    static constexpr std::array<std::uint64_t, kMaxSpan + 1> kSpanMasks = [] {
        std::array<std::uint64_t, kMaxSpan + 1> masks{};
        for (std::size_t n = 1; n <= kMaxSpan; ++n) masks[n] = masks[n - 1] << 8 | 0xFF;
        return masks;
    }();

    // An entry's state, span and follow key, as one number, and whether an entry's matches what
    // a unit looks for: the same, or the same with any follow.
    static std::uint32_t Tag(std::uint16_t state, std::uint8_t span, std::uint8_t follow)
    {
        return state | std::uint32_t{span} << 16 | std::uint32_t{follow} << 24;
    }
    static std::uint32_t TagOf(const Entry& entry)
    {
        if constexpr (std::endian::native == std::endian::little) {
            // The three fields side by side: one load.
            static_assert(offsetof(Entry, span) == offsetof(Entry, state) + 2 &&
                          offsetof(Entry, follow) == offsetof(Entry, state) + 3);
            std::uint32_t tag;
            std::memcpy(&tag, &entry.state, sizeof tag);
            return tag;
        } else {
            return Tag(entry.state, entry.span, entry.follow);
        }
    }
    static std::uint32_t TagOf(const Planned& unit, std::uint16_t state)
    {
        if constexpr (std::endian::native == std::endian::little) {
            // Span and follow key side by side: one load.
            static_assert(offsetof(Planned, follow) == offsetof(Planned, span) + 1);
            std::uint16_t spanAndFollow;
            std::memcpy(&spanAndFollow, &unit.span, sizeof spanAndFollow);
            return state | std::uint32_t{spanAndFollow} << 16;
        } else {
            return Tag(state, unit.span, unit.follow);
        }
    }
    static bool Matches(std::uint32_t tag, std::uint32_t expected)
    {
        return tag == expected || tag == (expected | std::uint32_t{kAnyFollow} << 24);
    }

    static std::size_t SetOf(std::uint64_t key, std::uint16_t state)
    {
        std::uint64_t hash = (key ^ std::uint64_t{state} << 40) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(hash >> (64 - std::countr_zero(kSets)));  // top bits
    }

    // Zero bytes are empty slots (span 0), so that the pages of sets never used take no memory.
    ZeroTable<Set> sets_;
    std::uint32_t stores_ = 0;  // which of a full set's two a new entry takes, by turns
};

}  // namespace acip
