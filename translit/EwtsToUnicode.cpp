// EWTS to Unicode, as THL's Extended Wylie defines it.
//
// A syllable (a run of letters, vowels, marks, "+" and ".") is read as runs of consonants, each
// ending at a vowel. The letters before a vowel make its stack: joined by "+" the whole chain,
// else the longest native stack that ends with the last of them (so "rgya", "bsgrubs" with the
// stack "sgr", "g.yag" with the prefix parted by "."); the letters before that stack are lone
// letters (a prefix, or the suffixes of the syllable before). Letters after the last vowel are
// lone letters. A syllable that starts with a vowel, or a vowel after a vowel, has a-chen.
// "[...]" holds text that is copied as it stands (a backslash copies the next character),
// "{...}" text copied without escapes; "\uXXXX" and "\UXXXXXXXX" are code points.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "translit/Letters.h"
#include "translit/Memo.h"
#include "translit/OutBuffer.h"
#include "translit/Translit.h"
#include "translit/Utf8.h"
#include "translit/WholeText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace acip::translit {

namespace {

// Syllables of up to 16 bytes of EWTS.
using EwtsMemo = Memo<16>;

// Bytes that may be part of a syllable (1), the backslash that may also begin an escape
// (kBackslash), others (0).
constexpr std::uint8_t kBackslash = 2;
constexpr std::array<std::uint8_t, 256> BuildSyllableBytes()
{
    std::array<std::uint8_t, 256> in{};
    for (int c = 'a'; c <= 'z'; ++c) in[c] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) in[c] = 1;
    for (const char c : std::string_view("'+.-~`^?&")) in[static_cast<unsigned char>(c)] = 1;
    in['\\'] = kBackslash;
    return in;
}
constexpr std::array<std::uint8_t, 256> kSyllableByte = BuildSyllableBytes();

// The tshegs of up to 16 spaces after a syllable, copied whole and cut by the length taken.
constexpr char kTshegs[] =
    "\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B"
    "\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B"
    "\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B"
    "\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B\xE0\xBC\x8B";
constexpr std::size_t kMaxTshegs = 16;
static_assert(sizeof kTshegs == 3 * kMaxTshegs + 1);

#if defined(__SSE2__)
// The bytes of 32 at p, a bit each: those that may be in a syllable (run: all of
// kSyllableByte's and some that are not, "*", "@", "[" ...), the spaces and the backslashes.
// The bits are the low 32 of each: shifted by up to 32, none is past them.
struct Classes {
    std::uint64_t run, space, backslash;
};

// The ones at the start of bits (up to 32).
inline int Ones(std::uint64_t bits)
{
    return std::countr_zero(~bits | std::uint64_t{1} << 32);
}

inline Classes Classify(const unsigned char* p)
{
    const auto classify = [](const unsigned char* at, int shift, Classes& c) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // The bytes of '&' .. '.' and '?' .. '~' but '_': each range moved to start at -128
        // and compared signed.
        const auto in = [&x](char first, char last) {
            const __m128i moved = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - first)));
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 - first + last + 1)));
        };
        const __m128i run = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('_')),
                                             _mm_or_si128(in('&', '.'), in('?', '~')));
        const auto bits = [shift](__m128i m) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << shift;
        };
        c.run |= bits(run);
        c.space |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
        c.backslash |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
    };
    Classes c{0, 0, 0};
    classify(p, 0, c);
    classify(p + 16, 16, c);
    return c;
}
#endif

bool IsHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The length of the escape \uXXXX or \UXXXXXXXX at p (p[0] == '\\'): 0 when there is none, -1
// when the bytes up to end may still become one.
int EscapeLength(const unsigned char* p, const unsigned char* end)
{
    if (end - p < 2) return -1;
    if (p[1] != 'u' && p[1] != 'U') return 0;
    const int digits = p[1] == 'u' ? 4 : 8;
    for (int i = 0; i < digits; ++i) {
        if (p + 2 + i >= end) return -1;
        if (!IsHex(p[2 + i])) return 0;
    }
    return digits + 2;
}

struct Token {
    enum Kind : std::uint8_t { Letter, Vowel, Final, TsaPhru, Plus, Dot, Bad } kind;
    const EwtsLetter* letter = nullptr;
    Tib signs[2] = {};     // a vowel's or final's code points (0: none)
    std::uint32_t at = 0;  // offset in the syllable
    char bad = 0;
};

// One stack as it is built: its letters (each one EWTS letter), vowels and marks.
struct BuiltStack {
    const EwtsLetter* letters[12];
    int letterCount = 0;
    Tib combining[12];  // tsa-phru, vowel signs and marks, in the order read
    int combiningCount = 0;
    bool aChen = false;  // no letter written: a-chen
    char copied = 0;     // not 0: a character that is no EWTS, copied as it stands
};

class SyllableReader {
public:
    SyllableReader(const WarningSink& warn) : warn_(warn) {}

    // Appends the Unicode of one syllable; returns whether it warned.
    bool Read(std::string_view text, std::uint64_t offset, std::string& out)
    {
        warned_ = false;
        offset_ = offset;
        Tokenize(text);
        Build();
        for (const BuiltStack& s : stacks_) Write(s, out);
        return warned_;
    }

private:
    void Warn(std::uint32_t at, std::string_view what)
    {
        warned_ = true;
        if (warn_) warn_(offset_ + at, what);
    }

    void Tokenize(std::string_view text)
    {
        tokens_.clear();
        const auto begin = reinterpret_cast<const unsigned char*>(text.data());
        const auto end = begin + text.size();
        const unsigned char* p = begin;
        bool afterPlus = false;
        while (p < end) {
            Token t{};
            t.at = static_cast<std::uint32_t>(p - begin);
            int length = 0;
            // Beside "+" an "a" is the letter a-chen, not the vowel.
            const bool aLetter = *p == 'a' && (afterPlus || (p + 1 < end && p[1] == '+'));
            const EwtsSign* sign = aLetter ? nullptr
                                           : MatchEwtsSign(reinterpret_cast<const char*>(p),
                                                           reinterpret_cast<const char*>(end));
            if (sign != nullptr && sign->vowel) {
                t.kind = Token::Vowel;
                t.signs[0] = sign->signs[0];
                t.signs[1] = sign->signs[1];
                length = static_cast<int>(sign->name.size());
            } else if (const EwtsLetter* letter = MatchEwtsLetter(
                           reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
                       letter != nullptr) {
                t.kind = Token::Letter;
                t.letter = letter;
                length = static_cast<int>(letter->name.size());
            } else if (sign != nullptr) {
                t.kind = Token::Final;
                t.signs[0] = sign->signs[0];
                length = static_cast<int>(sign->name.size());
            } else if (*p == '^') {
                t.kind = Token::TsaPhru;
                length = 1;
            } else if (*p == '+') {
                t.kind = Token::Plus;
                length = 1;
            } else if (*p == '.') {
                t.kind = Token::Dot;
                length = 1;
            } else {
                t.kind = Token::Bad;
                t.bad = static_cast<char>(*p);
                length = 1;
            }
            afterPlus = t.kind == Token::Plus;
            tokens_.push_back(t);
            p += length;
        }
    }

    // Letter codes of letters[from, to) for the test of native stacks; false when too many.
    static bool Codes(const EwtsLetter* const* letters, int from, int to, std::uint8_t* codes,
                      int& count)
    {
        count = 0;
        for (int k = from; k < to; ++k) {
            for (const Tib t : letters[k]->full) {
                if (t == 0 || t == 0x39) continue;
                if (count == 4) return false;
                codes[count++] = Info(t).code;
            }
        }
        return true;
    }

    BuiltStack& NewStack()
    {
        stacks_.emplace_back();
        return stacks_.back();
    }

    // The run of letters read since the last vowel becomes stacks; the last takes what follows
    // (a vowel) when withVowel.
    void CloseRun(bool withVowel, bool firstRun)
    {
        const int n = static_cast<int>(run_.size());
        if (n == 0) {
            if (withVowel) NewStack().aChen = true;
            return;
        }
        int k = n;  // the first letter of the vowel's stack
        if (withVowel) {
            k = n - 1;
            if (joins_[n - 1] == Join::Plus) {
                while (k > 0 && joins_[k] == Join::Plus) --k;
            } else {
                int first = n - 1;
                while (first > 0 && joins_[first] == Join::Implicit) --first;
                std::uint8_t codes[4];
                int count = 0;
                for (int j = first; j < n - 1; ++j) {
                    if (Codes(run_.data(), j, n, codes, count) && IsNativeStack(codes, count)) {
                        k = j;
                        break;
                    }
                }
            }
            if (firstRun && k > 0) {
                std::uint8_t root[4];
                int rootCount = 0;
                std::uint8_t prefix[4];
                int prefixCount = 0;
                const bool lone =
                    k == 1 && Codes(run_.data(), 0, 1, prefix, prefixCount) && prefixCount == 1;
                if (!lone || !Codes(run_.data(), k, n, root, rootCount) ||
                    !CanPrefix(prefix[0], root, rootCount))
                    Warn(runAt_[0],
                         "letters before the root that are no prefix of it (a stack "
                         "that is not native needs \"+\")");
            }
        }
        // The letters before the vowel's stack: chains joined by "+" and lone letters.
        int j = 0;
        while (j < k) {
            BuiltStack& s = NewStack();
            s.letters[s.letterCount++] = run_[j++];
            while (j < k && joins_[j] == Join::Plus && s.letterCount < 12)
                s.letters[s.letterCount++] = run_[j++];
        }
        if (k < n) {
            BuiltStack& s = NewStack();
            for (int m = k; m < n && s.letterCount < 12; ++m) s.letters[s.letterCount++] = run_[m];
        }
        run_.clear();
        joins_.clear();
        runAt_.clear();
    }

    void AddCombining(Tib t)
    {
        if (stacks_.empty() || stacks_.back().copied != 0) NewStack().aChen = true;
        BuiltStack& s = stacks_.back();
        if (s.combiningCount < 12) s.combining[s.combiningCount++] = t;
    }

    void Build()
    {
        stacks_.clear();
        run_.clear();
        joins_.clear();
        runAt_.clear();
        bool sawVowel = false;
        bool tsaPhruHeld = false;
        Join join = Join::Implicit;
        Token::Kind previous = Token::Dot;  // as at a start
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const Token& t = tokens_[i];
            switch (t.kind) {
            case Token::Letter:
                run_.push_back(t.letter);
                joins_.push_back(run_.size() == 1 ? Join::Implicit : join);
                runAt_.push_back(t.at);
                join = Join::Implicit;
                break;
            case Token::Plus:
                if (previous == Token::Vowel && i + 1 < tokens_.size() &&
                    tokens_[i + 1].kind == Token::Vowel) {
                    // A second vowel on the same stack ("ke+e").
                    const Token& v = tokens_[++i];
                    for (const Tib s : v.signs)
                        if (s != 0) AddCombining(s);
                    break;
                }
                if (previous != Token::Letter || i + 1 == tokens_.size() ||
                    tokens_[i + 1].kind != Token::Letter)
                    Warn(t.at, "\"+\" that does not stand between two letters");
                join = Join::Plus;
                break;
            case Token::Dot:
                if (!run_.empty()) join = Join::Dot;
                break;
            case Token::Vowel: {
                const bool firstRun = !sawVowel;
                CloseRun(true, firstRun);
                sawVowel = true;
                if (tsaPhruHeld) AddCombining(0x39);
                tsaPhruHeld = false;
                for (const Tib s : t.signs)
                    if (s != 0) AddCombining(s);
                break;
            }
            case Token::TsaPhru:
                if (!run_.empty())
                    tsaPhruHeld = true;
                else
                    AddCombining(0x39);
                break;
            case Token::Final:
                if (!run_.empty()) {
                    // A halanta takes the vowel away; other marks follow one.
                    if (t.signs[0] != 0x84) Warn(t.at, "a mark after letters without a vowel");
                    CloseRun(true, !sawVowel);
                    sawVowel = true;
                } else if (stacks_.empty()) {
                    Warn(t.at, "a mark without a letter before it");
                }
                AddCombining(t.signs[0]);
                break;
            case Token::Bad:
                Warn(t.at, "a character that is not EWTS (copied as it is)");
                if (!run_.empty()) CloseRun(false, false);
                NewStack().copied = t.bad;
                break;
            }
            previous = t.kind;
        }
        if (!run_.empty()) {
            // A subjoined a-chen at the end ("k+a") is read with its vowel.
            const bool aLast = run_.back()->full[0] == kAChen && joins_.back() == Join::Plus;
            if (!sawVowel && !aLast) Warn(runAt_[0], "a syllable without a vowel");
            CloseRun(false, false);
        }
        if (tsaPhruHeld) AddCombining(0x39);
    }

    static void Write(const BuiltStack& s, std::string& out)
    {
        if (s.copied != 0) {
            out.push_back(s.copied);
            return;
        }
        Tib marks[16];
        int markCount = 0;
        if (s.aChen || s.letterCount == 0) AppendTibetan(out, kAChen);
        for (int k = 0; k < s.letterCount; ++k) {
            const EwtsLetter& letter = *s.letters[k];
            const Tib* form = k == 0 ? letter.full : letter.subjoined;
            AppendTibetan(out, form[0]);
            if (form[1] == 0x39)
                marks[markCount++] = 0x39;
            else if (form[1] != 0)
                AppendTibetan(out, form[1]);
        }
        for (int c = 0; c < s.combiningCount; ++c) marks[markCount++] = s.combining[c];
        // Canonical order: each run of signs with a combining class sorted by it.
        int runStart = 0;
        for (int c = 0; c <= markCount; ++c) {
            if (c == markCount || Info(marks[c]).ccc == 0) {
                SortByCombiningClass(marks + runStart, marks + c);
                runStart = c + 1;
            }
        }
        for (int c = 0; c < markCount; ++c) AppendTibetan(out, marks[c]);
    }

    enum class Join : std::uint8_t { Implicit, Plus, Dot };

    const WarningSink& warn_;
    std::uint64_t offset_ = 0;
    bool warned_ = false;
    std::vector<Token> tokens_;
    std::vector<BuiltStack> stacks_;
    std::vector<const EwtsLetter*> run_;
    std::vector<Join> joins_;
    std::vector<std::uint32_t> runAt_;
};

}  // namespace

struct EwtsToUnicode::Impl {
    explicit Impl(WarningSink w) : warn(std::move(w)), reader(warn) {}

    enum class Mode : std::uint8_t { Text, Comment, Literal };

    static void Feeding(Impl& m, std::string_view chunk);

    void Warn(std::uint64_t at, std::string_view what) const
    {
        if (warn) warn(at, what);
    }

    // Converts p..end (at offset base); returns where a unit that the end leaves unfinished
    // begins, unless complete says that nothing follows.
    const unsigned char* Scan(const unsigned char* p, const unsigned char* end, std::uint64_t base,
                              bool complete)
    {
        const unsigned char* const begin = p;
        auto at = [&](const unsigned char* q) {
            return base + static_cast<std::uint64_t>(q - begin);
        };
        while (p < end) {
            const unsigned char c = *p;
            const bool shadBefore = std::exchange(afterShad, false);
            if (mode == Mode::Text) {
                // The common cases first: a syllable with the spaces after it, a tsheg.
                if (kSyllableByte[c] == 1) {
                    if (const unsigned char* const known = KnownSyllables(p, end); known != p) {
                        p = known;
                        continue;
                    }
                    const unsigned char* const limit =
                        end - p > static_cast<std::ptrdiff_t>(kMaxSyllableBytes)
                            ? p + kMaxSyllableBytes
                            : end;
                    const unsigned char* q = p + 1;
                    for (unsigned char kind; q < limit && (kind = kSyllableByte[*q]) != 0; ++q) {
                        if (kind == kBackslash) {
                            const int length = EscapeLength(q, end);
                            if (length < 0 && !complete) return p;
                            if (length > 0) break;
                        }
                    }
                    if (q == limit && limit != end)
                        Warn(at(p), "syllable longer than 4096 bytes, cut there");
                    if (q == end && !complete) return p;
                    const unsigned char* u = q;
                    while (u < end && *u == ' ') ++u;
                    Syllable(p, q, u, end, at(p));
                    p = u;
                    continue;
                }
                if (c == ' ') {
                    // A space after a shad is a space, as THL's converter reads it.
                    if (shadBefore)
                        o.Put(' ');
                    else
                        PutTibetan(0x0B);
                    ++p;
                    continue;
                }
            }
            if (c >= 0x80) {
                Decoded d = DecodeUtf8(p, end);
                if (d.length < 0) {
                    if (!complete) return p;
                    d.length = 0;
                    d.bad = static_cast<int>(end - p);
                }
                if (d.length == 0) {
                    Warn(at(p), "bytes that are not UTF-8 (written as U+FFFD)");
                    PutCodePoint(0xFFFD);
                    p += d.bad;
                    continue;
                }
                if (d.cp == 0xFEFF && at(p) == 0) {  // the byte order mark
                    p += d.length;
                    continue;
                }
                if (mode == Mode::Text)
                    Warn(at(p), "a character that is not EWTS (copied as it is)");
                o.Append(std::string_view(reinterpret_cast<const char*>(p),
                                          static_cast<std::size_t>(d.length)));
                p += d.length;
                continue;
            }
            if (mode == Mode::Comment) {
                if (c == ']') {
                    mode = Mode::Text;
                } else if (c == '\\') {
                    if (p + 1 == end) {
                        if (!complete) return p;
                    } else {
                        ++p;
                        if (*p < 0x80)
                            o.Put(static_cast<char>(*p));
                        else
                            continue;  // the next character is copied whole by the decoder
                    }
                } else {
                    o.Put(static_cast<char>(c));
                }
                ++p;
                continue;
            }
            if (mode == Mode::Literal) {
                if (c == '}')
                    mode = Mode::Text;
                else
                    o.Put(static_cast<char>(c));
                ++p;
                continue;
            }
            if (c == '\\') {
                const int length = EscapeLength(p, end);
                if (length < 0 && !complete) return p;
                if (length > 0) {
                    char32_t cp = 0;
                    for (int i = 2; i < length; ++i)
                        cp = cp * 16 + static_cast<char32_t>(HexValue(p[i]));
                    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                        Warn(at(p), "an escape of no Unicode character (written as U+FFFD)");
                        cp = 0xFFFD;
                    }
                    PutCodePoint(cp);
                    p += length;
                    continue;
                }
            }
            switch (c) {
            case '\n':
            case '\r':
            case '\t': o.Put(static_cast<char>(c)); break;
            case '_': o.Put(' '); break;
            case '[': mode = Mode::Comment; break;
            case '{': mode = Mode::Literal; break;
            case '/':
                if (p + 1 == end && !complete) return p;
                if (p + 1 < end && p[1] == '/') {
                    PutTibetan(0x0E);
                    ++p;
                } else {
                    PutTibetan(0x0D);
                }
                afterShad = true;
                break;
            default:
                if (const Tib t = EwtsPunctuation(c); t != 0) {
                    PutTibetan(t);
                    afterShad = t == 0x3D;  // and after the closing ang khang
                } else {
                    Warn(at(p), "a character that is not EWTS (copied as it is)");
                    o.Put(static_cast<char>(c));
                }
                break;
            }
            ++p;
        }
        return end;
    }

    // The syllables from p on that the memo holds, with the spaces after them, and the shads and
    // "_" between them, written one after another: past the last of them (p when the first is
    // none). With SSE2, 32 bytes are classed at once (Classify) and the syllables in them read
    // from their bits: each is the run of bytes that may be in one, which the memo holds (and
    // so is a syllable, whole: it ends at a byte that none has), without a backslash, which
    // may begin an escape.
    // (Apart from Scan, its registers are its own.)
    [[gnu::noinline]] const unsigned char* KnownSyllables(const unsigned char* p,
                                                          const unsigned char* end)
    {
#if defined(__SSE2__)
        // The 32 bytes and the key of a syllable that begins in them may be read.
        static_assert(32 * (EwtsMemo::kMaxValue + sizeof kTshegs) <= OutBuffer::kSlack);
        while (end - p >= 32 + static_cast<std::ptrdiff_t>(EwtsMemo::kMaxKey)) {
            const Classes c = Classify(p);
            char* w = o.Here();  // room for what the syllables of 32 bytes write
            int at = 0;          // the first byte not written
            for (;;) {
                const int n = Ones(c.run >> at);
                const int q = at + n;
                if (q == 32) break;  // the syllable may go on past the 32 bytes
                const int spaces = Ones(c.space >> q);
                if (q + spaces == 32) break;
                if (n == 0) {
                    // A shad, but for one that a space, a shad or the end of the 32 bytes
                    // follows (the general reading sees to them), or "_".
                    if (p[at] == '_') {
                        *w++ = ' ';
                    } else if (p[at] == '/' && at < 31 && p[at + 1] != '/' && p[at + 1] != ' ') {
                        std::memcpy(w, "\xE0\xBC\x8D", 3);
                        w += 3;
                    } else {
                        o.WroteTo(w);
                        return p + at;
                    }
                    ++at;
                    continue;
                }
                const EwtsMemo::Entry* filed = nullptr;
                if (n <= static_cast<int>(EwtsMemo::kMaxKey) &&
                    spaces <= static_cast<int>(kMaxTshegs) &&
                    ((c.backslash >> at) & ((std::uint64_t{1} << n) - 1)) == 0)
                    filed = memo.Find(EwtsMemo::MakeKey(reinterpret_cast<const char*>(p + at),
                                                        static_cast<std::size_t>(n)));
                if (filed == nullptr) {
                    o.WroteTo(w);
                    return p + at;
                }
                std::memcpy(w, filed->value, EwtsMemo::kMaxValue);
                w += filed->length;
                std::memcpy(w, kTshegs, 3 * kMaxTshegs);
                w += 3 * spaces;
                at = q + spaces;
            }
            o.WroteTo(w);
            if (at == 0) break;
            p += at;
        }
#else
        (void)end;
#endif
        return p;
    }

    // The syllable from p to q and the spaces after it up to u; bytes up to end may be read.
    void Syllable(const unsigned char* p, const unsigned char* q, const unsigned char* u,
                  const unsigned char* end, std::uint64_t offset)
    {
        const auto size = static_cast<std::size_t>(q - p);
        if (size > EwtsMemo::kMaxKey) {
            Convert(p, q, nullptr, offset);
        } else {
            const EwtsMemo::Key key = EwtsMemo::MakeKey(reinterpret_cast<const char*>(p), size,
                                                        reinterpret_cast<const char*>(end));
            if (const EwtsMemo::Entry* filed = memo.Find(key))
                o.AppendPadded<EwtsMemo::kMaxValue>(filed->value, filed->length);
            else
                Convert(p, q, &key, offset);
        }
        for (const unsigned char* s = q; s < u; ++s) PutTibetan(0x0B);
    }

    // A syllable that the memo does not hold, filed under key unless it warned (or key is null).
    [[gnu::noinline]] void Convert(const unsigned char* p, const unsigned char* q,
                                   const EwtsMemo::Key* key, std::uint64_t offset)
    {
        scratch.clear();
        const bool warned = reader.Read(
            std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p)),
            offset, scratch);
        if (!warned && key != nullptr) memo.Store(*key, scratch);
        o.Append(scratch);
    }

    void PutTibetan(Tib t)
    {
        char* w = o.Here();
        w[0] = '\xE0';
        w[1] = static_cast<char>(0xBC | (t >> 6));
        w[2] = static_cast<char>(0x80 | (t & 0x3F));
        o.Advance(3);
    }

    void PutCodePoint(char32_t cp)
    {
        std::string bytes;
        AppendUtf8(bytes, cp);
        o.Append(bytes);
    }

    WarningSink warn;
    SyllableReader reader;
    EwtsMemo memo;
    OutBuffer o;
    std::string scratch;  // a syllable converted anew
    Mode mode = Mode::Text;
    bool afterShad = false;  // the last thing read is a shad: a space after it is a space
    Utf16Guard utf16;
    std::string pending;  // a unit that the last chunk left open
    std::string carry;    // the open unit and the start of the next chunk
    std::uint64_t pendingOffset = 0;
    std::uint64_t offset = 0;
};

EwtsToUnicode::EwtsToUnicode(WarningSink warn) : impl_(std::make_unique<Impl>(std::move(warn))) {}
EwtsToUnicode::~EwtsToUnicode() = default;

void EwtsToUnicode::Feed(std::string_view chunk, std::string& out)
{
    Impl& m = *impl_;
    m.o.Attach(out);
    Impl::Feeding(m, chunk);
    m.o.Flush();
}

void EwtsToUnicode::Impl::Feeding(Impl& m, std::string_view chunk)
{
    const auto data = reinterpret_cast<const unsigned char*>(chunk.data());
    const unsigned char* p = data;
    const unsigned char* const end = data + chunk.size();
    const std::uint64_t chunkBase = m.offset;
    m.utf16.Check(chunk);
    m.offset += chunk.size();
    if (!m.pending.empty()) {
        // The unit left open, with enough of this chunk to finish it (a syllable is cut at
        // kMaxSyllableBytes), read from a copy; the rest of the chunk is read where it is.
        const std::size_t take = std::min(chunk.size(), kMaxSyllableBytes + 16);
        m.carry.assign(m.pending);
        m.carry.append(chunk.data(), take);
        const auto c = reinterpret_cast<const unsigned char*>(m.carry.data());
        const std::size_t consumed =
            static_cast<std::size_t>(m.Scan(c, c + m.carry.size(), m.pendingOffset, false) - c);
        if (take == chunk.size()) {
            m.pendingOffset += consumed;
            m.pending.assign(m.carry, consumed);
            return;
        }
        p = data + (consumed - m.pending.size());
        m.pending.clear();
    }
    const unsigned char* left =
        m.Scan(p, end, chunkBase + static_cast<std::uint64_t>(p - data), false);
    if (left < end) {
        m.pendingOffset = chunkBase + static_cast<std::uint64_t>(left - data);
        m.pending.assign(reinterpret_cast<const char*>(left), static_cast<std::size_t>(end - left));
    }
}

void EwtsToUnicode::Finish(std::string& out)
{
    Impl& m = *impl_;
    m.o.Attach(out);
    if (!m.pending.empty()) {
        std::string unit;
        unit.swap(m.pending);
        const auto u = reinterpret_cast<const unsigned char*>(unit.data());
        m.Scan(u, u + unit.size(), m.pendingOffset, true);
    }
    m.o.Flush();
    if (m.mode == Impl::Mode::Comment) m.Warn(m.offset, "a \"[\" that no \"]\" closes");
    if (m.mode == Impl::Mode::Literal) m.Warn(m.offset, "a \"{\" that no \"}\" closes");
}

std::string EwtsToUnicodeText(std::string_view ewts, const WarningSink& warn)
{
    return WholeText<EwtsToUnicode>(ewts, warn, ewts.size() * 2);
}

}  // namespace acip::translit
