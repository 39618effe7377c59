#include "rtf/RtfTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace acip {

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes that end a run of text.
constexpr std::array<bool, 256> kEndsText = [] {
    std::array<bool, 256> ends{};
    for (const char c : {'\\', '{', '}', '\r', '\n'}) ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

// The first byte from at on that ends a run of text, or end. Eight bytes at a time while they
// are there: a word holds one of the five bytes where one of its bytes equals it.
const char* EndOfText(const char* at, const char* end)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const auto has = [](std::uint64_t word, unsigned char byte) {
        const std::uint64_t x = word ^ (kOnes * byte);
        return (x - kOnes) & ~x & kHighs;
    };
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - at >= 8; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            const std::uint64_t found = has(word, '\\') | has(word, '{') | has(word, '}') |
                                        has(word, '\r') | has(word, '\n');
            // The lowest set bit is exact; higher ones may be false, and are not looked at.
            if (found != 0) return at + std::countr_zero(found) / 8;
        }
    }
    while (at != end && !kEndsText[static_cast<unsigned char>(*at)]) ++at;
    return at;
}

// Numbers stop growing at nine digits, so that any parameter fits.
constexpr std::int32_t kParameterLimit = 100'000'000;

const char kMinus = '-';

constexpr std::string_view kDestinationsWithoutText[] = {
    "annotation", "atnauthor",  "atnid",     "author",   "bkmkend",      "bkmkstart",
    "buptim",     "colortbl",   "comment",   "creatim",  "datastore",    "doccomm",
    "docvar",     "falt",       "filetbl",   "fldinst",  "fonttbl",      "footer",
    "footerf",    "footerl",    "footerr",   "footnote", "header",       "headerf",
    "headerl",    "headerr",    "info",      "keywords", "latentstyles", "listoverridetable",
    "listtable",  "nonshppict", "object",    "operator", "panose",       "pgdsctbl",
    "pict",       "printim",    "private",   "revtbl",   "revtim",       "rsidtbl",
    "stylesheet", "themedata",  "userprops",
};

}  // namespace

bool IsDestinationWithoutText(std::string_view word)
{
    return std::find(std::begin(kDestinationsWithoutText), std::end(kDestinationsWithoutText),
                     word) != std::end(kDestinationsWithoutText);
}

bool RtfTokenizer::Next(RtfToken& token)
{
    while (Lex(token))
        if (Keep(token)) return true;
    return false;
}

bool RtfTokenizer::Keep(RtfToken& token)
{
    using Kind = RtfToken::Kind;
    if (token.kind == Kind::GroupOpen) {
        fallbackLeft_ = 0;
        if (overflow_ > 0 || depth_ >= kMaxDepth) {
            ++overflow_;
            return false;
        }
        fallbacks_.push_back(static_cast<std::uint8_t>(fallback_));
        ++depth_;
        return skipDepth_ < 0;
    }
    if (token.kind == Kind::GroupClose) {
        fallbackLeft_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return false;
        }
        if (depth_ == 0) return false;  // closes no group
        fallback_ = fallbacks_.back();
        fallbacks_.pop_back();
        --depth_;
        if (skipDepth_ < 0) return true;
        if (depth_ + 1 != skipDepth_) return false;
        skipDepth_ = -1;  // the dropped group ends here
        return true;
    }
    if (overflow_ > 0 || skipDepth_ >= 0) return false;
    if (token.kind == Kind::Binary) return true;  // data is never fallback

    if (fallbackLeft_ > 0) {
        if (token.kind != Kind::Text) {
            --fallbackLeft_;
            return false;
        }
        const std::size_t drop = std::min<std::size_t>(fallbackLeft_, token.text.size());
        fallbackLeft_ -= static_cast<int>(drop);
        token.text.remove_prefix(drop);
        return !token.text.empty();
    }
    if (token.kind == Kind::Word && token.text == "uc") {
        fallback_ = std::clamp<std::int32_t>(token.parameter, 0, kMaxFallback);
    } else if (token.kind == Kind::Word && token.text == "u" && token.hasParameter) {
        // The number is a signed 16-bit code unit.
        token.kind = Kind::Unicode;
        const std::int32_t value = token.parameter;
        token.unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
        fallbackLeft_ = fallback_;
    }
    return true;
}

bool RtfTokenizer::EndWord(RtfToken& token)
{
    state_ = State::Text;
    const std::string_view name(name_, nameLength_);
    const std::int32_t parameter = negative_ ? -parameter_ : parameter_;
    if (name == "bin") {
        // Its data follows, as many bytes as it says; the word itself is no token.
        binaryLeft_ = hasParameter_ && parameter > 0 ? parameter : 0;
        if (binaryLeft_ > 0) state_ = State::Binary;
        return false;
    }
    token.kind = RtfToken::Kind::Word;
    token.text = name;
    token.hasParameter = hasParameter_;
    token.parameter = parameter;
    return true;
}

bool RtfTokenizer::Lex(RtfToken& token)
{
    using Kind = RtfToken::Kind;
    token = RtfToken{};
    for (;;) {
        if (minusText_) {
            minusText_ = false;
            token.text = std::string_view(&kMinus, 1);
            return true;
        }
        if (at_ == end_) break;
        const char c = *at_;
        switch (state_) {
        case State::Text:
            ++at_;
            switch (c) {
            case '{': token.kind = Kind::GroupOpen; return true;
            case '}': token.kind = Kind::GroupClose; return true;
            case '\\': state_ = State::Escape; continue;
            case '\r':
            case '\n': continue;
            default: {
                const char* start = at_ - 1;
                at_ = EndOfText(at_, end_);
                token.text = std::string_view(start, static_cast<std::size_t>(at_ - start));
                return true;
            }
            }
        case State::Escape:
            ++at_;
            if (IsLetter(c)) {
                name_[0] = c;
                nameLength_ = 1;
                negative_ = hasParameter_ = false;
                parameter_ = 0;
                state_ = State::Word;
                continue;
            }
            if (c == '\'') {
                state_ = State::Hex1;
                continue;
            }
            state_ = State::Text;
            if (c == '\\' || c == '{' || c == '}') {
                token.text = std::string_view(at_ - 1, 1);
            } else {
                token.kind = Kind::Symbol;
                token.byte = static_cast<std::uint8_t>(c);
            }
            return true;
        case State::Word:
            if (IsLetter(c)) {
                if (nameLength_ < kMaxWordLength) name_[nameLength_++] = c;
                ++at_;
                continue;
            }
            if (c == '-') {
                ++at_;
                state_ = State::Minus;
                continue;
            }
            if (IsDigit(c)) {
                state_ = State::Parameter;
                continue;
            }
            if (c == ' ') ++at_;  // the space that ends a word belongs to it
            if (EndWord(token)) return true;
            continue;
        case State::Minus:
            if (IsDigit(c)) {
                negative_ = true;
                state_ = State::Parameter;
                continue;
            }
            // No number after all: the "-" is text after the word.
            minusText_ = true;
            if (EndWord(token)) return true;
            continue;
        case State::Parameter:
            if (IsDigit(c)) {
                ++at_;
                hasParameter_ = true;
                if (parameter_ < kParameterLimit) parameter_ = parameter_ * 10 + (c - '0');
                continue;
            }
            if (c == ' ') ++at_;
            if (EndWord(token)) return true;
            continue;
        case State::Hex1:
        case State::Hex2: {
            const int digit = HexValue(c);
            if (digit < 0) {  // a broken \'hh: the byte is read as what it is
                state_ = State::Text;
                continue;
            }
            ++at_;
            if (state_ == State::Hex1) {
                hex_ = digit;
                state_ = State::Hex2;
                continue;
            }
            state_ = State::Text;
            token.kind = Kind::Hex;
            token.byte = static_cast<std::uint8_t>(hex_ * 16 + digit);
            return true;
        }
        case State::Binary: {
            const std::int64_t n = std::min<std::int64_t>(binaryLeft_, end_ - at_);
            token.kind = Kind::Binary;
            token.text = std::string_view(at_, static_cast<std::size_t>(n));
            at_ += n;
            binaryLeft_ -= n;
            if (binaryLeft_ == 0) state_ = State::Text;
            return true;
        }
        }
    }
    if (!finished_) return false;
    // The end of the document: a word cut off by it is whole; anything else unfinished is lost.
    if (state_ == State::Minus) minusText_ = true;
    const bool word = state_ == State::Word || state_ == State::Minus || state_ == State::Parameter;
    state_ = State::Text;
    if (word && EndWord(token)) return true;
    if (!minusText_) return false;
    minusText_ = false;
    token.text = std::string_view(&kMinus, 1);
    return true;
}

}  // namespace acip
