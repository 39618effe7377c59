#pragma once

// Transliteration of Tibetan between EWTS (THL's Extended Wylie), Unicode (UTF-8) and ACIP.
//
// Each converter streams: Feed hands it the next bytes of the input, in chunks of any size, and
// appends to out what they complete; Finish ends the input and appends the rest. Between chunks
// it holds only the syllable not yet finished (a syllable longer than kMaxSyllableBytes is cut
// there, with a warning), so that memory stays bounded whatever the size of the input or of a
// line. A converter is for one input; make another for the next.
//
// - EwtsToUnicode: EWTS as THL defines it; writes decomposed Unicode (as NFD: U+0F42 U+0FB7 for
//   "gh", U+0F71 U+0F72 for "I", marks in canonical order).
// - UnicodeToEwts: Unicode Tibetan, NFC or NFD, with or without a byte order mark; writes EWTS as
//   the peer converters do (native syllables run together, "+" in other stacks, "." where a
//   prefix would read as a stack).
// - UnicodeToAcip: Unicode Tibetan; writes ACIP that the ACIP converter reads back to the same
//   Unicode: native stacks run together, others joined by "+", Latin text in braces.
//
// The warning sink, when set, gets the byte offset in the input where a problem starts and a
// short description: an EWTS syllable that is not well formed, a character that is neither
// Tibetan nor Latin, invalid UTF-8, a stack or sign that ACIP cannot spell. Nothing is dropped:
// what cannot be converted is written as an escape or as Latin text. Input that is UTF-16 rather
// than UTF-8 throws EncodingError from Feed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace acip::translit {

using WarningSink = std::function<void(std::uint64_t offset, std::string_view what)>;

// The input is in an encoding that the converters do not read (UTF-16).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxSyllableBytes = 4096;

class EwtsToUnicode {
public:
    explicit EwtsToUnicode(WarningSink warn = {});
    ~EwtsToUnicode();
    void Feed(std::string_view chunk, std::string& out);
    void Finish(std::string& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class UnicodeToEwts {
public:
    explicit UnicodeToEwts(WarningSink warn = {});
    ~UnicodeToEwts();
    void Feed(std::string_view chunk, std::string& out);
    void Finish(std::string& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class UnicodeToAcip {
public:
    explicit UnicodeToAcip(WarningSink warn = {});
    ~UnicodeToAcip();
    void Feed(std::string_view chunk, std::string& out);
    void Finish(std::string& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// EWTS into ACIP, through the Unicode it reads as: the warnings of reading the EWTS are at its
// offsets, those of spelling the Unicode in ACIP at kNoOffset (no byte of the EWTS).
inline constexpr std::uint64_t kNoOffset = UINT64_MAX;
class EwtsToAcip {
public:
    explicit EwtsToAcip(const WarningSink& warn = {});
    void Feed(std::string_view chunk, std::string& out);
    void Finish(std::string& out);

private:
    EwtsToUnicode ewts_;
    UnicodeToAcip unicode_;
    std::string between_;  // the Unicode of the chunk fed last
};

// A whole text at once, through the converters above.
std::string EwtsToUnicodeText(std::string_view ewts, const WarningSink& warn = {});
std::string UnicodeToEwtsText(std::string_view unicode, const WarningSink& warn = {});
std::string UnicodeToAcipText(std::string_view unicode, const WarningSink& warn = {});
std::string EwtsToAcipText(std::string_view ewts, const WarningSink& warn = {});

}  // namespace acip::translit
