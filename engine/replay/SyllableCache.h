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
// state and last glyph it left. The table has a fixed number of slots: a new entry takes the
// place of the one its slot held, so memory stays the same whatever the input.

#include <algorithm>
#include <array>
#include <bit>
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

    // Where a unit that starts at a letter ends: its span's length, and the offset of its
    // look-ahead byte, the one its last rule reads and leaves to the driver (the byte after the
    // delimiters, or the delimiter that ends the syllable). length 0: no unit fits. A unit's
    // delimiters end where its span holds kMaxSpan bytes.
    static_assert(sizeof(Entry) == 32);

    struct Span {
        std::size_t length = 0;
        std::size_t lookAhead = 0;
    };
    // The unit that starts at bytes (kMaxSpan + 1 bytes readable). Without a branch on the
    // bytes, whose run lengths no predictor guesses.
    static Span SpanAt(const std::uint8_t* bytes)
    {
        std::uint32_t letters = 1, written = 0;
        for (std::size_t i = 1; i <= kMaxSpan; ++i) {
            const std::uint32_t kind = kKinds[bytes[i]];
            letters |= (kind & kLetter) << i;
            written |= (kind >> 1) << i;
        }
        const auto run = static_cast<std::size_t>(std::countr_one(letters));
        if (run >= kMaxSpan) return {};
        // A run of delimiters is cut where the span is full: the rest follow on their own.
        const auto after =
            std::min(static_cast<std::size_t>(std::countr_one(written >> run)), kMaxSpan - run);
        return after == 0 ? Span{run + 1, run} : Span{run + after, run + after};
    }

    // The key of the byte after a span, for an entry that depends on it: a delimiter stands for
    // itself, every letter for all letters (no rule of a unit tells letters apart there).
    static std::uint8_t FollowKey(std::uint8_t byte, bool delimiter)
    {
        return delimiter ? byte : 0;
    }

    SyllableCache() : slots_(kSlots) {}

    // The state a unit starts in, as one number: the font state (3, 42, 44 or 46), the type
    // size, bold, and the last glyph.
    static std::uint16_t State(int font, bool small, bool bold, std::uint8_t lastChar)
    {
        const unsigned fontCode = font == 3 ? 0 : font == 44 ? 2 : font == 46 ? 3 : 1;
        return static_cast<std::uint16_t>(fontCode | unsigned{small} << 2 | unsigned{bold} << 3 |
                                          unsigned{lastChar} << 4);
    }

    // The entry for the span of bytes (span bytes; kMaxSpan must be readable) in state, with
    // follow the key of the byte after it; null when there is none.
    const Entry* Find(const std::uint8_t* bytes, std::size_t span, std::uint16_t state,
                      std::uint8_t follow) const
    {
        const std::uint64_t key = Key(bytes, span);
        const Entry& entry = slots_[Slot(key, state)];
        if (entry.key != key || entry.state != state || entry.span != span) return nullptr;
        if (entry.follow != kAnyFollow && entry.follow != follow) return nullptr;
        return &entry;
    }

    // Starts loading the slot that Find will read for the span of bytes in state; its index.
    std::size_t Prefetch(const std::uint8_t* bytes, std::size_t span, std::uint16_t state) const
    {
        const std::size_t slot = Slot(Key(bytes, span), state);
        __builtin_prefetch(&slots_[slot]);
        return slot;
    }

    // Files what a unit wrote and left, in place of what its slot held. An output longer than
    // an entry holds is not filed.
    void Store(const std::uint8_t* bytes, std::size_t span, std::uint16_t state,
               std::uint8_t follow, std::uint8_t font, std::uint8_t lastChar,
               std::string_view output)
    {
        if (output.size() > kMaxOutput) return;
        const std::uint64_t key = Key(bytes, span);
        Entry& entry = slots_[Slot(key, state)];
        entry.key = key;
        entry.state = state;
        entry.span = static_cast<std::uint8_t>(span);
        entry.follow = follow;
        entry.font = font;
        entry.lastChar = lastChar;
        entry.outputLength = static_cast<std::uint8_t>(output.size());
        std::memcpy(entry.output, output.data(), output.size());
        std::memset(entry.output + output.size(), 0, kMaxOutput - output.size());
    }

    // The slot of an entry that Find gave.
    std::size_t SlotOf(const Entry* entry) const
    {
        return static_cast<std::size_t>(entry - slots_.Data());
    }

private:
    // What each byte is to a span, in one table: a letter (no delimiter), or a delimiter of
    // kUnitDelimiters.
    static constexpr std::uint32_t kLetter = 1, kUnitDelimiter = 2;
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

    static constexpr std::size_t kSlots = 32768;  // 1 MiB, a power of two

    static std::uint64_t Key(const std::uint8_t* bytes, std::size_t span)
    {
        std::uint8_t padded[kMaxSpan] = {};
        std::memcpy(padded, bytes, kMaxSpan);
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t key;
            std::memcpy(&key, padded, sizeof key);
            return span == 8 ? key : key & ((std::uint64_t{1} << (8 * span)) - 1);
        } else {
            std::memset(padded + span, 0, kMaxSpan - span);
            std::uint64_t key;
            std::memcpy(&key, padded, sizeof key);
            return key;
        }
    }
    static std::size_t Slot(std::uint64_t key, std::uint16_t state)
    {
        std::uint64_t hash = (key ^ std::uint64_t{state} << 40) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(hash >> (64 - std::countr_zero(kSlots)));  // top bits
    }

    // Zero bytes are empty slots (span 0), so that the pages of slots never used take no memory.
    ZeroTable<Entry> slots_;
};

}  // namespace acip
