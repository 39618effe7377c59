#pragma once

// Syllables converted before, and what converting them wrote: real text repeats a few thousand
// syllables over and over, and a syllable converted in the same state writes the same bytes and
// leaves the same state, so the converter writes them again from here instead of running the
// rules once more.
//
// An entry stands for one unit of conversion: a syllable's letters and the delimiter after them
// (its span), and, when that delimiter is a space, the space rule too. It is filed under the
// span's bytes and the state the unit started in (font state, type size, bold, last glyph), and,
// when the unit's output depended on the byte after the span, under that byte's class. It holds
// the bytes the unit wrote, the font state and last glyph it left, and how far it moved the
// input. The table has a fixed number of slots: a new entry takes the place of the one its slot
// held, so memory stays the same whatever the input.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/ByteSets.h"

namespace acip {

class SyllableCache {
public:
    // Letters and the delimiter after them: one word holds them. Real text has longer spans
    // once in a thousand syllables; they go through the rules each time.
    static constexpr std::size_t kMaxSpan = 8;
    static constexpr std::size_t kMaxOutput = 46;  // bytes an entry can hold
    // An entry whose output does not depend on the byte after its span.
    static constexpr std::uint8_t kAnyFollow = 0xFF;

    // One slot: a cache line.
    struct alignas(64) Entry {
        std::uint64_t key = 0;  // the span's bytes, zero-padded
        std::uint32_t state = 0;
        std::uint8_t span = 0;  // 0: an empty slot
        std::uint8_t follow = kAnyFollow;
        std::uint8_t consumed = 0;  // the input moves from the span's first byte this far
        std::uint8_t font = 0;      // font state after the unit
        std::uint8_t lastChar = 0;  // last glyph written after the unit
        std::uint8_t outputLength = 0;
        char output[kMaxOutput] = {};

        std::string_view Output() const { return {output, outputLength}; }
    };

    SyllableCache() : slots_(new Entry[kSlots]) {}

    // The length of the span that starts at bytes (kMaxSpan bytes readable): its letters up to
    // the first delimiter after the first byte, and that delimiter; 0 when there is none in
    // reach. Without a branch on the bytes, whose run lengths no predictor guesses.
    static std::size_t SpanAt(const std::uint8_t* bytes, const ByteSet& delimiters)
    {
        std::uint32_t ends = 0;
        for (std::size_t i = 1; i < kMaxSpan; ++i)
            ends |= std::uint32_t{delimiters.Contains(bytes[i])} << i;
        return ends == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(ends)) + 1;
    }

    // The state a unit starts in, as one number.
    static std::uint32_t State(int font, bool small, bool bold, std::uint8_t lastChar)
    {
        return static_cast<std::uint32_t>(font) | std::uint32_t{small} << 8 |
               std::uint32_t{bold} << 9 | std::uint32_t{lastChar} << 16;
    }

    // What the byte after a span is, for the rules that look at it: a letter, a hyphen (the G
    // look-ahead), an opening square bracket or another delimiter (the extra space after a final
    // G).
    static std::uint8_t FollowClass(std::uint8_t byte, bool delimiter)
    {
        if (!delimiter) return 0;
        return byte == '-' ? 1 : byte == '[' ? 2 : 3;
    }

    // The entry for the span of bytes (span bytes; kMaxSpan must be readable) in state, with
    // follow the class of the byte after it; null when there is none.
    const Entry* Find(const std::uint8_t* bytes, std::size_t span, std::uint32_t state,
                      std::uint8_t follow) const
    {
        const std::uint64_t key = Key(bytes, span);
        const Entry& entry = slots_[Slot(key, state)];
        if (entry.key != key || entry.state != state || entry.span != span) return nullptr;
        if (entry.follow != kAnyFollow && entry.follow != follow) return nullptr;
        return &entry;
    }

    // Files what a unit wrote and left, in place of what its slot held. An output longer than
    // an entry holds is not filed.
    void Store(const std::uint8_t* bytes, std::size_t span, std::uint32_t state,
               std::uint8_t follow, std::uint8_t consumed, std::uint8_t font, std::uint8_t lastChar,
               std::string_view output)
    {
        if (output.size() > kMaxOutput) return;
        const std::uint64_t key = Key(bytes, span);
        Entry& entry = slots_[Slot(key, state)];
        entry.key = key;
        entry.state = state;
        entry.span = static_cast<std::uint8_t>(span);
        entry.follow = follow;
        entry.consumed = consumed;
        entry.font = font;
        entry.lastChar = lastChar;
        entry.outputLength = static_cast<std::uint8_t>(output.size());
        std::memcpy(entry.output, output.data(), output.size());
    }

private:
    static constexpr std::size_t kSlots = 8192;  // 512 KiB, a power of two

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
    static std::size_t Slot(std::uint64_t key, std::uint32_t state)
    {
        std::uint64_t hash = (key ^ std::uint64_t{state} << 40) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(hash >> (64 - std::countr_zero(kSlots)));  // top bits
    }

    std::unique_ptr<Entry[]> slots_;
};

}  // namespace acip
