#pragma once

// RTF tokenizer: cuts an RTF document into tokens for the readers of the project (the Unicode
// outputs and the desktop program's output pane): group braces, control words with their
// parameters, control symbols, text, \'hh bytes, \uN characters and \binN data.
//
// The document may come in pieces of any size: a token cut by the end of a piece is finished
// from the next one, keeping no more than a control word's name between them, so memory stays
// flat whatever the document's size. Besides cutting tokens it does what every reader needs
// done alike:
// - \ucN and the fallback after \uN: the fallback units (a text byte, \'hh, a control word or
//   symbol) are dropped, as many as the \uc in force says;
// - destinations: SkipGroup() drops the rest of the group that is open, for destinations that
//   hold no text of the document (IsDestinationWithoutText) and \* destinations;
// - CR and LF bytes carry nothing and make no tokens; \binN data is cut out as data, so its
//   bytes are never read as RTF;
// - broken input: every byte sequence is safe. A brace that closes no group makes no token,
//   groups nested deeper than kMaxDepth are dropped whole, a control word's name is cut at
//   kMaxWordLength letters and its number at nine digits, a broken \'hh gives nothing (the byte
//   that broke it is read as what it is), and a document cut off anywhere gives its tokens up to
//   the cut.

#include <cstdint>
#include <string_view>
#include <vector>

namespace acip {

struct RtfToken {
    enum class Kind : std::uint8_t {
        GroupOpen,   // "{"
        GroupClose,  // "}" of an open group
        Word,        // a control word: its name, and its number when it has one
        Symbol,      // a control symbol: the byte after "\" that is no letter (\~ \* \- ...)
        Text,        // text bytes: a run of raw bytes, or one escaped "\", "{" or "}"
        Hex,         // \'hh: one byte
        Unicode,     // \uN: one UTF-16 code unit
        Binary,      // data of \binN, in one or more tokens
    };
    Kind kind = Kind::Text;
    std::string_view text;       // Word: the name; Text and Binary: the bytes
    bool hasParameter = false;   // Word
    std::int32_t parameter = 0;  // Word: the number, when it has one
    std::uint8_t byte = 0;       // Symbol: the byte after "\"; Hex: the byte
    char16_t unit = 0;           // Unicode
};

class RtfTokenizer {
public:
    static constexpr std::size_t kMaxWordLength = 32;
    static constexpr int kMaxDepth = 1000;
    static constexpr int kMaxFallback = 16;  // largest \ucN that is taken as it stands

    // The next piece of the document. Call it once Next() has returned false; the piece must stay
    // unchanged until Next() returns false again. Views of the tokens point into it, or into the
    // tokenizer, until the next call of Next().
    void Feed(std::string_view piece)
    {
        at_ = piece.data();
        end_ = piece.data() + piece.size();
    }
    // No piece follows: Next() gives what the last one left unfinished.
    void Finish() { finished_ = true; }

    // The next token; false when the pieces fed so far hold no more.
    bool Next(RtfToken& token);

    // Drops the rest of the open group: Next() gives no token until the brace that closes it,
    // which it gives. At the top level, outside every group, the rest of the document is dropped.
    void SkipGroup() { skipDepth_ = depth_; }

    // Groups open at the moment.
    int Depth() const { return depth_; }

    // Whether the next byte fed starts a token of the document: every byte fed has been read,
    // no token is begun, and nothing is being dropped (a group, the fallback of \uN).
    bool AtRest() const
    {
        return at_ == end_ && state_ == State::Text && !minusText_ && fallbackLeft_ == 0 &&
               skipDepth_ < 0 && overflow_ == 0;
    }

private:
    enum class State : std::uint8_t { Text, Escape, Word, Minus, Parameter, Hex1, Hex2, Binary };

    bool Lex(RtfToken& token);
    bool EndWord(RtfToken& token);
    bool Keep(RtfToken& token);

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    bool finished_ = false;

    State state_ = State::Text;
    char name_[kMaxWordLength] = {};
    std::size_t nameLength_ = 0;
    bool negative_ = false;
    bool hasParameter_ = false;
    std::int32_t parameter_ = 0;
    bool minusText_ = false;       // a "-" that followed a word without a digit after it
    int hex_ = 0;                  // the first digit of \'hh
    std::int64_t binaryLeft_ = 0;  // data bytes of \binN still to come

    int depth_ = 0;
    int overflow_ = 0;                     // groups open beyond kMaxDepth
    int skipDepth_ = -1;                   // the depth of the group being dropped, or -1
    int fallback_ = 1;                     // \ucN in force
    int fallbackLeft_ = 0;                 // fallback units after the last \uN still to drop
    std::vector<std::uint8_t> fallbacks_;  // \ucN in force outside each open group
};

// Destinations that hold no text of the document: font and colour tables, style sheets,
// document information, headers and footers, pictures and the like.
bool IsDestinationWithoutText(std::string_view word);

}  // namespace acip
