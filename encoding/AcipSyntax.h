#pragma once

// The bytes that shape ACIP text for the converter, for every part that reads or writes it:
// the converter itself, and the spelling of Unicode text in ACIP (translit/). Constant byte
// sets, written as zero-terminated byte strings and tested through a 256-entry table so that a
// test costs one load.

#include <array>
#include <cstdint>

namespace acip {

class ByteSet {
public:
    // The members are the bytes of members before its terminator; the zero byte never is one.
    constexpr explicit ByteSet(const char* members)
    {
        for (; *members != '\0'; ++members) bits_[static_cast<std::uint8_t>(*members)] = true;
    }
    constexpr bool Contains(std::uint8_t byte) const { return bits_[byte]; }

private:
    std::array<bool, 256> bits_{};
};

constexpr bool IsInSet(const ByteSet& set, std::uint8_t byte)
{
    return set.Contains(byte);
}

// Bytes that end a syllable (37): a cluster is a run of the others.
inline constexpr ByteSet kDelimiters(" \x1a\r\n*`\\^:,\xb4#()<>;/{}_[]@?-0123456789.");
// Bytes before a space or line end after which no syllable mark is written (26).
inline constexpr ByteSet kContinuation(" \r\n*:,`\xb4#;/]?)>.0123456789");

}  // namespace acip
