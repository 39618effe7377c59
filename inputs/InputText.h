#pragma once

// What an input file's bytes are, and the ACIP text they hold. Qt-free, for every program that
// converts files (the command line; the desktop program may share it).
//
// ACIP text is 8-bit ASCII. An input may also hold it gzip-compressed (a name ending in ".gz"),
// or as UTF-16 or UTF-8 text with a byte-order mark; those are recognised and decoded into the
// bytes the same text has as UTF-8 without a mark, so that its ACIP is read exactly. Any other
// input is converted as it stands, but what it looks like is told when it looks like no ACIP
// text (binary data, another compressed format, Unicode Tibetan), for the caller to warn.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "encoding/Characters.h"

namespace acip {

class ScratchFile;

// A compressed or encoded input that can't be decoded; the message names the file and why.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a text is held, as its first bytes tell.
enum class TextCoding {
    Plain,    // the bytes are the text
    Utf8Bom,  // UTF-8 after the byte-order mark EF BB BF
    Utf16Le,  // UTF-16, little-endian, after the mark FF FE
    Utf16Be,  // UTF-16, big-endian, after the mark FE FF
};
TextCoding CodingOf(std::string_view head);

// What the first bytes of a text look like when they look like no ACIP text, as a phrase
// ("gzip-compressed data", "binary data (it holds NUL bytes)", "Unicode Tibetan (UTF-8)"...);
// empty when they may be ACIP. head: the text's first bytes, up to kHeadBytes; a character cut
// at its end counts as whole.
std::string LooksLike(std::string_view head);
inline constexpr std::size_t kHeadBytes = 64 * 1024;

// The bytes of text held as coding, as the same text has them in UTF-8 without a byte-order
// mark, chunk by chunk: the mark is dropped, UTF-16 becomes UTF-8 (a lone surrogate or a byte
// left over, U+FFFD), and ASCII, which ACIP is, stays itself.
class TextDecoder {
public:
    explicit TextDecoder(TextCoding coding) : coding_(coding) {}
    TextCoding Coding() const { return coding_; }
    // Appends to out what bytes, the next bytes of the text, decode to.
    void Decode(std::string_view bytes, std::string& out);
    // The end of the text: appends what a character left incomplete stands for.
    void Finish(std::string& out);

private:
    void Unit(std::uint16_t unit, std::string& out);
    TextCoding coding_;
    std::size_t markLeft_ = 0;  // bytes of the byte-order mark still to drop
    bool started_ = false;
    int oddByte_ = -1;            // the first byte of a UTF-16 unit whose second is to come
    std::uint16_t highHalf_ = 0;  // a high surrogate whose low one is to come
};

// Inflates gzip data chunk by chunk (zlib), members one after another as gzip(1) reads them;
// bytes after the last member that begin no member are ignored, as gzip(1) ignores them.
class GzipInflater {
public:
    explicit GzipInflater(std::string name);  // the file, for messages
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Hands what bytes, the next bytes of the data, inflate to to sink, a piece at a time, so
    // that data that inflates a thousandfold takes no more memory. Raises InputError when they
    // are not gzip data or corrupt.
    void Inflate(std::string_view bytes, const std::function<void(std::string_view)>& sink);
    // The end of the data: raises InputError when it ends inside a member, or held none.
    void Finish() const;

private:
    [[noreturn]] void Fail(const std::string& reason) const;
    struct Stream;
    std::string name_;
    std::unique_ptr<Stream> stream_;
    bool inMember_ = false;  // bytes of a member have been given that did not end it
    int members_ = 0;        // members ended
    bool trailing_ = false;  // the bytes after the last member are no member: ignored
};

// The forms of Tibetan text that an input may hold. The converter reads ACIP; EWTS (THL's
// Extended Wylie) and Unicode Tibetan (UTF-8) are transliterated into ACIP before it reads them
// (translit/), so that they give the documents the same text spelled in ACIP gives.
enum class InputForm { Acip, Ewts, Unicode };
// The form of that name: "acip", "ewts" or "unicode"; null for any other.
std::optional<InputForm> InputFormNamed(std::string_view name);
std::string_view NameOf(InputForm form);
// The form as messages name it: "ACIP", "EWTS", "Unicode Tibetan".
std::string_view TitleOf(InputForm form);

// The form that a text whose first bytes are head (up to kHeadBytes) is read in when none is
// given: Unicode Tibetan when it is mostly Tibetan UTF-8, EWTS when its letters outside
// remarks are nearly all small ones (ACIP spells its letters in capitals), else ACIP.
InputForm RecognisedForm(std::string_view head);
// What head looks like when it looks like no text of form, as a phrase; empty when it may be
// one: LooksLike() for ACIP and EWTS, and the other transliteration by its letters.
std::string LooksLikeFor(InputForm form, std::string_view head);
// The warning about input, read as form, whose text looks like looksLike (LooksLikeFor()), that
// the programs give before they convert it as it stands.
std::string LooksLikeWarning(const std::string& input, InputForm form,
                             const std::string& looksLike);

// Receives what reading an input's form finds wrong: an EWTS syllable that is not well formed,
// a character that is neither Tibetan nor Latin, invalid UTF-8, a sign that ACIP cannot spell;
// with the byte offset in the input's text where it is, kNoOffset when none is known.
inline constexpr std::uint64_t kNoOffset = UINT64_MAX;
using TextWarningFn = std::function<void(std::uint64_t offset, std::string_view what)>;

// What reading an input in its form tells: the warnings, and the bytes of its text as they are
// read, each once and in order, those of a warning before it (for a LineLocator).
struct TextHooks {
    TextWarningFn warn;
    std::function<void(std::string_view bytes)> read;
};

// An input as the converter reads it: the file itself, or a scratch file holding the ACIP text
// it spells, with the form it was read in and what it looks like when it looks like no text of
// that form.
struct InputText {
    std::string path;                      // the file to convert
    InputForm form = InputForm::Acip;      // the form the input was read in
    bool guessed = false;                  // the form was recognised by the text, not given
    bool decoded = false;                  // gzip or a byte-order mark: offsets are the text's
    std::string looksLike;                 // what its text looks like, when it looks like no
                                           // text of its form; empty otherwise
    std::shared_ptr<ScratchFile> scratch;  // holds path when the text was decoded or spelled
};

// The ACIP that spells text, a whole text of form in memory (ACIP: itself); warn gets what the
// transliteration finds wrong, at offsets of text. Raises InputError when the text can't be
// read in its form (UTF-16 for UTF-8).
std::string SpelledInAcip(std::string_view text, InputForm form, const TextWarningFn& warn = {});

// Whether outputs are named after input without its last suffix: a name ending in ".gz".
bool IsGzipName(const std::string& input);
// The name that input's outputs are named after: input without a final ".gz".
std::string DocumentBaseName(const std::string& input);

// Reads as much of input as it takes to know how it holds its text and what to make of it: a
// ".gz" name is inflated, UTF-16 or UTF-8 with a byte-order mark decoded, and EWTS or Unicode
// transliterated into ACIP, into a scratch file; an ACIP input that needs none of these is
// itself, and only a regular file is looked at (a pipe is read by the conversion alone). form:
// the form the input holds; null: the RecognisedForm() of a file's text (guessed when it is not
// ACIP), and ACIP for a pipe. hooks get what the transliteration finds wrong, and the text it
// reads. Raises FileError
// when input can't be read and InputError when it can't be decoded.
InputText OpenInputText(const std::string& input, std::optional<InputForm> form = std::nullopt,
                        const TextHooks& hooks = {});

}  // namespace acip
