#pragma once

// Line and column of input offsets, for the warnings about clusters that no table knows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileStream.h"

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

// Reads the input once from its start while the offsets asked for grow, as the converter
// reports them; an offset before the last one starts the count again. Lines end where the
// converter ends them, at CR LF, a lone CR or a lone LF; columns count bytes from 1. Only a
// regular file can be read again: of a pipe or device, whose bytes the conversion has taken,
// no position is known.
class LineLocator {
public:
    // The input is the file at path, opened when a position is first asked for.
    explicit LineLocator(std::string path) : path_(std::move(path)) {}
    // The input is text held in memory, which outlives the locator.
    struct InMemory {
        std::string_view text;
    };
    explicit LineLocator(InMemory input) : text_(input.text) {}

    struct Position {
        bool known = true;  // false: the file can't be read again
        std::int64_t line = 1;
        std::int64_t column = 1;
    };
    Position Locate(std::int64_t offset);

private:
    // The next byte of the input after the offset_ counted so far; false at its end.
    bool Next(std::uint8_t& byte);

    std::string path_;
    std::unique_ptr<FileStream> file_;      // open while the file is counted
    std::optional<std::string_view> text_;  // the input, when it is in memory
    std::int64_t offset_ = 0;               // bytes of the input counted so far
    std::int64_t line_ = 1;
    std::int64_t lineStart_ = 0;  // offset of the first byte of line_
    bool afterCr_ = false;        // the byte counted last is a CR
    bool readable_ = true;        // the file is a regular one, which can be read again
};

}  // namespace acip::cli
