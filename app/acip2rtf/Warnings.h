#pragma once

// Line and column of input offsets, for the warnings about clusters that no table knows.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace acip::cli {

// A cluster as a warning shows it: whole when it has up to kShownBytes bytes; a longer one as
// its first kShownBytes bytes, "..." and its length, e.g. "KKK... (100000000 bytes)". cluster
// holds at least the bytes shown, length is the cluster's own length. Bytes that a terminal
// would take as controls (C0 and C1 controls, DEL, bytes of no UTF-8 character) are shown as
// \xNN and a backslash as \\, so that a warning can't reset or recolour the terminal; UTF-8
// characters such as Tibetan ones are shown as they are.
inline constexpr std::size_t kShownBytes = 64;
std::string ShownCluster(std::string_view cluster, std::int64_t length);
// bytes with the escapes of ShownCluster.
std::string Escaped(std::string_view bytes);

// Where input offsets stand, as the converter reports them (in order, never going back): the
// line and column. Lines end where the converter ends them, at CR LF, a lone CR or a lone LF;
// columns count bytes from 1. The lines are counted from the input's bytes as the conversion
// reads them (Feed, from ConvertHooks::inputRead), so that no input is read twice and a pipe's
// warnings have lines too; or from text held in memory, where an offset before the last one
// starts the count again.
class LineLocator {
public:
    // The input comes through Feed.
    LineLocator() = default;
    // The input is text held in memory, which outlives the locator.
    struct InMemory {
        std::string_view text;
    };
    explicit LineLocator(InMemory input) : text_(input.text) {}

    // The next bytes of the input, in order: those of every offset asked for come before it.
    void Feed(std::string_view bytes);

    struct Position {
        std::int64_t line = 1;
        std::int64_t column = 1;
    };
    Position Locate(std::int64_t offset);

    // The line ends kept after the place counted up to: those of the last bytes fed, which an
    // offset reported late may still lie before (the converter reports a cluster a byte or so
    // after its end, and a pipe is fed a buffer ahead of it).
    static constexpr std::int64_t kWindow = 64 * 1024;

private:
    // Counts the line ends that start a line at or before offset.
    void CountUpTo(std::int64_t offset);

    struct LineStart {
        std::int64_t offset;  // of the line's first byte
        bool newLine;         // false: the LF of a CR LF pair, which moves the start alone
    };
    std::deque<LineStart> starts_;          // fed, not counted yet
    std::optional<std::string_view> text_;  // the input, when it is in memory
    std::int64_t fed_ = 0;                  // bytes of the input fed so far
    bool afterCr_ = false;                  // the byte fed last is a CR
    std::int64_t line_ = 1;
    std::int64_t lineStart_ = 0;  // offset of the first byte of line_
};

}  // namespace acip::cli
