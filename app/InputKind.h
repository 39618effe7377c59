#pragma once

// Whether an input looks like ACIP text, for the one warning that the programs give before they
// convert an input that does not: ACIP is 8-bit text, nearly all of it printable ASCII, so a
// compressed file, UTF-16, Unicode Tibetan or binary data is converted (nobody's bytes are
// refused) but almost surely not what the user meant to convert. Qt-free, for the command line
// and the window alike.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace acip {

// How many of an input's first bytes the check looks at.
inline constexpr std::size_t kInputKindBytes = 64 * 1024;

// What head, the first bytes of an input (up to kInputKindBytes of them), looks like when it
// looks like no ACIP text, said as the end of a sentence about the file: "it is a
// gzip-compressed file", "it holds NUL bytes", "most of its bytes are outside printable ASCII",
// "it is UTF-16 text", "it is UTF-8 text in Tibetan script" and the like. Nothing when it may be
// ACIP text; an empty head is.
std::optional<std::string> NotAcipText(std::string_view head);

// The warning about fileName, whose first bytes look like what: "FILE looks like no ACIP text:
// it is a gzip-compressed file".
std::string NotAcipWarning(const std::string& fileName, const std::string& what);

}  // namespace acip
